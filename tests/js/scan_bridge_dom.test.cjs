"use strict";
// End-to-end key path of the scan bridge in a fake page: the script text is
// run in a vm context whose global object is a small fake window, then
// keydown events are dispatched through a document tree.

const test = require("node:test");
const assert = require("node:assert/strict");
const { createPage, FakeCustomEvent } = require("./helpers/fake_dom.cjs");

// Objects made inside the page's realm have that realm's Object.prototype;
// copy them into this one before a deep comparison.
function plain(value) {
  return JSON.parse(JSON.stringify(value));
}

const SIX = ["Digit1", "Digit2", "Digit3", "Digit4", "Digit5", "Digit6"];

function freshPage() {
  const page = createPage();
  page.runBridge();
  return page;
}

test("injection installs one capture listener on the document and the debug handle", () => {
  const page = freshPage();
  const { window: win, document: doc } = page;
  assert.equal(win.__QUELLOR_SCAN_BRIDGE_INSTALLED, true);
  assert.equal(doc.listenerCount("keydown", true), 1);
  assert.equal(doc.listenerCount("keydown", false), 0);
  assert.equal(win.listenerCount("keydown"), 0);
  const handle = win.__QuellorScanBridge;
  assert.deepEqual(Object.keys(handle).sort(), [
    "SCAN_EVENT_NAME",
    "ScannerBuffer",
    "decodeEventCode",
    "isEditableTarget",
  ]);
  assert.equal(handle.SCAN_EVENT_NAME, "quellor:scan");
  assert.equal(handle.decodeEventCode({ code: "KeyZ", shiftKey: true }), "Z");
});

test("six digits 20 ms apart then Enter: one scan, Enter prevented", () => {
  const page = freshPage();
  const typed = [];
  let t = 1000;
  for (const code of SIX) {
    typed.push(page.keydown(code, t));
    t += 20;
  }
  const enter = page.keydown("Enter", t);

  assert.equal(page.scans.length, 1);
  const scan = page.scans[0];
  assert.equal(scan.type, "quellor:scan");
  assert.ok(scan instanceof FakeCustomEvent, "a CustomEvent of the page's window");
  assert.deepEqual(plain(scan.detail), { value: "123456", durationMs: 120 });
  assert.deepEqual(Object.keys(scan.detail), ["value", "durationMs"]);
  assert.equal(scan.bubbles, false);
  assert.equal(scan.cancelable, false);
  assert.equal(scan.target, page.window);

  assert.equal(enter.defaultPrevented, true);
  for (const ev of typed) assert.equal(ev.defaultPrevented, false, "character keys pass through");
});

test("the same keys with an editable element focused: nothing", () => {
  for (const [tag, props] of [
    ["input", {}],
    ["textarea", {}],
    ["div", { isContentEditable: true }],
  ]) {
    const page = freshPage();
    const field = page.document.body.appendChild(page.document.createElement(tag, props));
    field.focus();
    const enter = page.typeBurst(SIX);
    assert.equal(page.scans.length, 0, tag);
    assert.equal(enter.defaultPrevented, false, tag);
  }
});

test("focus leaving an input mid-burst does not complete a scan from its keys", () => {
  const page = freshPage();
  const input = page.document.body.appendChild(page.document.createElement("input"));
  // Three keys outside, three inside the input, then Enter on the body.
  page.keydown("Digit1", 0);
  page.keydown("Digit2", 10);
  page.keydown("Digit3", 20);
  page.keydown("Digit4", 30, { target: input });
  page.keydown("Digit5", 40, { target: input });
  page.keydown("Digit6", 50, { target: input });
  const enter = page.keydown("Enter", 60);
  assert.equal(page.scans.length, 0);
  assert.equal(enter.defaultPrevented, false);
});

test("a key in an editable element ends the burst collected outside it", () => {
  const page = freshPage();
  const input = page.document.body.appendChild(page.document.createElement("textarea"));
  let t = 0;
  for (const code of SIX) page.keydown(code, (t += 10));
  page.keydown("Digit7", (t += 10), { target: input });
  const enter = page.keydown("Enter", (t += 10));
  assert.equal(page.scans.length, 0);
  assert.equal(enter.defaultPrevented, false);
});

test("slow typing: nothing, Enter untouched", () => {
  const page = freshPage();
  const enter = page.typeBurst(SIX, { gapMs: 120 });
  assert.equal(page.scans.length, 0);
  assert.equal(enter.defaultPrevented, false);
});

test("five characters then Enter: nothing, Enter untouched", () => {
  const page = freshPage();
  const enter = page.typeBurst(SIX.slice(0, 5));
  assert.equal(page.scans.length, 0);
  assert.equal(enter.defaultPrevented, false);
});

test("running the script twice in one page installs one listener", () => {
  const page = freshPage();
  page.runBridge();
  assert.equal(page.document.listenerCount("keydown", true), 1);
  assert.ok(page.window.__QuellorScanBridge, "the debug handle is set again");
  page.typeBurst(SIX);
  assert.equal(page.scans.length, 1);
});

