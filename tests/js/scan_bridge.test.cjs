"use strict";
// Decode, editable-target and burst rules of the scan bridge, loaded the way
// Node loads it: as a CommonJS module.

const test = require("node:test");
const assert = require("node:assert/strict");
const vm = require("node:vm");
const { SCRIPT_PATH, readBridgeSource } = require("./helpers/fake_dom.cjs");

const bridge = require(SCRIPT_PATH);
const { SCAN_EVENT_NAME, decodeEventCode, isEditableTarget, ScannerBuffer, install } = bridge;

const CHARSET = /^[0-9A-Za-z./_+#!@$%^&*()?<>,-]+$/;
const LETTERS = "abcdefghijklmnopqrstuvwxyz".split("");

// ---------------------------------------------------------------- helpers

function key(code, timeStamp, shiftKey = false, extra = {}) {
  return { code, timeStamp, shiftKey, ...extra };
}

// Codes typing `text` (digits and lower-case letters only).
function codesFor(text) {
  return text.split("").map((c) => (c >= "0" && c <= "9" ? "Digit" + c : "Key" + c.toUpperCase()));
}

// Pushes `codes` gapMs apart from `start`, then `enter` after one more gap.
// Answers all outcomes; the last is the Enter's.
function burst(buffer, codes, { start = 1000, gapMs = 20, enter = "Enter" } = {}) {
  const outcomes = [];
  let t = start;
  for (const code of codes) {
    outcomes.push(buffer.push(key(code, t)));
    t += gapMs;
  }
  outcomes.push(buffer.push(key(enter, t)));
  return outcomes;
}

function digitsOfLength(n) {
  let s = "";
  for (let i = 0; i < n; i++) s += String(i % 10);
  return s;
}

function assertIdle(buffer) {
  assert.deepEqual(buffer.chars, []);
  assert.equal(buffer.firstAt, null);
  assert.equal(buffer.lastAt, null);
}

// ---------------------------------------------------------------- module shape

test("CommonJS exports exactly the five members", () => {
  assert.deepEqual(Object.keys(bridge).sort(), [
    "SCAN_EVENT_NAME",
    "ScannerBuffer",
    "decodeEventCode",
    "install",
    "isEditableTarget",
  ]);
  assert.equal(SCAN_EVENT_NAME, "quellor:scan");
  assert.equal(typeof decodeEventCode, "function");
  assert.equal(typeof isEditableTarget, "function");
  assert.equal(typeof ScannerBuffer, "function");
  assert.equal(typeof install, "function");
});

test("the file is a classic script: one strict IIFE, no module syntax", () => {
  const src = readBridgeSource();
  assert.doesNotThrow(() => new vm.Script(src, { filename: "scan_bridge.js" }));
  const code = src.replace(/\/\*[\s\S]*?\*\//g, "").trim();
  assert.match(code, /^\(function \(\) \{\s*"use strict";/);
  assert.match(code, /\}\)\(\);$/);
  assert.doesNotMatch(code, /^\s*(import|export)\s/m);
});

test("loading with neither window nor module installs nothing and does not throw", () => {
  const ctx = vm.createContext({});
  assert.doesNotThrow(() => vm.runInContext(readBridgeSource(), ctx));
  assert.equal(ctx.__QuellorScanBridge, undefined);
  assert.equal(ctx.__QUELLOR_SCAN_BRIDGE_INSTALLED, undefined);
});

test("loading with a module object replaces its exports", () => {
  const mod = { exports: { stale: true } };
  const ctx = vm.createContext({ module: mod });
  vm.runInContext(readBridgeSource(), ctx);
  assert.equal(mod.exports.stale, undefined);
  assert.equal(mod.exports.SCAN_EVENT_NAME, "quellor:scan");
  assert.equal(typeof mod.exports.install, "function");
});

// ---------------------------------------------------------------- decodeEventCode

test("decodeEventCode: letters, lower without Shift and upper with it", () => {
  for (const l of LETTERS) {
    const code = "Key" + l.toUpperCase();
    assert.equal(decodeEventCode({ code }), l, code);
    assert.equal(decodeEventCode({ code, shiftKey: false }), l, code);
    assert.equal(decodeEventCode({ code, shiftKey: true }), l.toUpperCase(), code + "+Shift");
  }
});

test("decodeEventCode: digit row, plain and shifted (US symbols)", () => {
  const shifted = ")!@#$%^&*(";
  for (let d = 0; d <= 9; d++) {
    const code = "Digit" + d;
    assert.equal(decodeEventCode({ code }), String(d), code);
    assert.equal(decodeEventCode({ code, shiftKey: true }), shifted[d], code + "+Shift");
  }
});

test("decodeEventCode: numpad digits ignore Shift", () => {
  for (let d = 0; d <= 9; d++) {
    const code = "Numpad" + d;
    assert.equal(decodeEventCode({ code }), String(d), code);
    assert.equal(decodeEventCode({ code, shiftKey: true }), String(d), code + "+Shift");
  }
});

test("decodeEventCode: punctuation table", () => {
  const rows = [
    // code, without Shift, with Shift
    ["Minus", "-", "_"],
    ["Period", ".", ">"],
    ["Comma", ",", "<"],
    ["Slash", "/", "?"],
    ["Equal", null, "+"],
  ];
  for (const [code, plain, withShift] of rows) {
    assert.equal(decodeEventCode({ code }), plain, code);
    assert.equal(decodeEventCode({ code, shiftKey: true }), withShift, code + "+Shift");
  }
});

test("decodeEventCode: keys no barcode carries decode to null", () => {
  const codes = [
    "Enter", "NumpadEnter", "ShiftLeft", "ShiftRight", "ControlLeft", "ControlRight",
    "AltLeft", "AltRight", "MetaLeft", "MetaRight", "CapsLock", "Tab", "Backspace",
    "Delete", "Escape", "Space", "ArrowLeft", "ArrowRight", "ArrowUp", "ArrowDown",
    "Home", "End", "PageUp", "PageDown", "F1", "F5", "F12", "Backquote", "Semicolon",
    "Quote", "BracketLeft", "BracketRight", "Backslash", "IntlBackslash",
    "NumpadAdd", "NumpadSubtract", "NumpadMultiply", "NumpadDivide", "NumpadDecimal",
    "NumpadEqual", "NumpadComma", "Numpad", "Key", "KeyAB", "Digit", "Digit10",
    "Numpad10", "NumpadX", "Numpad+", "", "Unidentified", "toString", "constructor", "__proto__", "hasOwnProperty",
  ];
  for (const code of codes) {
    assert.equal(decodeEventCode({ code }), null, code);
    assert.equal(decodeEventCode({ code, shiftKey: true }), null, code + "+Shift");
  }
});

test("decodeEventCode: reads the physical key, never the produced character", () => {
  // An Arabic layout: same physical keys, different `key` values.
  const rows = [
    [{ code: "KeyQ", key: "ض" }, "q"],
    [{ code: "KeyA", key: "ش" }, "a"],
    [{ code: "KeyA", key: "ِ", shiftKey: true }, "A"],
    [{ code: "Digit1", key: "١" }, "1"],
    [{ code: "Digit0", key: "٠" }, "0"],
    [{ code: "Slash", key: "ظ" }, "/"],
    [{ code: "Comma", key: "و" }, ","],
    [{ code: "Period", key: "ز" }, "."],
    [{ code: "Digit3", key: "#", shiftKey: true }, "#"],
    // A `key` alone decodes nothing.
    [{ key: "5" }, null],
    [{ key: "a" }, null],
  ];
  for (const [event, expected] of rows) {
    assert.equal(decodeEventCode(event), expected, JSON.stringify(event));
  }
});

test("decodeEventCode: Shift counts only when shiftKey is exactly true", () => {
  for (const shiftKey of [1, "true", {}, undefined, null, false]) {
    assert.equal(decodeEventCode({ code: "KeyB", shiftKey }), "b", String(shiftKey));
    assert.equal(decodeEventCode({ code: "Equal", shiftKey }), null, String(shiftKey));
  }
});

test("decodeEventCode: a missing or non-string code is the empty code", () => {
  for (const event of [{}, { code: null }, { code: 65 }, { code: ["KeyA"] }, null, undefined]) {
    assert.equal(decodeEventCode(event), null, String(event && event.code));
  }
});

test("every decodable character is in the accepted charset", () => {
  const codes = [
    ...LETTERS.map((l) => "Key" + l.toUpperCase()),
    ...Array.from({ length: 10 }, (_, d) => "Digit" + d),
    ...Array.from({ length: 10 }, (_, d) => "Numpad" + d),
    "Minus", "Period", "Comma", "Slash", "Equal",
  ];
  const seen = new Set();
  for (const code of codes) {
    for (const shiftKey of [false, true]) {
      const ch = decodeEventCode({ code, shiftKey });
      if (ch === null) continue;
      assert.equal(ch.length, 1);
      assert.match(ch, CHARSET, code);
      seen.add(ch);
    }
  }
  // 26 + 26 letters, 10 digits and the 19 symbols.
  assert.equal(seen.size, 26 + 26 + 10 + 19);
});

// ---------------------------------------------------------------- isEditableTarget

test("isEditableTarget table", () => {
  const rows = [
    [undefined, false],
    [null, false],
    [{}, false],
    [{ target: null }, false],
    [{ target: {} }, false],
    [{ target: { tagName: "INPUT" } }, true],
    [{ target: { tagName: "input" } }, true],
    [{ target: { tagName: "TEXTAREA" } }, true],
    [{ target: { tagName: "textarea" } }, true],
    [{ target: { tagName: { toString: () => "input" } } }, true],
    [{ target: { tagName: "DIV", isContentEditable: true } }, true],
    [{ target: { isContentEditable: true } }, true],
    [{ target: { tagName: "DIV", isContentEditable: "true" } }, false],
    [{ target: { tagName: "DIV", isContentEditable: 1 } }, false],
    [{ target: { tagName: "DIV", isContentEditable: false } }, false],
    [{ target: { tagName: "BUTTON" } }, false],
    [{ target: { tagName: "SELECT" } }, false],
    [{ target: { tagName: "BODY" } }, false],
    [{ target: { tagName: "A" } }, false],
    [{ target: { tagName: "INPUTS" } }, false],
    [{ target: { tagName: null } }, false],
  ];
  for (const [event, expected] of rows) {
    assert.equal(isEditableTarget(event), expected, JSON.stringify(event));
  }
});

// ---------------------------------------------------------------- ScannerBuffer

test("ScannerBuffer: defaults and options", () => {
  const rows = [
    [undefined, [80, 6, 64]],
    [null, [80, 6, 64]],
    [{}, [80, 6, 64]],
    [{ maxGapMs: 50 }, [50, 6, 64]],
    [{ minLength: 3, maxLength: 10 }, [80, 3, 10]],
    [{ maxGapMs: 0, minLength: 0, maxLength: 0 }, [0, 0, 0]],
    [{ maxGapMs: "100", minLength: "1", maxLength: null }, [80, 6, 64]],
  ];
  for (const [options, [maxGapMs, minLength, maxLength]] of rows) {
    const b = new ScannerBuffer(options);
    assert.deepEqual(
      { maxGapMs: b.maxGapMs, minLength: b.minLength, maxLength: b.maxLength },
      { maxGapMs, minLength, maxLength },
      JSON.stringify(options)
    );
    assertIdle(b);
  }
});

test("ScannerBuffer: six digits 20 ms apart then Enter is a scan", () => {
  const b = new ScannerBuffer();
  const outcomes = burst(b, codesFor("123456"), { start: 1000, gapMs: 20 });
  for (const o of outcomes.slice(0, -1)) assert.deepEqual(o, { accepted: false });
  const scan = outcomes.at(-1);
  assert.deepEqual(scan, { accepted: true, value: "123456", durationMs: 120 });
  assert.deepEqual(Object.keys(scan), ["accepted", "value", "durationMs"]);
  assertIdle(b);
});

test("ScannerBuffer: pending outcomes carry no reason", () => {
  const b = new ScannerBuffer();
  const o = b.push(key("Digit1", 0));
  assert.deepEqual(o, { accepted: false });
  assert.equal("rejected" in o, false);
  assert.deepEqual(b.chars, ["1"]);
  assert.equal(b.firstAt, 0);
  assert.equal(b.lastAt, 0);
});

test("ScannerBuffer: lengths 0..66 against the 6..64 window", () => {
  for (const n of [0, 1, 5, 6, 7, 32, 63, 64]) {
    const b = new ScannerBuffer();
    const text = digitsOfLength(n);
    const last = burst(b, codesFor(text)).at(-1);
    if (n < 6) assert.deepEqual(last, { accepted: false, rejected: "too_short" }, "n=" + n);
    else assert.deepEqual(last, { accepted: true, value: text, durationMs: n * 20 }, "n=" + n);
  }
});

test("ScannerBuffer: the 65th character drops the burst", () => {
  const b = new ScannerBuffer();
  const outcomes = burst(b, codesFor(digitsOfLength(65)));
  assert.deepEqual(outcomes[63], { accepted: false });
  assert.deepEqual(outcomes[64], { accepted: false, rejected: "too_long" });
  // The dropped key does not start a new burst: Enter finds nothing.
  assert.deepEqual(outcomes[65], { accepted: false, rejected: "too_short" });
});

test("ScannerBuffer: long codes keep their characters from the 66th on", () => {
  const rows = [
    // length, expected outcome
    [70, null], // 5 characters after the drop
    [71, 6],
    [100, 35],
    [129, 64],
  ];
  for (const [n, tail] of rows) {
    const text = Array.from({ length: n }, (_, i) => LETTERS[i % 26]).join("");
    const b = new ScannerBuffer();
    const last = burst(b, codesFor(text), { start: 0, gapMs: 10 }).at(-1);
    if (tail === null) {
      assert.deepEqual(last, { accepted: false, rejected: "too_short" }, "n=" + n);
    } else {
      const value = text.slice(65);
      assert.equal(value.length, tail);
      // First key of the new burst is the 66th, at (66 - 1) * 10 ms.
      assert.deepEqual(last, { accepted: true, value, durationMs: n * 10 - 650 }, "n=" + n);
    }
  }
});

test("ScannerBuffer: gap rules (exactly maxGapMs keeps, more resets)", () => {
  const rows = [
    // gaps between successive keys (6 digits, then Enter), expected outcome
    [[80, 80, 80, 80, 80, 80], { accepted: true, value: "123456", durationMs: 480 }],
    [[79, 1, 80, 0, 80, 5], { accepted: true, value: "123456", durationMs: 245 }],
    [[20, 20, 81, 20, 20, 20], { accepted: false, rejected: "too_short" }],
    [[20, 20, 20, 20, 20, 81], { accepted: false, rejected: "too_short" }],
    [[20, 20, 20, 20, 20, 500], { accepted: false, rejected: "too_short" }],
  ];
  for (const [gaps, expected] of rows) {
    const b = new ScannerBuffer();
    let t = 1000;
    const codes = codesFor("123456");
    b.push(key(codes[0], t));
    for (let i = 1; i < 6; i++) {
      t += gaps[i - 1];
      b.push(key(codes[i], t));
    }
    t += gaps[5];
    assert.deepEqual(b.push(key("Enter", t)), expected, JSON.stringify(gaps));
  }
});

test("ScannerBuffer: a slow key starts a new burst at that key", () => {
  const b = new ScannerBuffer();
  // "99" typed slowly, then a fast scan of six digits.
  b.push(key("Digit9", 0));
  b.push(key("Digit9", 300));
  const codes = codesFor("123456");
  let t = 500;
  for (const c of codes) {
    b.push(key(c, t));
    t += 15;
  }
  assert.deepEqual(b.push(key("Enter", t)), { accepted: true, value: "123456", durationMs: 90 });

  // Gap measured from the previous key, not the first: 64 keys 80 ms apart.
  const slowButSteady = new ScannerBuffer();
  const text = digitsOfLength(64);
  assert.deepEqual(burst(slowButSteady, codesFor(text), { start: 0, gapMs: 80 }).at(-1), {
    accepted: true,
    value: text,
    durationMs: 64 * 80,
  });
});

test("ScannerBuffer: human typing never forms a scan", () => {
  const b = new ScannerBuffer();
  const outcomes = burst(b, codesFor("123456789"), { start: 0, gapMs: 150 });
  assert.deepEqual(outcomes.at(-1), { accepted: false, rejected: "too_short" });
});

test("ScannerBuffer: a custom maxGapMs applies", () => {
  const b = new ScannerBuffer({ maxGapMs: 30 });
  assert.deepEqual(burst(b, codesFor("123456"), { gapMs: 30 }).at(-1).accepted, true);
  assert.deepEqual(burst(b, codesFor("123456"), { gapMs: 31 }).at(-1), {
    accepted: false,
    rejected: "too_short",
  });
});

test("ScannerBuffer: keys no barcode carries end the burst as human_key", () => {
  const breakers = [
    ["Equal", false],
    ["Space", false],
    ["Tab", false],
    ["Backspace", false],
    ["ArrowLeft", false],
    ["ControlLeft", false],
    ["AltLeft", false],
    ["MetaLeft", false],
    ["Escape", false],
    ["F2", false],
    ["Backquote", true],
    ["", false],
    [undefined, false],
  ];
  for (const [code, shiftKey] of breakers) {
    const b = new ScannerBuffer();
    b.push(key("Digit1", 0));
    b.push(key("Digit2", 10));
    b.push(key("Digit3", 20));
    assert.deepEqual(b.push(key(code, 30, shiftKey)), { accepted: false, rejected: "human_key" }, String(code));
    assertIdle(b);
    // Three more digits and Enter are not enough on their own.
    b.push(key("Digit4", 40));
    b.push(key("Digit5", 50));
    b.push(key("Digit6", 60));
    assert.deepEqual(b.push(key("Enter", 70)), { accepted: false, rejected: "too_short" }, String(code));
  }
  // Even on an idle buffer the key answers human_key.
  assert.deepEqual(new ScannerBuffer().push(key("Space", 0)), { accepted: false, rejected: "human_key" });
});

test("ScannerBuffer: Shift for capitals and symbols", () => {
  const b = new ScannerBuffer();
  const seq = [
    key("KeyA", 0),
    key("ShiftLeft", 10, true),
    key("KeyB", 20, true),
    key("KeyC", 30),
    key("ShiftRight", 40, true),
    key("Equal", 50, true),
    key("Digit3", 60, true),
    key("Minus", 70, true),
    key("Minus", 80),
    key("Slash", 90, true),
    key("Enter", 100),
  ];
  const outcomes = seq.map((e) => b.push(e));
  assert.deepEqual(outcomes.at(-1), { accepted: true, value: "aBc+#_-?", durationMs: 100 });
  for (const o of outcomes.slice(0, -1)) assert.deepEqual(o, { accepted: false });
});

test("ScannerBuffer: Shift before the first character does not start the clock", () => {
  const b = new ScannerBuffer();
  assert.deepEqual(b.push(key("ShiftLeft", 0, true)), { accepted: false });
  assertIdle(b);
  // Long after the Shift: still a fresh burst, timed from its first key.
  const outcomes = burst(b, ["KeyX", ...codesFor("12345")], { start: 500, gapMs: 10 });
  assert.deepEqual(outcomes.at(-1), { accepted: true, value: "x12345", durationMs: 60 });
  // Shift alone, then Enter: nothing collected.
  assert.deepEqual(b.push(key("ShiftRight", 1000, true)), { accepted: false });
  assert.deepEqual(b.push(key("Enter", 1010)), { accepted: false, rejected: "too_short" });
});

test("ScannerBuffer: Shift inside a burst keeps it alive", () => {
  const b = new ScannerBuffer();
  b.push(key("Digit1", 0));
  b.push(key("Digit2", 60));
  b.push(key("ShiftLeft", 130, true)); // 70 after the last character
  assert.equal(b.lastAt, 130);
  b.push(key("KeyA", 200, true)); // 140 after the last character, 70 after Shift
  b.push(key("Digit3", 260));
  b.push(key("Digit4", 320));
  b.push(key("Digit5", 380));
  assert.deepEqual(b.push(key("Enter", 440)), { accepted: true, value: "12A345", durationMs: 440 });
});

test("ScannerBuffer: a late Shift ends the burst like any slow key", () => {
  const b = new ScannerBuffer();
  b.push(key("Digit1", 0));
  b.push(key("Digit2", 10));
  b.push(key("Digit3", 20));
  assert.deepEqual(b.push(key("ShiftLeft", 200, true)), { accepted: false });
  assertIdle(b);
});

test("ScannerBuffer: numpad digits closed by NumpadEnter", () => {
  const b = new ScannerBuffer();
  const codes = "6291041500213".split("").map((d) => "Numpad" + d);
  assert.deepEqual(burst(b, codes, { start: 0, gapMs: 8, enter: "NumpadEnter" }).at(-1), {
    accepted: true,
    value: "6291041500213",
    durationMs: 13 * 8,
  });
});

test("ScannerBuffer: an Enter after a long pause finds an empty buffer", () => {
  const b = new ScannerBuffer();
  for (const [i, code] of codesFor("123456").entries()) b.push(key(code, i * 10));
  assert.deepEqual(b.push(key("Enter", 50 + 81)), { accepted: false, rejected: "too_short" });
  assertIdle(b);
});

test("ScannerBuffer: the check order is too_short, too_long, charset", () => {
  // charset cannot be reached through decoded keys; stuff the buffer directly.
  const rows = [
    [["a", "b", " "], { accepted: false, rejected: "too_short" }],
    [["a", "b", "c", "d", "e", " "], { accepted: false, rejected: "charset" }],
    [["1", "2", "3", "4", "5", "٣"], { accepted: false, rejected: "charset" }],
    [[..."12345678".split(""), " "], { accepted: false, rejected: "too_long" }],
    [["a", "b", "c", "d", "e", "f"], { accepted: true, value: "abcdef", durationMs: 5 }],
  ];
  for (const [chars, expected] of rows) {
    const b = new ScannerBuffer({ maxLength: 8 });
    b.chars.push(...chars);
    b.firstAt = 100;
    b.lastAt = 100;
    assert.deepEqual(b.push(key("Enter", 105)), expected, JSON.stringify(chars));
    assertIdle(b);
  }
});

test("ScannerBuffer: custom length limits", () => {
  const b = new ScannerBuffer({ minLength: 2, maxLength: 3 });
  assert.deepEqual(burst(b, codesFor("1")).at(-1), { accepted: false, rejected: "too_short" });
  assert.deepEqual(burst(b, codesFor("12")).at(-1).value, "12");
  assert.deepEqual(burst(b, codesFor("123")).at(-1).value, "123");
  const o = burst(b, codesFor("1234"));
  assert.deepEqual(o[3], { accepted: false, rejected: "too_long" });
  assert.deepEqual(o[4], { accepted: false, rejected: "too_short" });
});

test("ScannerBuffer: timestamps, missing and backwards", () => {
  // Missing / non-number timeStamp counts as 0.
  const b = new ScannerBuffer();
  for (const code of codesFor("123456")) b.push({ code });
  assert.deepEqual(b.push({ code: "Enter" }), { accepted: true, value: "123456", durationMs: 0 });
  for (const code of codesFor("123456")) b.push({ code, timeStamp: "7" });
  assert.deepEqual(b.push({ code: "Enter", timeStamp: null }), {
    accepted: true,
    value: "123456",
    durationMs: 0,
  });
  // A clock that goes backwards never gives a negative duration.
  for (const [i, code] of codesFor("123456").entries()) b.push(key(code, 1000 + i));
  assert.deepEqual(b.push(key("Enter", 900)), { accepted: true, value: "123456", durationMs: 0 });
  // Fractional timestamps pass through unrounded.
  for (const [i, code] of codesFor("123456").entries()) b.push(key(code, 10.25 + i * 12.5));
  assert.deepEqual(b.push(key("Enter", 85.75)), { accepted: true, value: "123456", durationMs: 75.5 });
});

test("ScannerBuffer: reset() empties the burst", () => {
  const b = new ScannerBuffer();
  b.push(key("Digit1", 0));
  b.push(key("Digit2", 10));
  b.reset();
  assertIdle(b);
  assert.deepEqual(b.push(key("Enter", 20)), { accepted: false, rejected: "too_short" });
});

test("ScannerBuffer: the burst survives no key that only a person presses", () => {
  // Typical keyboard traffic around a scan: a person's Ctrl+A, then a scan.
  const b = new ScannerBuffer();
  b.push(key("ControlLeft", 0));
  b.push(key("KeyA", 5));
  assert.deepEqual(burst(b, codesFor("987654"), { start: 1000, gapMs: 5 }).at(-1), {
    accepted: true,
    value: "987654",
    durationMs: 30,
  });
});

// ---------------------------------------------------------------- install (bare)

test("install: answers false for a missing window and true only once", () => {
  assert.equal(install(undefined), false);
  assert.equal(install(null), false);
  const added = [];
  const fakeDocument = { addEventListener: (...args) => added.push(args) };
  const win = { document: fakeDocument };
  assert.equal(install(win), true);
  assert.equal(win.__QUELLOR_SCAN_BRIDGE_INSTALLED, true);
  assert.equal(install(win), false);
  assert.equal(added.length, 1);
  assert.equal(added[0][0], "keydown");
  assert.equal(typeof added[0][1], "function");
  assert.equal(added[0][2], true);
  // A window already flagged (another copy installed there) is left alone.
  const flagged = { __QUELLOR_SCAN_BRIDGE_INSTALLED: 1, document: fakeDocument };
  assert.equal(install(flagged), false);
  assert.equal(added.length, 1);
});
