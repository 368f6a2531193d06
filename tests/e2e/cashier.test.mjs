// The cashier screen in the real workstation against the store-server fixture: a real
// scanner burst through the X server, the keyboard-wedge case in the search box, dialogs
// that hold the keyboard, the customer-display window fed over the broadcast channel, and
// the shift and the paper: F9 during a checkout, the Z-report and the receipt's bytes.
//
//   node --test --test-concurrency=1 tests/e2e/cashier.test.mjs

import assert from "node:assert/strict";
import { after, before, describe, test } from "node:test";
import { click, sleep, tearDown, until, untilEqual, windowId, x11 } from "./harness.mjs";
import { CART_LINES, signInHome, startCashier, startStoreRig } from "./pos-support.mjs";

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
const cartLines = () => driver.eval(CART_LINES);
/** The store server's scan requests for `code` (a burst cut short by a pause may have asked for a shorter one). */
const scanRequests = (code) =>
  store.requests().filter((r) => r.method === "POST" && /\/pos\/sessions\/[^/]+\/scan$/.test(r.path) && r.json?.value === code);

/**
 * Types `code` and Enter as a scanner does, through the X server into the main window.
 * The bridge only takes keys that arrive within 80 ms of each other; a loaded machine can
 * stretch xdotool's pace, so a burst that came too slowly is typed again. A pause inside the
 * burst starts a new one, so the keys after it may still make a scan, of a shorter code: only
 * one scan of the whole code counts. The page records each key after the bridge has seen it
 * (both listen on the document, the bridge first), so once the closing Enter is in, the
 * burst's scan event has been sent or never will be.
 */
async function scannerBurst(code, { expectScan = true } = {}) {
  await xdotool("windowfocus", "--sync", await windowId(display.display, "Quellor"));
  const gaps = [];
  for (let attempt = 0; attempt < 3; attempt += 1) {
    await driver.eval(`(() => {
      window.__scans = [];
      window.__keyTimes = [];
      if (!window.__counting) {
        window.__counting = true;
        addEventListener("quellor:scan", (event) => __scans.push(event.detail.value));
        document.addEventListener("keydown", (event) => __keyTimes.push([event.key, event.timeStamp]), true);
      }
      return true;
    })()`);
    // One xdotool run for the code (digits, each its own keysym) and its Enter: starting a
    // second one can take longer than the bridge's 80 ms on a busy machine. No pause between
    // the keys: the page reads their X server times, and a pause that xdotool sleeps is what a
    // loaded machine stretches.
    await xdotool("key", "--delay", "0", ...code, "Return");
    await until(() => driver.eval("window.__keyTimes.some(([key]) => key === 'Enter')"), { what: "the burst's Enter in the page" });
    if (!expectScan || JSON.stringify(await driver.eval("window.__scans")) === JSON.stringify([code])) return;
    const times = (await driver.eval("window.__keyTimes")).map(([, at]) => at);
    gaps.push(Math.round(Math.max(...times.slice(1).map((at, i) => at - times[i]))));
  }
  assert.fail(`the scanner's keys never arrived as one burst: longest gaps ${gaps.join(", ")} ms`);
}

