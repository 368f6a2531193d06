// The main window as the setup hook opens it, and the scan bridge fed with real
// X key events.

import assert from "node:assert/strict";
import { after, before, test } from "node:test";
import { Driver, freshHome, sleep, startDisplay, tearDown, until, windowId, x11 } from "./harness.mjs";

let display;
let home;
let driver;
before(async () => {
  display = await startDisplay();
  home = freshHome();
  driver = await Driver.start({ display: display.display, home: home.home });
});
after(async () => {
  assert.equal(await tearDown({ driver, display, home }), 0);
});

const xdotool = (...args) => x11(display.display, "xdotool", args);
const setxkbmap = (...args) => x11(display.display, "setxkbmap", ["-display", display.display, ...args]);

const mainWindowId = () => windowId(display.display, "Quellor");

// Records, in the page, every scan event and every keydown as it reaches the
// document after the bridge's capture listener (Enter's default state included).
async function recordKeys() {
  await driver.eval(`(() => {
    window.__scans = [];
    window.__keys = [];
    if (!window.__recording) {
      window.__recording = true;
      addEventListener("quellor:scan", (e) =>
        __scans.push({ detail: e.detail, fields: Object.keys(e.detail), onWindow: e.target === window,
                       bubbles: e.bubbles, cancelable: e.cancelable }));
      document.addEventListener("keydown", (e) =>
        __keys.push({ key: e.key, code: e.code, prevented: e.defaultPrevented, at: e.timeStamp }));
    }
    return true;
  })()`);
}

async function recorded(keyCount) {
  await driver.waitFor(`window.__keys.length >= ${keyCount}`);
  await sleep(100); // fixed wait: room for a stray extra event that must not come
  return driver.eval("({ scans: window.__scans, keys: window.__keys })");
}

// Real key presses through the X server (XTEST) into the focused main window.
// `keys` are keysym names as the active layout labels the physical keys. No pause between
// them: the page reads their X server times, and a pause that xdotool sleeps is what a loaded
// machine stretches.
async function typeBurst(keys) {
  await xdotool("windowfocus", "--sync", await mainWindowId());
  await recordKeys();
  await xdotool("key", "--delay", "0", ...keys);
  return recorded(keys.length);
}

const longestGap = (keys) => Math.max(0, ...keys.slice(1).map((k, i) => k.at - keys[i].at));

// A burst is only a scanner burst while its keys arrive within the bridge's 80 ms;
// a loaded machine can stretch xdotool's pace, so such a run is typed again.
async function fastBurst(keys, { beforeEach = async () => {} } = {}) {
  let result;
  for (let attempt = 0; attempt < 3; attempt += 1) {
    await beforeEach();
    result = await typeBurst(keys);
    if (longestGap(result.keys) <= 80) return result;
  }
  assert.fail(`keys never arrived within 80 ms of each other: ${JSON.stringify(result.keys)}`);
}

// A layout just set reaches the window a moment later: one key is pressed until the page
// gets it alone, on the physical key the new layout puts it on.
async function untilLayout(keysym, key, code) {
  await until(
    async () => {
      const { keys } = await typeBurst([keysym]);
      return keys.length === 1 && keys[0].key === key && keys[0].code === code;
    },
    { what: `${keysym} typed as ${key} on ${code}` },
  );
}

function assertOneScan({ scans, keys }, value, codes) {
  assert.deepEqual(keys.map((k) => k.code), [...codes, "Enter"], "only the intended physical keys were pressed");
  assert.equal(scans.length, 1, JSON.stringify({ scans, keys }));
  const [scan] = scans;
  assert.equal(scan.detail.value, value);
  assert.deepEqual(scan.fields, ["value", "durationMs"]);
  assert.deepEqual([scan.onWindow, scan.bubbles, scan.cancelable], [true, false, false]);
  assert.ok(scan.detail.durationMs >= 0 && scan.detail.durationMs <= 80 * codes.length, `${scan.detail.durationMs} ms`);
  assert.deepEqual(keys.map((k) => k.prevented), [...codes.map(() => false), true], "only the closing Enter is swallowed");
}

const DIGIT_CODES = ["Digit1", "Digit2", "Digit3", "Digit4", "Digit5", "Digit6"];

test("the main window: title Quellor, inner size 1280 x 820, scan bridge installed", async () => {
  const id = await mainWindowId();
  assert.equal(await xdotool("getwindowname", id), "Quellor");
  assert.deepEqual(await driver.eval("[window.innerWidth, window.innerHeight]"), [1280, 820]);
  assert.deepEqual(await driver.windows(), ["main"]);
  assert.equal(await driver.eval("location.href"), "app://localhost/index.html");
  assert.equal(await driver.eval("typeof window.__QuellorScanBridge"), "object");
  assert.equal(await driver.eval("window.__QUELLOR_SCAN_BRIDGE_INSTALLED"), true);
  assert.equal(await driver.eval("window.__QuellorScanBridge.SCAN_EVENT_NAME"), "quellor:scan");
});

