#pragma once
// The page-side half of the command channel, injected into every page of every
// window before the page's own scripts. Pages reach native commands only through
// `window.__quellorBridge.invoke(name, args, options)`, which resolves with the
// command's JSON reply or rejects with its error value.

namespace fw::detail {

inline constexpr const char* kBridgeHandlerName = "fwInvoke";

inline constexpr const char* kBridgeScript = R"js((function () {
  "use strict";
  if (Object.prototype.hasOwnProperty.call(window, "__quellorBridge")) return;
  var channel = window.webkit && window.webkit.messageHandlers && window.webkit.messageHandlers.fwInvoke;
  var post = channel && channel.postMessage.bind(channel);
  var parse = JSON.parse, stringify = JSON.stringify, PromiseCtor = Promise;

  function invoke(name, args, options) {
    if (typeof name !== "string") return PromiseCtor.reject("invoke: the command name must be a string");
    if (!post) return PromiseCtor.reject("invoke: the native channel is not available");
    var message = { cmd: name };
    try {
      if (args instanceof ArrayBuffer || ArrayBuffer.isView(args)) {
        var view = args instanceof ArrayBuffer ? new Uint8Array(args) : new Uint8Array(args.buffer, args.byteOffset, args.byteLength);
        message.bytes = Array.prototype.slice.call(view);
      } else {
        message.json = stringify(args === undefined ? {} : args);
        if (message.json === undefined) message.json = "null";
      }
      if (options !== undefined) message.options = stringify(options);
    } catch (error) {
      return PromiseCtor.reject("invoke: the arguments cannot be sent: " + String(error && error.message || error));
    }
    return post(message).then(function (text) {
      var reply = parse(text);
      if (reply.ok) return reply.value;
      throw reply.error;
    });
  }

  Object.defineProperty(window, "__quellorBridge", {
    value: Object.freeze({ invoke: invoke }),
    enumerable: false, configurable: false, writable: false
  });
})();)js";

} // namespace fw::detail
