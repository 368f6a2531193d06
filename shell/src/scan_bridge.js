/*
 * Quellor scan bridge.
 *
 * Injected by the shell into the main window's main frame before the page's
 * own scripts, on every page load. Keyboard-emulating barcode scanners type a
 * code as a burst of fast keystrokes closed by Enter; this script recognises
 * such bursts and turns each one into a single DOM event on the window:
 *
 *   window.addEventListener("quellor:scan", function (e) {
 *     e.detail.value;      // the scanned text, 6..64 chars of CHARSET
 *     e.detail.durationMs; // first key of the burst -> closing Enter
 *   });
 *
 * The script uses nothing but the DOM: no native command, no framework object,
 * no timers. It must stay a classic script (one strict IIFE, no module
 * syntax) because the shell embeds this file verbatim and injects it as-is.
 *
 * Loaded as a CommonJS module (Node, for the tests) it exports its pieces and,
 * when there is no window/document, installs nothing.
 */
(function () {
  "use strict";

  var SCAN_EVENT_NAME = "quellor:scan";

  // Key code -> character, Shift not held.
  var PUNCTUATION = Object.freeze({
    Minus: "-",
    Period: ".",
    Comma: ",",
    Slash: "/"
  });

  // Key code -> character with Shift held. Always the US-layout symbols,
  // whatever layout the system uses: we only ever read the physical key.
  var SHIFTED = Object.freeze({
    Minus: "_",
    Equal: "+",
    Digit3: "#",
    Digit1: "!",
    Digit2: "@",
    Digit4: "$",
    Digit5: "%",
    Digit6: "^",
    Digit7: "&",
    Digit8: "*",
    Digit9: "(",
    Digit0: ")",
    Slash: "?",
    Period: ">",
    Comma: "<"
  });

  var SHIFT_CODES = Object.freeze(["ShiftLeft", "ShiftRight"]);
  var ENTER_CODES = Object.freeze(["Enter", "NumpadEnter"]);

  // What an accepted value may contain: ASCII digits and letters plus the
  // 19 symbols . / _ + # ! @ $ % ^ & * ( ) ? < > , -
  var CHARSET = /^[0-9A-Za-z./_+#!@$%^&*()?<>,-]+$/;

  var DEFAULT_MAX_GAP_MS = 80; // Bluetooth / slow USB polling stay under it, people don't
  var DEFAULT_MIN_LENGTH = 6;
  var DEFAULT_MAX_LENGTH = 64;

  // Outcomes that carry no data are shared, so the hot path allocates nothing.
  var PENDING = Object.freeze({ accepted: false });
  var REJECTED = Object.freeze({
    too_short: Object.freeze({ accepted: false, rejected: "too_short" }),
    too_long: Object.freeze({ accepted: false, rejected: "too_long" }),
    charset: Object.freeze({ accepted: false, rejected: "charset" }),
    human_key: Object.freeze({ accepted: false, rejected: "human_key" })
  });

  var hasOwn = Object.prototype.hasOwnProperty;

  function eventCode(event) {
    return event && typeof event.code === "string" ? event.code : "";
  }

  function eventTime(event) {
    return event && typeof event.timeStamp === "number" ? event.timeStamp : 0;
  }

  function isDigitChar(ch) {
    return ch.length === 1 && ch >= "0" && ch <= "9";
  }

  /*
   * Physical key -> character, or null for a key no barcode carries.
   * Reads only `code` and `shiftKey`, never `key`, so an Arabic (or any other)
   * layout decodes exactly like a US one.
   */
  function decodeEventCode(event) {
    var code = eventCode(event);
    var shift = !!event && event.shiftKey === true;

    if (code.length === 4 && code.slice(0, 3) === "Key") {
      var letter = code.charAt(3);
      return shift ? letter.toUpperCase() : letter.toLowerCase();
    }
    if (code.length === 6 && code.slice(0, 5) === "Digit") {
      if (shift) {
        return hasOwn.call(SHIFTED, code) ? SHIFTED[code] : null;
      }
      return code.charAt(5);
    }
    if (code.length === 7 && code.slice(0, 6) === "Numpad") {
      var pad = code.charAt(6);
      return isDigitChar(pad) ? pad : null;
    }
    if (shift && hasOwn.call(SHIFTED, code)) {
      return SHIFTED[code];
    }
    if (hasOwn.call(PUNCTUATION, code)) {
      return PUNCTUATION[code];
    }
    return null;
  }

  /*
   * True while a text field or other editable element has the focus: those
   * keys belong to the field, which handles a scanner's typing itself.
   */
  function isEditableTarget(event) {
    var target = event ? event.target : null;
    if (!target) {
      return false;
    }
    var tag = target.tagName == null ? "" : String(target.tagName).toUpperCase();
    if (tag === "INPUT" || tag === "TEXTAREA") {
      return true;
    }
    return target.isContentEditable === true;
  }

  /*
   * One burst of keys. push() answers, per key, one of:
   *   { accepted: false }                       collected or ignored, burst goes on
   *   { accepted: false, rejected: reason }     burst ended without a scan
   *   { accepted: true, value, durationMs }     a scan
   * Times are the events' timeStamp values.
   */
  function ScannerBuffer(options) {
    if (!(this instanceof ScannerBuffer)) {
      return new ScannerBuffer(options);
    }
    var opts = options || {};
    this.maxGapMs = typeof opts.maxGapMs === "number" ? opts.maxGapMs : DEFAULT_MAX_GAP_MS;
    this.minLength = typeof opts.minLength === "number" ? opts.minLength : DEFAULT_MIN_LENGTH;
    this.maxLength = typeof opts.maxLength === "number" ? opts.maxLength : DEFAULT_MAX_LENGTH;
    this.chars = [];
    this.firstAt = null;
    this.lastAt = null;
  }

  ScannerBuffer.prototype.reset = function () {
    this.chars.length = 0;
    this.firstAt = null;
    this.lastAt = null;
  };

  ScannerBuffer.prototype.push = function (event) {
    var code = eventCode(event);
    var now = eventTime(event);

    // A pause of exactly maxGapMs still belongs to the burst.
    if (this.lastAt !== null && now - this.lastAt > this.maxGapMs) {
      this.reset();
    }

    if (ENTER_CODES.indexOf(code) !== -1) {
      var value = this.chars.join("");
      var durationMs = this.firstAt === null ? 0 : Math.max(0, now - this.firstAt);
      var count = this.chars.length;
      this.reset();
      if (count < this.minLength) {
        return REJECTED.too_short;
      }
      if (count > this.maxLength) {
        return REJECTED.too_long;
      }
      if (!CHARSET.test(value)) {
        return REJECTED.charset;
      }
      return { accepted: true, value: value, durationMs: durationMs };
    }

    // Shift adds no character and does not start a burst, but inside a burst
    // its timing counts (Shift down, key, Shift up for a capital letter).
    if (SHIFT_CODES.indexOf(code) !== -1) {
      if (this.chars.length > 0) {
        this.lastAt = now;
      }
      return PENDING;
    }

    var ch = decodeEventCode(event);
    if (ch === null) {
      // One key that no barcode carries shows a human hand.
      this.reset();
      return REJECTED.human_key;
    }

    if (this.chars.length >= this.maxLength) {
      // Dropped together with the burst; the next key starts afresh.
      this.reset();
      return REJECTED.too_long;
    }

    if (this.chars.length === 0) {
      this.firstAt = now;
    }
    this.chars.push(ch);
    this.lastAt = now;
    return PENDING;
  };

  function createScanEvent(targetWindow, detail) {
    var Ctor = targetWindow.CustomEvent;
    if (typeof Ctor !== "function" && typeof CustomEvent === "function") {
      Ctor = CustomEvent;
    }
    // Only a detail: the event neither bubbles nor can be cancelled.
    return new Ctor(SCAN_EVENT_NAME, { detail: detail });
  }

  /*
   * Installs the keydown listener once per window object. Answers true when it
   * installed it, false when the window is missing or already has it.
   */
  function install(targetWindow) {
    if (!targetWindow || targetWindow.__QUELLOR_SCAN_BRIDGE_INSTALLED) {
      return false;
    }
    targetWindow.__QUELLOR_SCAN_BRIDGE_INSTALLED = true;

    var buffer = new ScannerBuffer();
    var keyTarget = targetWindow.document || targetWindow;

    function onKeyDown(event) {
      if (isEditableTarget(event)) {
        // The focused field gets the key untouched and handles it itself.
        buffer.reset();
        return;
      }
      var outcome = buffer.push(event);
      if (!outcome.accepted) {
        // Collected keys and rejected bursts reach the page unchanged.
        return;
      }
      // Swallow the closing Enter so it does not activate the focused control.
      event.preventDefault();
      targetWindow.dispatchEvent(
        createScanEvent(targetWindow, { value: outcome.value, durationMs: outcome.durationMs })
      );
    }

    // Capture phase on the document: we see every keydown before the page's
    // own handlers. We never stop propagation.
    keyTarget.addEventListener("keydown", onKeyDown, true);
    return true;
  }

  if (typeof module !== "undefined" && module && module.exports) {
    module.exports = {
      SCAN_EVENT_NAME: SCAN_EVENT_NAME,
      decodeEventCode: decodeEventCode,
      isEditableTarget: isEditableTarget,
      ScannerBuffer: ScannerBuffer,
      install: install
    };
  }

  if (typeof window !== "undefined" && typeof document !== "undefined") {
    install(window);
    window.__QuellorScanBridge = {
      SCAN_EVENT_NAME: SCAN_EVENT_NAME,
      decodeEventCode: decodeEventCode,
      isEditableTarget: isEditableTarget,
      ScannerBuffer: ScannerBuffer
    };
  }
})();