describe("scans", () => {
  test("a scanner burst outside any field adds the product the store server names", async () => {
    assert.deepEqual(await cartLines(), []);
    await driver.eval("(document.activeElement?.blur(), document.activeElement === document.body)");
    store.clearRequests();
    await scannerBurst("6281000000055");
    await driver.waitFor(`(${CART_LINES}).length === 1`);
    assert.deepEqual(await cartLines(), ["var_saffron_5x1"]);
    const [request, ...more] = scanRequests("6281000000055");
    assert.deepEqual(more, []);
    assert.match(request.path, /^\/api\/v1\/pos\/sessions\/ws-\d+\/scan$/);
    assert.deepEqual(request.json, { identifier_type: "barcode", value: "6281000000055" });
    assert.equal(await driver.eval("document.querySelector('.pos-cart__item-name').textContent"), "زعفران");
  });

  test("a code that neither the server nor the store's catalogue knows adds nothing: no built-in product stands in", async () => {
    store.clearRequests();
    await driver.eval("(performance.clearResourceTimings(), true)");
    await scannerBurst("628100100104");
    // The server's answer (404) is back in the page once its fetch has ended (so the fixture
    // has the request by then); what follows it takes a few turns, after which nothing more is
    // coming.
    await driver.waitFor("performance.getEntriesByType('resource').some((e) => e.name.endsWith('/scan'))");
    assert.equal(scanRequests("628100100104").length, 1);
    await driver.eval("new Promise((resolve) => requestAnimationFrame(() => requestAnimationFrame(() => setTimeout(() => resolve(true), 0))))");
    assert.deepEqual(await cartLines(), ["var_saffron_5x1"]);
  });

  test("with the search box focused a wedge scanner's code becomes search text and adds nothing", async () => {
    await driver.eval("(document.querySelector('.pos-search-input').focus(), true)");
    const before = await cartLines();
    await scannerBurst("6281000000031", { expectScan: false });
    await driver.waitFor("document.querySelector('.pos-search-input').value === '6281000000031'");
    await driver.waitFor("[...document.querySelectorAll('.pos-product-card')].map((c) => c.dataset.product).join() === 'var_water_12'");
    assert.deepEqual(await cartLines(), before);
    await click(driver, ".pos-search-bar .boot__button"); // "مسح"
    await driver.waitFor("document.querySelector('.pos-search-input').value === ''");
    await click(driver, ".pos-text-button--danger"); // "تفريغ"
    assert.deepEqual(await cartLines(), []);
  });
});

describe("shortcut keys pressed on the keyboard", () => {
  const dialogs = () => driver.eval("[...document.querySelectorAll('[data-dialog]')].map((d) => d.dataset.dialog)");
  /** Presses `key` and waits for the dialogs it leaves open. */
  const press = async (key, open) => {
    await xdotool("key", key);
    await untilEqual(dialogs, open, { what: `the dialogs open after ${key}` });
  };

  test("F9 opens the shift dialog, F1 the payment dialog over it with the total, Escape closes the top one first, F4 returns to the search box", async () => {
    await driver.waitFor("document.querySelectorAll('.pos-product-card').length === 5");
    await click(driver, '[data-product="var_dates_1kg"]');
    await driver.eval("(document.activeElement?.blur(), true)");
    await xdotool("windowfocus", "--sync", await windowId(display.display, "Quellor"));
    await press("F9", ["shift"]);
    await press("F1", ["payment", "shift"]);
    const due = await driver.eval("document.querySelector('[data-amount=\"due\"]').textContent");
    assert.equal(due, await driver.eval("document.querySelector('[data-total=\"total\"] span:last-child').textContent"));
    assert.equal(due.replace(/[^\u0660-\u0669\u066b]/g, ""), "٣٨٫٥٠");
    await press("Escape", ["shift"]);
    await press("Escape", []);
    await xdotool("key", "F4");
    await driver.waitFor("document.activeElement === document.querySelector('.pos-search-input')");
    await click(driver, ".pos-text-button--danger");
  });
});

