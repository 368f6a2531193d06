"use strict";
// A deliberately small DOM stand-in for running the scan bridge under Node:
// a window / document / element tree with capture and bubble propagation,
// cancelable events and CustomEvent. Enough for the key path, nothing more.

const fs = require("node:fs");
const path = require("node:path");
const vm = require("node:vm");

const SCRIPT_PATH = path.resolve(__dirname, "../../../shell/src/scan_bridge.js");

function readBridgeSource() {
  return fs.readFileSync(SCRIPT_PATH, "utf8");
}

class FakeEvent {
  constructor(type, init = {}) {
    this.type = String(type);
    this.bubbles = init.bubbles === true;
    this.cancelable = init.cancelable === true;
    this.defaultPrevented = false;
    this.timeStamp = typeof init.timeStamp === "number" ? init.timeStamp : 0;
    this.target = null;
    this.currentTarget = null;
    this.eventPhase = 0;
    this._stopped = false;
  }
  preventDefault() {
    if (this.cancelable) this.defaultPrevented = true;
  }
  stopPropagation() {
    this._stopped = true;
  }
}

class FakeCustomEvent extends FakeEvent {
  constructor(type, init = {}) {
    super(type, init);
    this.detail = init.detail === undefined ? null : init.detail;
  }
}

class FakeKeyboardEvent extends FakeEvent {
  constructor(type, init = {}) {
    super(type, { bubbles: true, cancelable: true, timeStamp: init.timeStamp });
    this.code = init.code;
    this.key = init.key === undefined ? "" : init.key;
    this.shiftKey = init.shiftKey === true;
    if (!("timeStamp" in init)) delete this.timeStamp; // lets tests leave it out
  }
}

class FakeEventTarget {
  constructor() {
    this._listeners = [];
  }
  addEventListener(type, fn, options) {
    if (typeof fn !== "function") return;
    const capture = typeof options === "boolean" ? options : !!(options && options.capture);
    const dup = this._listeners.some((l) => l.type === type && l.fn === fn && l.capture === capture);
    if (!dup) this._listeners.push({ type, fn, capture });
  }
  removeEventListener(type, fn, options) {
    const capture = typeof options === "boolean" ? options : !!(options && options.capture);
    this._listeners = this._listeners.filter(
      (l) => !(l.type === type && l.fn === fn && l.capture === capture)
    );
  }
  listenerCount(type, capture) {
    return this._listeners.filter(
      (l) => l.type === type && (capture === undefined || l.capture === capture)
    ).length;
  }
  _eventParent() {
    return null;
  }
  _invoke(event, phase) {
    for (const l of this._listeners.slice()) {
      if (l.type !== event.type) continue;
      if (phase === 1 && !l.capture) continue;
      if (phase === 3 && l.capture) continue;
      event.currentTarget = this;
      event.eventPhase = phase;
      l.fn.call(this, event);
    }
  }
  dispatchEvent(event) {
    event.target = this;
    const ancestors = [];
    for (let n = this._eventParent(); n; n = n._eventParent()) ancestors.push(n);
    for (let i = ancestors.length - 1; i >= 0 && !event._stopped; i--) ancestors[i]._invoke(event, 1);
    if (!event._stopped) {
      // At the target: capture listeners first, then the others.
      this._invoke(event, 1);
      if (!event._stopped) this._invoke(event, 3);
    }
    if (event.bubbles) {
      for (let i = 0; i < ancestors.length && !event._stopped; i++) ancestors[i]._invoke(event, 3);
    }
    event.currentTarget = null;
    event.eventPhase = 0;
    return !event.defaultPrevented;
  }
}

class FakeElement extends FakeEventTarget {
  constructor(ownerDocument, tagName, props = {}) {
    super();
    this.ownerDocument = ownerDocument;
    this.tagName = tagName;
    this.parentNode = null;
    this.isContentEditable = props.isContentEditable === true;
    this.children = [];
  }
  appendChild(child) {
    child.parentNode = this;
    this.children.push(child);
    return child;
  }
  _eventParent() {
    return this.parentNode;
  }
  focus() {
    this.ownerDocument.activeElement = this;
  }
}

class FakeDocument extends FakeEventTarget {
  constructor(defaultView) {
    super();
    this.defaultView = defaultView;
    this.nodeName = "#document";
    this.documentElement = new FakeElement(this, "HTML");
    this.documentElement.parentNode = this;
    this.body = this.documentElement.appendChild(new FakeElement(this, "BODY"));
    this.activeElement = this.body;
  }
  createElement(tagName, props) {
    return new FakeElement(this, String(tagName).toUpperCase(), props);
  }
  _eventParent() {
    return this.defaultView;
  }
}

class FakeWindow extends FakeEventTarget {
  constructor() {
    super();
    this.window = this;
    this.CustomEvent = FakeCustomEvent;
    this.KeyboardEvent = FakeKeyboardEvent;
    this.Event = FakeEvent;
    this.document = new FakeDocument(this);
  }
}

// A page: a fake window that is also the global object of a vm context, the
// way a browser page's window is its global object.
function createPage() {
  const win = new FakeWindow();
  // Bind methods onto the instance so they stay reachable as globals.
  for (const name of ["addEventListener", "removeEventListener", "dispatchEvent"]) {
    win[name] = FakeEventTarget.prototype[name].bind(win);
  }
  const context = vm.createContext(win);
  const page = {
    window: win,
    document: win.document,
    context,
    scans: [],
    runBridge(source = readBridgeSource()) {
      vm.runInContext(source, context, { filename: SCRIPT_PATH });
    },
    // Dispatches a keydown on the focused element (or `target`).
    keydown(code, timeStamp, opts = {}) {
      const init = { code, key: opts.key, shiftKey: opts.shiftKey === true };
      if (timeStamp !== undefined) init.timeStamp = timeStamp;
      const ev = new FakeKeyboardEvent("keydown", init);
      const target = opts.target || win.document.activeElement || win.document.body;
      target.dispatchEvent(ev);
      return ev;
    },
    // Types `codes` `gapMs` apart starting at `start`, then Enter `gapMs`
    // later; answers the Enter event.
    typeBurst(codes, { start = 1000, gapMs = 20, enterCode = "Enter", shiftKey = false } = {}) {
      let t = start;
      for (const code of codes) {
        page.keydown(code, t, { shiftKey });
        t += gapMs;
      }
      return page.keydown(enterCode, t);
    },
  };
  win.addEventListener("quellor:scan", (e) => page.scans.push(e));
  return page;
}

module.exports = {
  SCRIPT_PATH,
  readBridgeSource,
  createPage,
  FakeEvent,
  FakeCustomEvent,
  FakeKeyboardEvent,
  FakeWindow,
};
