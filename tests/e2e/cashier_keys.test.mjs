// The cashier's keys in the real workstation, typed through the X server: a scanner's burst
// while the payment dialog is open pays nothing and adds its product, the dialogs keep Tab and
// a real Shift+Tab inside from their first and last controls, the payment dialog's own keys,
// and the cart and the status banner at the smallest and the usual window size.
// Screenshots in /tmp.
//
//   node --test tests/e2e/cashier_keys.test.mjs

import assert from "node:assert/strict";
import { after, before, test } from "node:test";
import { click, resizeMainWindow, sleep, tearDown, until, untilEqual, windowId, x11 } from "./harness.mjs";
import { CART_LINES, signInHome, startCashier, startStoreRig } from "./pos-support.mjs";

let display;
let store;
let home;
let driver;

before(async () => {
  ({ display, store, home } = await startStoreRig());
  await signInHome(store, home.home);
  driver = await startCashier({ display: display.display, home: home.home, store });
  await driver.waitFor("document.querySelectorAll('.pos-product-card').length === 5");
});

after(() => tearDown({ driver, display, store, home }));

const SALES = "/api/v1/pos/registers/reg_south_1/sales";
/** The scan bridge's longest pause inside a burst. */
const BURST_GAP_MS = 80;
const xdotool = (...args) => x11(display.display, "xdotool", args);
const cartLines = () => driver.eval(CART_LINES);
const dialogs = () => driver.eval("[...document.querySelectorAll('[data-dialog]')].map((d) => d.dataset.dialog)");
const sales = () => store.requests().filter((r) => r.method === "POST" && r.path === SALES);
const frames = () => driver.eval("new Promise((resolve) => requestAnimationFrame(() => requestAnimationFrame(() => resolve(true))))");
/** The focused element: its dialog and its label, its text or its class. */
const focused = () =>
  driver.eval(`(() => {
    const a = document.activeElement;
    const where = a?.closest('dialog')?.dataset.dialog ?? 'page';
    return where + ': ' + (a?.getAttribute('aria-label') || a?.id || a?.className || a?.tagName);
  })()`);

/** Records the keys the page gets, with their times; `keyTimes()` reads them. */
const recordKeys = () =>
  driver.eval(`(() => {
    window.__keyTimes = [];
    if (!window.__recording) {
      window.__recording = true;
      document.addEventListener("keydown", (event) => __keyTimes.push([event.key, event.timeStamp]), true);
    }
    return true;
  })()`);
const keyTimes = () => driver.eval("window.__keyTimes");
/** Presses `key` and waits until the page has had it. */
async function press(key, seenAs = key) {
  await recordKeys();
  await xdotool("key", key);
  await until(async () => (await keyTimes()).some(([seen]) => seen === seenAs), { what: `${key} in the page` });
}

/** Leaves no dialog open and an empty cart, then fills the cart with `products` and opens the payment dialog by F1. */
async function startPaying(products) {
  for (let i = 0; i < 3 && (await dialogs()).length > 0; i += 1) await press("Escape");
  await untilEqual(dialogs, [], { what: "no dialog open" });
  if ((await cartLines()).length > 0) await click(driver, ".pos-text-button--danger");
  await untilEqual(cartLines, [], { what: "an empty cart" });
  for (const id of products) await click(driver, `[data-product="${id}"]`);
  await until(async () => (await cartLines()).length === products.length, { what: "the cart filled" });
  await xdotool("windowfocus", "--sync", await windowId(display.display, "Quellor"));
  await press("F1");
  await untilEqual(dialogs, ["payment"], { what: "the payment dialog" });
  await untilEqual(focused, "payment: pos-amount-block", { what: "the focus on the amount due" });
}

/** Types `code` and Enter in one xdotool run, as a scanner does; answers the longest pause
 * between two of its keys as the page saw them (the events' own times). */