describe("dialogs hold the keyboard", () => {
  const dialogs = () => driver.eval("[...document.querySelectorAll('[data-dialog]')].map((d) => d.dataset.dialog)");
  /** Where the focus is: the dialog holding it, else "page: " and the focused element's tag. */
  const focusedIn = () =>
    driver.eval("(() => { const a = document.activeElement; const d = a?.closest('dialog'); return d ? d.dataset.dialog : 'page: ' + a?.tagName; })()");

  test("F1 then Tab presses keep the focus inside the payment dialog; a click behind it reaches nothing; Escape gives the focus back", async () => {
    await driver.waitFor("document.querySelectorAll('.pos-product-card').length === 5");
    await click(driver, '[data-product="var_dates_1kg"]');
    const before = await cartLines();
    // A product card holds the focus, as after a click on it.
    await driver.eval(`(document.querySelector('[data-product="var_coffee_250"]').focus(), true)`);
    const mainWindow = await windowId(display.display, "Quellor");
    await xdotool("windowfocus", "--sync", mainWindow);
    await xdotool("key", "F1");
    await until(async () => (await focusedIn()) === "payment", { what: "the focus in the payment dialog" });
    // Its first focus: the amount due, where Enter neither pays nor cancels.
    assert.equal(await driver.eval("document.activeElement.className"), "pos-amount-block");
    const seen = [];
    for (let i = 0; i < 8; i += 1) {
      // Read where the focus went once the key has moved it: right after xdotool it may not
      // have reached the page yet.
      await driver.eval("(window.__beforeTab = document.activeElement, true)");
      await xdotool("key", "Tab");
      await driver.waitFor("document.activeElement !== window.__beforeTab");
      seen.push(await driver.eval("document.activeElement.textContent.trim()"));
      assert.equal(await focusedIn(), "payment", `after ${i + 1} Tab presses: ${seen}`);
    }
    // The four methods, "إلغاء" and "✕": six stops, then round again.
    assert.equal(new Set(seen).size, 6, JSON.stringify(seen));
    assert.deepEqual(seen.slice(6), seen.slice(0, 2), JSON.stringify(seen));
    await xdotool("key", "shift+Tab");
    assert.equal(await focusedIn(), "payment");
    // A real click where a product card lies behind the overlay adds nothing.
    const spot = await driver.eval(`(() => {
      const r = document.querySelector('[data-product="var_oud_50"]').getBoundingClientRect();
      return [Math.round(r.left + r.width / 2), Math.round(r.top + r.height / 2)];
    })()`);
    await xdotool("mousemove", "--window", mainWindow, String(spot[0]), String(spot[1]));
    await xdotool("click", "1");
    await sleep(300); // proves that nothing happens: the cart and the dialogs stay as they were
    assert.deepEqual(await cartLines(), before);
    assert.deepEqual(await dialogs(), ["payment"]);
    await xdotool("key", "Escape");
    await until(async () => (await dialogs()).length === 0, { what: "the payment dialog closed" });
    assert.equal(await driver.eval(`document.activeElement === document.querySelector('[data-product="var_coffee_250"]')`), true);
    await click(driver, ".pos-text-button--danger");
  });
});

