#pragma once
// The page-side half of the command channel, injected into the top document of every
// window before the page's own scripts. Pages reach native commands only through
// `window.__quellorBridge.invoke(name, args, options)`, which resolves with the
// command's JSON reply or rejects with its error value.
//
// Every frame of a page can post to the message handler, so each call carries the key
// that the native side gave this window's next top document. Only this script's closure
// holds it: no other frame, and no other script of the page, can read it.

#include <string>
#include <string_view>

namespace fw::detail {

inline constexpr const char* kBridgeHandlerName = "fwInvoke";

// The bridge for the top document that holds `key` (hex digits only).
inline std::string bridge_script(std::string_view key) {
    static constexpr std::string_view kHead = R"js((function (key) {
  "use strict";
  if (Object.prototype.hasOwnProperty.call(window, "__quellorBridge")) return;
  var channel = window.webkit && window.webkit.messageHandlers && window.webkit.messageHandlers.fwInvoke;
  var post = channel && channel.postMessage.bind(channel);
  var parse = JSON.parse, stringify = JSON.stringify, PromiseCtor = Promise, Bytes = Uint8Array;
  var isView = ArrayBuffer.isView, BufferCtor = ArrayBuffer, toArray = Array.prototype.slice;

  function invoke(name, args, options) {
    if (typeof name !== "string") return PromiseCtor.reject("invoke: the command name must be a string");
    if (!post) return PromiseCtor.reject("invoke: the native channel is not available");
    var message;
    try {
      var optionsText = options === undefined ? undefined : stringify(options);
      // Messages are built whole: assigning members one by one would run setters that
      // a script may have put on Object.prototype, with the key in reach.
      if (args instanceof BufferCtor || isView(args)) {
        var view = args instanceof BufferCtor ? new Bytes(args) : new Bytes(args.buffer, args.byteOffset, args.byteLength);
        message = { cmd: name, key: key, bytes: toArray.call(view), options: optionsText };
      } else {
        var text = stringify(args === undefined ? {} : args);
        message = { cmd: name, key: key, json: text === undefined ? "null" : text, options: optionsText };
      }
    } catch (error) {
      return PromiseCtor.reject("invoke: the arguments cannot be sent: " + String(error && error.message || error));
    }
    return post(message).then(function (reply) {
      var answer = parse(reply);
      if (answer.ok) return answer.value;
      throw answer.error;
    });
  }

  Object.defineProperty(window, "__quellorBridge", {
    value: Object.freeze({ invoke: invoke }),
    enumerable: false, configurable: false, writable: false
  });
})(")js";
    static constexpr std::string_view kTail = "\");";
    std::string script;
    script.reserve(kHead.size() + key.size() + kTail.size());
    script.append(kHead).append(key).append(kTail);
    return script;
}

} // namespace fw::detail