test("a new page (new window object) installs again", () => {
  const first = freshPage();
  const second = freshPage();
  first.typeBurst(SIX);
  second.typeBurst(SIX, { start: 5000 });
  assert.equal(first.scans.length, 1);
  assert.equal(second.scans.length, 1);
});

test("focused button or select: scan recognised and the button is not pressed", () => {
  for (const tag of ["button", "select"]) {
    const page = freshPage();
    const el = page.document.body.appendChild(page.document.createElement(tag));
    let activated = 0;
    // The page's own handler: Enter activates the control unless prevented.
    el.addEventListener("keydown", (e) => {
      if (e.code === "Enter" && !e.defaultPrevented) activated++;
    });
    el.focus();
    const enter = page.typeBurst(SIX);
    assert.equal(page.scans.length, 1, tag);
    assert.equal(page.scans[0].detail.value, "123456", tag);
    assert.equal(enter.defaultPrevented, true, tag);
    assert.equal(activated, 0, tag);

    // A person pressing Enter on it still activates it.
    const own = page.keydown("Enter", 9000);
    assert.equal(own.defaultPrevented, false, tag);
    assert.equal(activated, 1, tag);
  }
});

test("page handlers see the keydown after the scan event, and propagation goes on", () => {
  const page = freshPage();
  const order = [];
  page.window.addEventListener("quellor:scan", () => order.push("scan"));
  page.document.addEventListener("keydown", (e) => {
    if (e.code === "Enter") order.push("document-capture:" + e.defaultPrevented);
  }, true);
  page.document.body.addEventListener("keydown", (e) => {
    if (e.code === "Enter") order.push("body:" + e.defaultPrevented);
  });
  page.window.addEventListener("keydown", (e) => {
    if (e.code === "Enter") order.push("window-bubble:" + e.defaultPrevented);
  });
  let bodyKeys = 0;
  page.document.body.addEventListener("keydown", () => bodyKeys++);
  page.typeBurst(SIX);
  assert.deepEqual(order, [
    "scan",
    "document-capture:true",
    "body:true",
    "window-bubble:true",
  ]);
  assert.equal(bodyKeys, 7, "every key reaches the page");
});

test("an Arabic layout decodes like a US one", () => {
  const page = freshPage();
  const keys = [
    ["Digit6", "٦"],
    ["Digit2", "٢"],
    ["Digit9", "٩"],
    ["KeyQ", "ض"],
    ["KeyA", "ش"],
    ["Slash", "ظ"],
    ["Digit1", "١"],
  ];
  let t = 0;
  for (const [code, k] of keys) page.keydown(code, (t += 12), { key: k });
  page.keydown("Enter", (t += 12), { key: "Enter" });
  assert.equal(page.scans.length, 1);
  assert.equal(page.scans[0].detail.value, "629qa/1");
});

test("capitals with Shift, numpad with NumpadEnter", () => {
  const page = freshPage();
  page.keydown("ShiftLeft", 0, { shiftKey: true });
  page.keydown("KeyA", 500, { shiftKey: true });
  page.keydown("KeyB", 510);
  page.keydown("ShiftRight", 520, { shiftKey: true });
  page.keydown("KeyC", 530, { shiftKey: true });
  for (const [i, d] of ["1", "2", "3"].entries()) page.keydown("Numpad" + d, 540 + i * 10);
  const enter = page.keydown("NumpadEnter", 570);
  assert.equal(enter.defaultPrevented, true);
  assert.deepEqual(plain(page.scans.map((e) => e.detail)), [{ value: "AbC123", durationMs: 70 }]);
});

test("a human key inside a burst or a missing timeStamp", () => {
  const page = freshPage();
  page.keydown("Digit1", 0);
  page.keydown("Digit2", 10);
  page.keydown("Digit3", 20);
  page.keydown("Space", 30);
  page.keydown("Digit4", 40);
  page.keydown("Digit5", 50);
  page.keydown("Digit6", 60);
  assert.equal(page.keydown("Enter", 70).defaultPrevented, false);
  assert.equal(page.scans.length, 0);

  // Events without a timeStamp count as time 0: a burst of zero length.
  for (const code of SIX) page.keydown(code, undefined);
  assert.equal(page.keydown("Enter", undefined).defaultPrevented, true);
  assert.deepEqual(plain(page.scans.map((e) => e.detail)), [{ value: "123456", durationMs: 0 }]);
});

test("back-to-back scans give one event each", () => {
  const page = freshPage();
  page.typeBurst(["Digit1", "Digit1", "Digit1", "Digit1", "Digit1", "Digit1"], { start: 0, gapMs: 5 });
  page.typeBurst(["KeyA", "KeyB", "KeyC", "Minus", "Digit0", "Digit9", "Digit8"], { start: 40, gapMs: 5 });
  assert.deepEqual(plain(page.scans.map((e) => e.detail)), [
    { value: "111111", durationMs: 30 },
    { value: "abc-098", durationMs: 35 },
  ]);
});