describe("customer display", () => {
  const RIYAL = "ر.س";
  const riyalSigns = (text) => text.split(RIYAL).length - 1;
  const onDisplay = (expression) => driver.eval(expression, "customer_display");
  const totalsShown = () =>
    onDisplay(`["subtotal", "vat", "total"].map((name) => document.querySelector('[data-total="' + name + '"]').textContent)`);
  const cashierTotals = () =>
    driver.eval(`["subtotal", "vat", "total"].map((name) => document.querySelector('[data-total="' + name + '"] span:last-child').textContent)`);

  test("opened from the toolbar, it shows the cart's lines and three totals with one riyal sign each", async () => {
    await driver.waitFor("document.querySelectorAll('.pos-product-card').length === 5");
    for (const id of ["var_coffee_250", "var_oud_50", "var_coffee_250"]) await click(driver, `[data-product="${id}"]`);
    await driver.calls();
    await click(driver, '[data-action="customer-display"]');
    // Every store-server request reads the settings first: only this click's own call counts.
    const opened = await driver.waitForCalls((calls) => calls.some((c) => c.name === "open_customer_display"));
    assert.deepEqual(
      opened.filter((c) => c.name === "open_customer_display"),
      [{ window: "main", name: "open_customer_display", args: {} }],
    );
    await driver.waitFor("document.querySelectorAll('.customer-display__row').length === 2", { window: "customer_display" });

    const rows = await onDisplay("[...document.querySelectorAll('.customer-display__row')].map((r) => [...r.cells].map((c) => c.textContent))");
    assert.deepEqual(rows, [
      ["قهوة عربية", "2", "45.00 ر.س", "90.00 ر.س"],
      ["دهن عود", "1", "185.00 ر.س", "185.00 ر.س"],
    ]);
    const shown = await totalsShown();
    const [subtotal, vat, total] = await cashierTotals();
    assert.deepEqual(shown, [`المجموع الفرعي:${subtotal}`, `ضريبة القيمة المضافة (15%):${vat}`, `المبلغ المطلوب:${total}`]);
    for (const text of shown) assert.equal(riyalSigns(text), 1, text);
    // 275.00 in all: VAT 35.86, subtotal 239.14, each in the riyal currency format.
    assert.deepEqual(
      [subtotal, vat, total].map((t) => t.replace(/[^\u0660-\u0669\u066b]/g, "")),
      ["٢٣٩٫١٤", "٣٥٫٨٦", "٢٧٥٫٠٠"],
    );
    assert.equal(await onDisplay("document.querySelector('.customer-display__store').textContent"), "كويلوري للأعمال التجارية");
    // The display itself calls no command.
    assert.deepEqual((await driver.calls()).filter((c) => c.window === "customer_display"), []);
  });

  test("it fills its window without scrolling and stays whole down to 640 x 480", async () => {
    // Every region's box inside the window, the page itself not scrollable.
    const layout = () =>
      onDisplay(`(() => {
        const box = (selector) => document.querySelector(selector).getBoundingClientRect();
        const screen = box("main.customer-display");
        const parts = [".customer-display__header", ".customer-display__items", ".customer-display__row", ".customer-display__due-figure", ".customer-display__qr", ".customer-display__thanks"];
        return {
          window: [innerWidth, innerHeight],
          screen: [screen.left, screen.top, screen.width, screen.height],
          scrolls: document.scrollingElement.scrollHeight > innerHeight || document.scrollingElement.scrollWidth > innerWidth,
          outside: parts.filter((selector) => { const b = box(selector); return b.width === 0 || b.left < 0 || b.top < 0 || b.right > innerWidth || b.bottom > innerHeight; }),
        };
      })()`);
    const id = await windowId(display.display, "Quellor - شاشة العميل");
    try {
      for (const [width, height] of [[1024, 768], [640, 480]]) {
        await xdotool("windowsize", id, String(width), String(height));
        // The layout at the new size comes a frame after the window has it.
        await untilEqual(layout, { window: [width, height], screen: [0, 0, width, height], scrolls: false, outside: [] }, { what: `the layout at ${width} x ${height}` });
      }
    } finally {
      await xdotool("windowsize", id, "1024", "768");
    }
  });

  test("a second press shows the same page without reloading it", async () => {
    await onDisplay("(window.__sameDocument = 'kept', true)");
    await click(driver, '[data-action="customer-display"]');
    await driver.waitForCalls((calls) => calls.some((c) => c.name === "open_customer_display"));
    // Fixed wait: room for a reload that must not come.
    await sleep(300);
    assert.equal(await onDisplay("window.__sameDocument"), "kept");
    assert.deepEqual((await driver.windows()).sort(), ["customer_display", "main"]);
    assert.equal(await onDisplay("document.querySelectorAll('.customer-display__row').length"), 2);
  });

  test("emptying the cart brings the greeting back", async () => {
    await click(driver, ".pos-text-button--danger");
    await driver.waitFor("!!document.querySelector('.customer-display__greeting')", { window: "customer_display" });
    assert.equal(await onDisplay("document.querySelector('.customer-display__greeting-title').textContent"), "مرحباً بكم في متجرنا");
    const shown = await totalsShown();
    for (const text of shown) assert.equal(riyalSigns(text), 1, text);
  });
});