test("reloading the page injects the scan bridge into the new page", async () => {
  await driver.eval("(window.__beforeReload = 1, true)");
  await driver.eval("(setTimeout(() => location.reload(), 0), true)");
  await driver.waitFor("!window.__beforeReload && document.readyState === 'complete' && !!document.getElementById('root')");
  assert.equal(await driver.eval("typeof window.__QuellorScanBridge"), "object");
  assert.equal(await driver.eval("window.__QUELLOR_SCAN_BRIDGE_INSTALLED"), true);
  // And it works in the new page.
  assertOneScan(await fastBurst(["1", "2", "3", "4", "5", "6", "Return"]), "123456", DIGIT_CODES);
});

test("six digits then Return from the keyboard give one quellor:scan and swallow the Enter", async () => {
  await driver.eval("(document.activeElement && document.activeElement.blur(), true)");
  assertOneScan(await fastBurst(["1", "2", "3", "4", "5", "6", "Return"]), "123456", DIGIT_CODES);
});

test("the same keys typed into a focused input reach the input and give no scan", async () => {
  await driver.eval(`(() => {
    const input = document.createElement("input");
    input.id = "__scan_probe";
    document.body.appendChild(input);
    input.focus();
    return document.activeElement === input;
  })()`);
  try {
    // Typed as fast as a scanner: only the focused field keeps the bridge out.
    // A burst typed again goes into an emptied field.
    const empty = () => driver.eval("(document.getElementById('__scan_probe').value = '', true)");
    const { scans, keys } = await fastBurst(["1", "2", "3", "4", "5", "6", "Return"], { beforeEach: empty });
    assert.deepEqual(scans, []);
    assert.deepEqual(keys.map((k) => k.prevented), [false, false, false, false, false, false, false]);
    assert.equal(await driver.eval("document.getElementById('__scan_probe').value"), "123456");
  } finally {
    await driver.eval("(document.getElementById('__scan_probe').remove(), true)");
  }
});

test("under an Arabic keyboard layout the physical keys decode as on a US one", async () => {
  const original = await setxkbmap("-query");
  const layout = original.match(/^layout:\s*(\S+)/m)?.[1] ?? "us";
  await driver.eval("(document.activeElement && document.activeElement.blur(), true)");
  try {
    // Arabic (basic): letters give Arabic characters, the digit row ASCII digits.
    // xdotool turns a keysym into the keycode that carries it in the active layout,
    // so each key is named by what the layout puts on the physical key.
    await setxkbmap("ar");
    assert.match(await setxkbmap("-query"), /^layout:\s*ar$/m);
    await untilLayout("Arabic_dad", "ض", "KeyQ");
    const letters = await fastBurst(["Arabic_dad", "Arabic_sad", "Arabic_theh", "1", "2", "3", "Return"]);
    assert.deepEqual(letters.keys.slice(0, 3).map((k) => k.key), ["ض", "ص", "ث"], "the Arabic layout is in force");
    assertOneScan(letters, "qwe123", ["KeyQ", "KeyW", "KeyE", "Digit1", "Digit2", "Digit3"]);

    // Arabic with Eastern Arabic numerals: the digit row types ١..٦. Naming the keys
    // "1".."6" here would make xdotool add AltGr (the ASCII digits sit on level 3),
    // so the physical keys 1..6 are pressed by their Arabic-Indic keysyms.
    await setxkbmap("-layout", "ara", "-variant", "digits");
    assert.match(await setxkbmap("-query"), /^variant:\s*digits$/m);
    await untilLayout("Arabic_1", "١", "Digit1");
    const digits = await fastBurst(["Arabic_1", "Arabic_2", "Arabic_3", "Arabic_4", "Arabic_5", "Arabic_6", "Return"]);
    assert.deepEqual(digits.keys.slice(0, 6).map((k) => k.key), ["١", "٢", "٣", "٤", "٥", "٦"], "the layout types Arabic-Indic digits");
    assertOneScan(digits, "123456", DIGIT_CODES);
  } finally {
    await setxkbmap("-layout", layout, "-variant", "");
  }
  assert.match(await setxkbmap("-query"), new RegExp(`^layout:\\s*${layout}$`, "m"));
});

test("the main window is centred, resizable and keeps its minimum inner size", async () => {
  const id = await mainWindowId();
  const geometry = await xdotool("getwindowgeometry", id);
  // 1600 x 1000 screen, 1280 x 820 window: centred at 160, 90.
  assert.match(geometry, /Position: 160,90/);
  await xdotool("windowsize", id, "500", "400");
  await driver.waitFor("innerWidth === 940 && innerHeight === 600");
  await xdotool("windowsize", id, "1000", "700");
  await driver.waitFor("innerWidth === 1000 && innerHeight === 700");
  await xdotool("windowsize", id, "1280", "820");
  await driver.waitFor("innerWidth === 1280 && innerHeight === 820");
});