async function typeBurst(code) {
  await recordKeys();
  // One run for the keys and the Return: a second xdotool process can start too late.
  await xdotool("key", "--delay", "12", ...code, "Return");
  await until(async () => (await keyTimes()).some(([key]) => key === "Enter"), { what: "the burst's Enter in the page" });
  const times = (await keyTimes()).map(([, at]) => at);
  return Math.max(...times.slice(1).map((at, i) => at - times[i]));
}

test("a scanner burst while the payment dialog is open makes no sale: its product joins the cart and the dialog's total follows, three times out of three", async () => {
  const gaps = [];
  let rounds = 0;
  for (let attempt = 0; rounds < 3; attempt += 1) {
    assert.ok(attempt < 6, `the scanner's keys came as one burst only ${rounds} times: longest pauses ${gaps.join(", ")} ms`);
    // 185.00, and the code 6281000000055 whose "2", second, is the card key.
    await startPaying(["var_oud_50"]);
    store.clearRequests();
    await driver.calls();
    const gap = await typeBurst("6281000000055");
    gaps.push(Math.round(gap));
    // Keys that a loaded machine spread wider than a burst's pause are a person's typing, which
    // may rightly pay: that round does not count, and starts again from a fresh cart once a
    // held payment key has had its 160 ms and the checkout it started has ended. Closed while
    // that checkout ran, the dialog would let the next round start under it, and its end would
    // take the paid line out of the next cart.
    if (gap > BURST_GAP_MS) {
      await frames();
      await sleep(500);
      await driver.waitFor("document.querySelector('.pos-pay-methods')?.getAttribute('aria-busy') !== 'true'", { timeoutMs: 30000 });
      continue;
    }
    await untilEqual(cartLines, ["var_oud_50x1", "var_saffron_5x1"], { what: "the scanned product in the cart" });
    await until(
      () => driver.eval("document.querySelector('[data-amount=\"due\"]').textContent === document.querySelector('[data-total=\"total\"] span:last-child').textContent"),
      { what: "the dialog's amount following the cart" },
    );
    assert.equal((await driver.eval("document.querySelector('[data-amount=\"due\"]').textContent")).replace(/[^\u0660-\u0669\u066b]/g, ""), "٢١٤٫٩٥");
    // Fixed wait, after the keys and their scan are in: a payment key held back would act
    // within 160 ms of the burst's last key. Proves that nothing more happens.
    await frames();
    await sleep(500);
    assert.deepEqual(await dialogs(), ["payment"]);
    assert.deepEqual(sales(), []);
    assert.deepEqual((await driver.calls()).filter((c) => c.name === "print_raw" || c.name === "open_cash_drawer"), []);
    assert.equal(await driver.eval("document.querySelector('.pos-pay-methods').getAttribute('aria-busy')"), "false");
    assert.equal(await driver.eval("document.querySelector('[role=status]')"), null);
    rounds += 1;
  }
  console.log(`# longest pause inside each burst: ${gaps.join(", ")} ms`);
  // A person's key still pays, for the whole cart the dialog shows.
  await press("1");
  await until(() => sales().length === 1, { what: "the sale at the server" });
  assert.deepEqual(sales()[0].json.payments, [{ method: "cash", amount: "214.95" }]);
  assert.deepEqual(
    sales()[0].json.items.map((item) => item.variant_id),
    ["var_oud_50", "var_saffron_5"],
  );
  await untilEqual(dialogs, [], { what: "the end of the checkout", timeoutMs: 30000 });
});

test("in the payment dialog Enter neither pays nor cancels, and F1, F2, F3, F4 and F9 do nothing", async () => {
  await startPaying(["var_dates_1kg", "var_coffee_250"]);
  store.clearRequests();
  for (const key of ["Return", "F2", "F3", "F4", "F9", "F1"]) await press(key, key === "Return" ? "Enter" : key);
  // Fixed wait, after the keys are in: proves that nothing more happens.
  await frames();
  await sleep(300);
  assert.deepEqual(await dialogs(), ["payment"]);
  assert.deepEqual(await cartLines(), ["var_dates_1kgx1", "var_coffee_250x1"]);
  assert.equal(await driver.eval("document.querySelector('[data-action=\"held\"]').textContent"), "📋 المعلقة (0) [F2]");
  assert.deepEqual(sales(), []);
  assert.equal(await focused(), "payment: pos-amount-block");
  await press("Escape");
  await untilEqual(dialogs, [], { what: "the payment dialog closed" });
  assert.deepEqual(await cartLines(), ["var_dates_1kgx1", "var_coffee_250x1"]);
});