describe("shift and paper", () => {
  const SALES = "/api/v1/pos/registers/reg_south_1/sales";
  const dialogs = () => driver.eval("[...document.querySelectorAll('[data-dialog]')].map((d) => d.dataset.dialog)");
  const banner = () => driver.eval("document.querySelector('[role=status]')?.textContent ?? null");
  /** The bytes of the next print_raw call, once it came. */
  const nextPrint = async () => {
    const calls = await driver.waitForCalls((all) => all.some((c) => c.name === "print_raw"));
    return { bytes: Buffer.from(calls.find((c) => c.name === "print_raw").args.data), calls };
  };
  /** Records every key the page sees, with whether a checkout was running at that moment. */
  const recordKeys = () =>
    driver.eval(`(() => {
      window.__keys = [];
      if (!window.__recording) {
        window.__recording = true;
        addEventListener("keydown", (e) => window.__keys.push([e.key, document.querySelector(".pos-pay-methods")?.getAttribute("aria-busy") ?? null]), true);
      }
      return true;
    })()`);

  test("F9 while a checkout runs opens nothing; the working session's Z-report counts that sale alone, with ASCII times", async () => {
    await driver.waitFor("document.querySelectorAll('.pos-product-card').length === 5");
    await click(driver, '[data-product="var_oud_50"]');
    await driver.calls();
    // The server holds the sale's reply longer than a checkout waits for it: the checkout
    // runs its whole wait, then ends with the local receipt (the outbox gets the reply later).
    store.fail({ path: SALES, method: "POST", delayMs: 8000, times: 1 });
    await recordKeys();
    await xdotool("windowfocus", "--sync", await windowId(display.display, "Quellor"));
    await xdotool("key", "F1");
    await until(async () => (await dialogs()).join() === "payment", { what: "the payment dialog" });
    await xdotool("key", "1");
    await until(() => store.requests().some((r) => r.method === "POST" && r.path === SALES), { what: "the sale at the server" });
    await xdotool("key", "F9");
    const f9 = await until(async () => (await driver.eval("window.__keys")).find(([key]) => key === "F9"), { what: "F9 in the page" });
    assert.deepEqual(f9, ["F9", "true"], "F9 came while the checkout ran");
    assert.deepEqual(await dialogs(), ["payment"]);
    await until(async () => (await dialogs()).length === 0, { what: "the end of the checkout", timeoutMs: 30000 });
    assert.match(await banner(), /^تم إتمام البيع محلياً \(/);
    const receipt = (await nextPrint()).bytes.toString("utf8");
    assert.match(receipt, /\nTotal: 185\.00 SAR\n/);

    // Closing the shift afterwards: the sale is in its Z-report, and nothing else is.
    await xdotool("key", "F9");
    await until(async () => (await dialogs()).join() === "shift", { what: "the shift dialog" });
    // The counted-cash field has the focus: typed on the keyboard.
    await xdotool("type", "--delay", "30", "185.00");
    await driver.waitFor("document.querySelector('#counted-cash').value === '185.00'");
    await click(driver, '[data-action="close-shift"]');
    const { bytes } = await nextPrint();
    const report = bytes.toString("utf8").split("\n");
    assert.equal(report[1], "Shift: #42 | Cashier: ليلى الحربي");
    assert.match(report[2], /^Opened: [0-2][0-9]:[0-5][0-9]$/);
    assert.match(report[3], /^Closed: [0-2][0-9]:[0-5][0-9]$/);
    assert.deepEqual(report.slice(5, 11), [
      "Opening Float: 0.00 SAR",
      "Cash Sales: 185.00 SAR",
      "Card Sales: 0.00 SAR",
      "Total Sales: 185.00 SAR",
      "Expected Cash: 185.00 SAR",
      "Counted Cash: 185.00 SAR",
    ]);
    // No Arabic-Indic digit anywhere on the paper.
    assert.doesNotMatch(bytes.toString("utf8"), /[\u0660-\u0669\u06f0-\u06f9]/);
    await driver.waitFor("document.querySelector('[data-action=\"shift\"]').textContent === 'فتح وردية جديدة [F9]'");
  });

  test("a receipt number holding printer commands prints without them", async () => {
    // A new shift first: F9, the float field has the focus.
    await xdotool("key", "F9");
    await until(async () => (await dialogs()).join() === "shift", { what: "the opening dialog" });
    await click(driver, '[data-action="open-shift"]');
    await until(async () => (await dialogs()).length === 0, { what: "the shift opened" });
    await click(driver, '[data-product="var_coffee_250"]');
    await driver.calls();
    // ESC p (drawer kick), GS V (cut) and ESC @ (reset) inside the server's receipt number.
    store.fail({
      path: SALES,
      method: "POST",
      afterHandling: true,
      status: 201,
      body: { order_id: "ord-x", receipt_number: "R-9\u001bp\u0000\u0019\u00fa\u001dV\u0000\u001b@", grand_total: "45.00" },
      times: 1,
    });
    await xdotool("key", "F1");
    await until(async () => (await dialogs()).join() === "payment", { what: "the payment dialog" });
    await xdotool("key", "2");
    const { bytes, calls } = await nextPrint();
    const text = bytes.toString("utf8");
    assert.match(text, /\nReceipt: R-9p\u00faV@\n/);
    // The stream's own sequences alone: ESC @ and ESC a 1 at the start, GS V 0 at the end.
    assert.deepEqual([...bytes].map((b, i) => [b, i]).filter(([b]) => b === 0x1b || b === 0x1d).map(([, i]) => i), [0, 2, bytes.length - 3]);
    assert.equal(calls.some((c) => c.name === "open_cash_drawer"), false);
  });
});
