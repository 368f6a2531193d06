// The customer display never takes the till's keyboard: after the cashier opens it (and
// presses the button again), the X keyboard focus is still on the main window and a real
// scanner burst still reaches the cart. Real X input throughout (xdotool), no window
// manager (Xvfb): the window is placed where the X server puts it.

import assert from "node:assert/strict";
import { after, before, test } from "node:test";
import { sleep, tearDown, until, windowId, x11 } from "./harness.mjs";
import { CART_LINES, signInHome, startCashier, startStoreRig } from "./pos-support.mjs";

const DISPLAY_TITLE = "Quellor - شاشة العميل";

let display;
let store;
let home;
let driver;

before(async () => {
  ({ display, store, home } = await startStoreRig());
  await signInHome(store, home.home);
  driver = await startCashier({ display: display.display, home: home.home, store });
});

after(() => tearDown({ driver, display, store, home }));

const xdotool = (...args) => x11(display.display, "xdotool", args);
const focusedWindow = () => xdotool("getwindowfocus");

/** Clicks the toolbar's display button with the real mouse, as the cashier does. */
async function pressDisplayButton() {
  const main = await windowId(display.display, "Quellor");
  const geometry = Object.fromEntries((await xdotool("getwindowgeometry", "--shell", main)).split("\n").map((line) => line.split("=")));
  const [x, y] = await driver.eval(`(() => {
    const box = document.querySelector('[data-action="customer-display"]').getBoundingClientRect();
    return [Math.round(box.left + box.width / 2), Math.round(box.top + box.height / 2)];
  })()`);
  await xdotool("mousemove", String(Number(geometry.X) + x), String(Number(geometry.Y) + y), "click", "1");
}

/** Types `code` and Return as a keyboard-wedge scanner does, into whatever window has the
 * keyboard; never focuses a window first. Resolves with the scans of the whole code the main
 * page saw. The bridge decides on the Return, so once the page has seen it the scans are final;
 * a burst stretched by a loaded machine (keys more than 80 ms apart) is typed again: the keys
 * after such a pause may still make a scan, of a shorter code, which does not count. */
async function scannerBurst(code) {
  for (let attempt = 0; attempt < 3; attempt += 1) {
    await driver.eval(`(() => {
      window.__scans = [];
      window.__returnSeen = false;
      if (!window.__counting) {
        window.__counting = true;
        addEventListener("quellor:scan", (event) => __scans.push(event.detail.value));
        addEventListener("keydown", (event) => { if (event.key === "Enter") window.__returnSeen = true; });
      }
      return true;
    })()`);
    // The code's keys and the Return in one run: a second xdotool process may start too late.
    // No pause between the keys: the page reads their X server times, and a pause that xdotool
    // sleeps is what a loaded machine stretches.
    await xdotool("key", "--delay", "0", ...code.split(""), "Return");
    const seen = await until(() => driver.eval("window.__returnSeen"), { what: "the Return in the main page" }).catch(() => false);
    if (!seen) return 0; // the keys went to another window
    if (JSON.stringify(await driver.eval("window.__scans")) === JSON.stringify([code])) return 1;
  }
  return 0;
}

test("opening the customer display leaves the keyboard with the till: a scan right after it reaches the cart", async () => {
  await driver.waitFor("document.querySelectorAll('.pos-product-card').length === 5");
  const main = await windowId(display.display, "Quellor");
  await xdotool("windowfocus", "--sync", main);
  await driver.eval("(document.activeElement?.blur(), true)");
  assert.deepEqual(await driver.eval(CART_LINES), []);

  await pressDisplayButton();
  await until(async () => (await driver.windows()).includes("customer_display"), { what: "the customer display window" });
  await driver.waitFor("document.readyState === 'complete' && !!document.querySelector('.customer-display')", { window: "customer_display" });
  const shown = await until(() => xdotool("search", "--onlyvisible", "--name", `^${DISPLAY_TITLE}$`).catch(() => ""), { what: "the display window on screen" });
  assert.notEqual(shown, main);
  assert.equal(await focusedWindow(), main, "the display took the keyboard focus");

  assert.equal(await scannerBurst("6281000000055"), 1, "the scan did not reach the main window");
  await driver.waitFor(`(${CART_LINES}).length === 1`);
  assert.deepEqual(await driver.eval(CART_LINES), ["var_saffron_5x1"]);
  await until(() => driver.eval("document.querySelectorAll('.customer-display__row').length === 1", "customer_display"), { what: "the line on the display" });

  // A second press shows the same display again; the keyboard still stays.
  await driver.eval("(document.activeElement?.blur(), true)", "customer_display");
  await driver.eval("(window.__sameDocument = 'kept', true)", "customer_display");
  await driver.calls();
  // With no window manager the display opened at the screen's corner, over the toolbar:
  // moved aside, as the cashier would drag it, so that the button can be pressed again.
  await xdotool("windowmove", "--sync", shown, "1100", "0");
  await pressDisplayButton();
  await driver.waitForCalls((calls) => calls.some((c) => c.name === "open_customer_display"));
  await sleep(300); // the show request runs on the next turn of the main loop; nothing else is awaited
  assert.equal(await focusedWindow(), main, "a second press took the keyboard focus");
  assert.equal(await driver.eval("window.__sameDocument", "customer_display"), "kept");
  await driver.eval("(document.activeElement?.blur(), true)");
  assert.equal(await scannerBurst("6281000000055"), 1, "the scan after the second press did not reach the main window");
  await driver.waitFor(`(${CART_LINES})[0] === "var_saffron_5x2"`);
});
