#pragma once
// The page-side half of the command channel, injected into the top document of every
// window before the page's own scripts. Pages reach native commands only through
// `window.__quellorBridge.invoke(name, args, options)`, which resolves with the
// command's JSON reply or rejects with its error value.
//
// It comes in two parts. The message handler lives in a script world of its own, which
// no page script and no other frame can see; only the relay runs there, and only in the
// top document. The page's `invoke` hands each call to the relay as one string in a DOM
// event. The relay posts it on with the key that the native side gave this document,
// after capping what may cross, so that no page can hand the native side a message that
// is costly to unpack.

#include "fw/call_limits.hpp"

#include <nlohmann/json.hpp>

#include <string>
#include <string_view>

namespace fw::detail {

inline constexpr const char* kBridgeHandlerName = "fwInvoke";
inline constexpr const char* kBridgeWorld = "quellor-bridge";

// A byte body crosses as the JSON text of an array of numbers: at most "255," per byte.
inline constexpr std::size_t kMaxByteBodyTextLength = 4 * kMaxByteBodyLength + 1;

// The main world's half: `__quellorBridge.invoke`. A call goes out as the event
// "__quellorBridgeCall" with the text "<id>\n<json|bytes>\n<name as JSON>\n<payload>";
// its answer comes back as "__quellorBridgeReply" with "<id>\n<reply JSON>".
inline constexpr const char* kBridgePageScript = R"js((function () {
  "use strict";
  if (Object.prototype.hasOwnProperty.call(window, "__quellorBridge")) return;
  var parse = JSON.parse, stringify = JSON.stringify, PromiseCtor = Promise, EventCtor = CustomEvent;
  var Bytes = Uint8Array, BufferCtor = ArrayBuffer, isView = ArrayBuffer.isView, toArray = Array.prototype.slice;
  var dispatch = EventTarget.prototype.dispatchEvent, listen = EventTarget.prototype.addEventListener;
  var pending = Object.create(null), nextId = 1;

  listen.call(window, "__quellorBridgeReply", function (event) {
    var detail = event.detail;
    if (typeof detail !== "string") return;
    var at = detail.indexOf("\n");
    var settle = pending[detail.slice(0, at)];
    if (!settle) return;
    delete pending[detail.slice(0, at)];
    settle(detail.slice(at + 1));
  });

  function invoke(name, args, options) {
    if (typeof name !== "string") return PromiseCtor.reject("invoke: the command name must be a string");
    var kind, payload;
    try {
      if (args instanceof BufferCtor || isView(args)) {
        var view = args instanceof BufferCtor ? new Bytes(args) : new Bytes(args.buffer, args.byteOffset, args.byteLength);
        kind = "bytes";
        payload = stringify(toArray.call(view));
      } else {
        kind = "json";
        payload = stringify(args === undefined ? {} : args);
        if (payload === undefined) payload = "null";
      }
      if (options !== undefined) stringify(options);
    } catch (error) {
      return PromiseCtor.reject("invoke: the arguments cannot be sent: " + String(error && error.message || error));
    }
    var id = String(nextId++);
    return new PromiseCtor(function (resolve, reject) {
      pending[id] = function (text) {
        try {
          var reply = parse(text);
          if (reply.ok) resolve(reply.value); else reject(reply.error);
        } catch (error) {
          reject("invoke: the reply cannot be read");
        }
      };
      var call = new EventCtor("__quellorBridgeCall", { cancelable: true, detail: id + "\n" + kind + "\n" + stringify(name) + "\n" + payload });
      // The relay takes a call by cancelling its event; no relay, no channel.
      if (dispatch.call(window, call)) {
        delete pending[id];
        reject("invoke: the native channel is not available");
      }
    });
  }

  Object.defineProperty(window, "__quellorBridge", {
    value: Object.freeze({ invoke: invoke }),
    enumerable: false, configurable: false, writable: false
  });
})();)js";

// The relay for the top document that holds `key` (hex digits only), run in kBridgeWorld.
inline std::string bridge_relay_script(std::string_view key) {
    // A name written as JSON takes at most six characters per unit, plus its quotes.
    const std::string name_json_limit = std::to_string(6 * kMaxCommandNameLength + 2);
    const std::string name_refusal =
        nlohmann::json{{"ok", false}, {"error", *command_name_refusal(kMaxCommandNameLength + 1)}}.dump();
    std::string script = R"js((function (key) {
  "use strict";
  var channel = window.webkit && window.webkit.messageHandlers && window.webkit.messageHandlers.fwInvoke;
  if (!channel) return;
  var post = channel.postMessage.bind(channel);
  var limits = { json: )js" + std::to_string(kMaxArgumentsLength) + ", bytes: " +
                         std::to_string(kMaxByteBodyTextLength) + R"js( };

  function answer(id, text) {
    window.dispatchEvent(new CustomEvent("__quellorBridgeReply", { detail: id + "\n" + text }));
  }

  window.addEventListener("__quellorBridgeCall", function (event) {
    var detail = event.detail;
    if (typeof detail !== "string") return;
    var a = detail.indexOf("\n"), b = detail.indexOf("\n", a + 1), c = detail.indexOf("\n", b + 1);
    if (a < 1 || a > 16 || c < 0) return;
    event.preventDefault();
    var id = detail.slice(0, a), kind = detail.slice(a + 1, b);
    if (!Object.prototype.hasOwnProperty.call(limits, kind)) {
      answer(id, JSON.stringify({ ok: false, error: "invoke: malformed call" }));
      return;
    }
    if (c - b - 1 > )js" + name_json_limit + R"js() {
      answer(id, )js" + nlohmann::json(name_refusal).dump() + R"js();
      return;
    }
    var name;
    try {
      name = JSON.parse(detail.slice(b + 1, c));
    } catch (error) {}
    if (typeof name !== "string") {
      answer(id, JSON.stringify({ ok: false, error: "invoke: malformed call" }));
      return;
    }
    // One unit more than the native side accepts is enough for it to refuse the rest.
    var payload = detail.slice(c + 1, c + 2 + limits[kind]);
    var message = kind === "json" ? { cmd: name, key: key, json: payload } : { cmd: name, key: key, bytes: payload };
    post(message).then(function (text) {
      answer(id, text);
    }, function (error) {
      answer(id, JSON.stringify({ ok: false, error: "invoke: " + String(error && error.message || error) }));
    });
  });
})(")js";
    script.append(key).append("\");");
    return script;
}

} // namespace fw::detail