test("Tab and a real Shift+Tab keep the focus inside a dialog, from its first control and from its last", async () => {
  // The payment dialog: "✕" first, "إلغاء" last.
  await startPaying(["var_dates_1kg"]);
  const steps = async (presses) => {
    for (const [key, expected] of presses) {
      // A real Shift+Tab reaches the page as "Unidentified", its code "Tab".
      await press(key, key === "Tab" ? "Tab" : "Unidentified");
      await untilEqual(focused, expected, { what: `the focus after ${key}` });
    }
  };
  await steps([
    ["Tab", "payment: إغلاق"],
    ["shift+Tab", "payment: boot__button pos-btn-cancel"],
    ["Tab", "payment: إغلاق"],
    ["shift+Tab", "payment: boot__button pos-btn-cancel"],
    ["shift+Tab", "payment: boot__button"],
  ]);
  await press("Escape");
  await untilEqual(dialogs, [], { what: "the payment dialog closed" });

  // The shift dialog opens on its field; "✕" is its first control, "إلغاء" its last while
  // the closing button waits for the counted cash.
  await press("F9");
  await untilEqual(focused, "shift: counted-cash", { what: "the focus in the counted cash" });
  await steps([
    ["shift+Tab", "shift: إغلاق"],
    ["shift+Tab", "shift: boot__button pos-btn-cancel"],
    ["Tab", "shift: إغلاق"],
    ["Tab", "shift: counted-cash"],
  ]);
  await press("Escape");
  await untilEqual(dialogs, [], { what: "the shift dialog closed" });
});

for (const [width, height] of [
  [940, 600],
  [1280, 820],
]) {
  test(`at ${width} x ${height} the cart's labels keep clear of their amounts and the banner keeps the receipt number whole`, async () => {
    await resizeMainWindow(driver, display.display, width, height);
    try {
      await startPaying(["var_oud_50"]);
      store.clearRequests();
      await press("2");
      await until(() => sales().length === 1, { what: "the sale at the server" });
      await untilEqual(dialogs, [], { what: "the end of the checkout", timeoutMs: 30000 });
      const banner = await driver.eval("document.querySelector('[role=status]').textContent");
      assert.match(banner, /^تمت معالجة الفاتورة REG_SOUTH_1-\d{6} بنجاح/);
      // Five of the dearest product: four-digit amounts.
      for (let i = 0; i < 5; i += 1) await click(driver, '[data-product="var_oud_50"]');
      await untilEqual(cartLines, ["var_oud_50x5"], { what: "five in the cart" });
      await frames();
      const layout = await driver.eval(`(() => {
        const banner = document.querySelector('[role=status]');
        const number = [...banner.querySelectorAll('span')].find((s) => /^REG_SOUTH_1-\\d{6}$/.test(s.textContent));
        const rows = [...document.querySelectorAll('.pos-cart__row')].map((row) => {
          const [label, amount] = [...row.children].map((c) => c.getBoundingClientRect());
          // Right to left: the label stands right of its amount.
          const fontSize = parseFloat(getComputedStyle(row.lastElementChild).fontSize);
          return [row.dataset.total, Math.round(label.left - amount.right), amount.height < 2 * fontSize];
        });
        return { numberLines: number ? number.getClientRects().length : 0, rows };
      })()`);
      assert.equal(layout.numberLines, 1, "the receipt number on one line");
      for (const [row, gap, oneLine] of layout.rows) {
        assert.ok(gap >= 10, `${row}: ${gap} px between the label and its amount`);
        assert.ok(oneLine, `${row}: the amount on one line`);
      }
    } finally {
      await resizeMainWindow(driver, display.display, 1280, 820);
    }
  });
}
