// The cashier's place held against a slow or hung store server, in the real workstation with
// real X keys: a scan whose server hangs reaches the cart from the store's kept catalogue and
// never the next customer's cart; the payment dialog stays while its sale is being sent;
// returns on a till signed in to a store; and the sign-in-again form, which keeps Tab, Shift+Tab
// and a scanner's burst to itself and lets the cashier sign out through the sign-out question.
//
//   node --test --test-concurrency=1 tests/e2e/till_holds.test.mjs

import assert from "node:assert/strict";
import { after, before, test } from "node:test";
import { click, setField, tearDown, until, untilEqual, windowId, x11 } from "./harness.mjs";
import { CART_LINES, signInHome, startCashier, startStoreRig, typeScannerBurst } from "./pos-support.mjs";

const SALES = "/api/v1/pos/registers/reg_south_1/sales";
const SIGN_IN = 'dialog[data-dialog="sign-in-again"]';
const COFFEE = "6281000000017";
const DATES = "6281000000024";
const SAFFRON = "6281000000055";

let display;
let store;
let home;
let driver;

before(async () => {
  ({ display, store, home } = await startStoreRig());
  await signInHome(store, home.home);
  driver = await startCashier({ display: display.display, home: home.home, store });
  await driver.waitFor("document.querySelector('[data-product=\"var_oud_50\"]')");
});

after(async () => {
  store?.answerScans();
  await tearDown({ driver, display, store, home });
});

const xdotool = async (...args) => {
  await x11(display.display, "xdotool", ["windowfocus", "--sync", await windowId(display.display, "Quellor")]);
  return x11(display.display, "xdotool", args);
};
const cartLines = () => driver.eval(CART_LINES);
const banner = () => driver.eval("document.querySelector('[role=status]')?.textContent ?? null");
const dialogs = () => driver.eval("[...document.querySelectorAll('[data-dialog]')].map((d) => d.dataset.dialog)");
const scanRequests = (code) => store.requests().filter((r) => r.method === "POST" && /\/pos\/sessions\/[^/]+\/scan$/.test(r.path) && r.json?.value === code);
/** A scanner's burst with nothing focused, typed again (by the helper's rule) until the bridge made one scan of it. */
async function scanOutsideFields(code) {
  for (let attempt = 0; attempt < 3; attempt += 1) {
    await driver.eval("(document.activeElement?.blur(), true)");
    if ((await typeScannerBurst(driver, display.display, code)) === 1) return;
  }
  assert.fail(`the scanner's keys of ${code} never arrived as one burst`);
}
const emptyCart = async () => {
  if ((await cartLines()).length > 0) await click(driver, ".pos-text-button--danger");
  await untilEqual(cartLines, [], { what: "an empty cart" });
};

test("a hung scan reaches the cart from the kept catalogue, shows while it waits, and its answer never reaches the next cart", async () => {
  await emptyCart();
  store.hangScans();
  // The page notes when each scan showed as looked up and when its line reached the cart.
  await driver.eval(`(() => {
    window.__lookingUp = [];
    new MutationObserver(() => {
      for (const line of document.querySelectorAll("[data-scan-code]")) if (!__lookingUp.includes(line.dataset.scanCode)) __lookingUp.push(line.dataset.scanCode);
    }).observe(document.body, { subtree: true, childList: true });
    return true;
  })()`);

  const startedAt = Date.now();
  await scanOutsideFields(COFFEE);
  await until(async () => (await cartLines()).includes("var_coffee_250x1"), { what: "the hung scan's product from the kept catalogue" });
  console.log(`# hung scan to cart: ${Date.now() - startedAt} ms (the scan waits for the server at most 1.5 s)`);
  assert.deepEqual(await driver.eval("window.__lookingUp"), [COFFEE], "the scan showed that it was being looked up");
  assert.equal(scanRequests(COFFEE).length, 1, "the server was asked");

  // The server is late for scans now: the next scan takes the kept catalogue first, and no
  // second question piles up behind the one still hanging.
  await scanOutsideFields(DATES);
  await until(async () => (await cartLines()).includes("var_dates_1kgx1"), { what: "the next scan from the kept catalogue" });
  assert.equal(scanRequests(DATES).length, 0);

  // A scan made for this cart whose answer comes after the cart was held: still hung, it falls
  // back after its wait (its code is one the kept catalogue lacks, so it asks the server) ...
  const held = await cartLines();
  store.answerScans();
  await until(() => driver.eval("!document.querySelector('[data-scan-code]')"), { what: "no scan left looking up" });
  store.hangScans();
  await driver.eval("(window.__lookingUp = [], true)");
  // ... so here the late mode has ended (the hung question was answered): the next scan asks the server first.
  await scanOutsideFields(SAFFRON);
  await until(() => driver.eval(`window.__lookingUp.includes(${JSON.stringify(SAFFRON)})`), { what: "the scan shown as looked up" });
  // The cashier holds the cart while the scan waits.
  await click(driver, '.pos-cart__header .pos-text-button:not(.pos-text-button--danger)');
  assert.equal(scanRequests(SAFFRON).length, 1, "the scan asked the server first");
  await untilEqual(cartLines, [], { what: "the held cart gone from the screen" });
  // The scan's answer (the kept catalogue's, after the wait) is not put in the new cart; the banner names the code.
  await until(async () => (await banner())?.includes(SAFFRON), { what: "the banner naming the dropped code" });
  assert.match(await banner(), /^لم يُضف الصنف ذو الرمز 6281000000055/);
  assert.deepEqual(await cartLines(), []);
  // The server's own late answer reaches nothing either.
  await driver.eval("(performance.clearResourceTimings(), true)");
  store.answerScans();
  await driver.waitFor("performance.getEntriesByType('resource').some((e) => e.name.endsWith('/scan'))");
  await driver.eval("new Promise((resolve) => requestAnimationFrame(() => requestAnimationFrame(() => setTimeout(() => resolve(true), 0))))");
  assert.deepEqual(await cartLines(), []);
  // The held cart is the one the cashier had, without the dropped item.
  await click(driver, '[data-action="held"]');
  await driver.waitFor("document.querySelector('[data-dialog=\"heldCarts\"]')");
  await driver.eval("([...document.querySelectorAll('[data-dialog=\"heldCarts\"] button')].find((b) => b.textContent === 'استرجاع للسلة').click(), true)");
  await untilEqual(cartLines, held, { what: "the held cart back" });
  await emptyCart();
});

test("while the sale is being sent the payment dialog says so, and Escape and ✕ leave it open", async () => {
  await emptyCart();
  store.fail({ path: SALES, method: "POST", hold: "first-send", times: 1 });
  await click(driver, '[data-product="var_oud_50"]');
  await untilEqual(cartLines, ["var_oud_50x1"], { what: "the cart" });
  await driver.eval("(document.activeElement?.blur(), true)");
  await xdotool("key", "F1");
  await untilEqual(dialogs, ["payment"], { what: "the payment dialog" });
  await xdotool("key", "1");
  await driver.waitFor("document.querySelector('[data-payment=\"sending\"]')");
  assert.match(await driver.eval("document.querySelector('[data-payment=\"sending\"]').textContent"), /جارٍ إرسال البيع إلى السيرفر/);
  // Escape, as the page gets it, and "✕": the dialog and its notice stay while the sale is on its way.
  await driver.eval("(window.__escapes = 0, window.__escapeWatch ??= addEventListener('keydown', (e) => { if (e.key === 'Escape') __escapes += 1; }, true), true)");
  await xdotool("key", "Escape");
  await until(() => driver.eval("window.__escapes === 1"), { what: "the Escape in the page" });
  assert.equal(await driver.eval("document.querySelector('[data-dialog=\"payment\"] .modal-close').disabled"), true);
  await click(driver, '[data-dialog="payment"] .modal-close');
  assert.deepEqual(await dialogs(), ["payment"]);
  assert.equal(await driver.eval("!!document.querySelector('[data-payment=\"sending\"]')"), true);
  assert.equal(await driver.eval("document.querySelector('[data-dialog=\"payment\"]').open"), true);
  // The send goes on: the dialog closes with the checkout's end.
  store.release("first-send");
  await untilEqual(dialogs, [], { what: "the dialog closed by the checkout's end" });
  await untilEqual(cartLines, [], { what: "the paid cart emptied" });
});

test("returns on a till signed in to a store: the dialog says it records none, with no invoice, no refund and no drawer", async () => {
  await driver.eval("(document.activeElement?.blur(), true)");
  store.clearRequests();
  await xdotool("key", "F3");
  await untilEqual(dialogs, ["returns"], { what: "the returns dialog" });
  const body = await driver.eval(`(() => {
    const dialog = document.querySelector('[data-dialog="returns"]');
    return {
      notice: dialog.querySelector('[data-returns="not-recorded"]')?.textContent ?? null,
      fields: dialog.querySelectorAll('input').length,
      invoice: !!dialog.querySelector('[data-invoice]'),
      refund: !!dialog.querySelector('[data-action="refund"]'),
      buttons: [...dialog.querySelectorAll('button')].map((b) => b.textContent),
    };
  })()`);
  assert.match(body.notice, /^هذه المحطة لا تسجّل المرتجعات/);
  assert.deepEqual({ ...body, notice: undefined }, { notice: undefined, fields: 0, invoice: false, refund: false, buttons: ["✕", "إلغاء"] });
  await xdotool("key", "Escape");
  await untilEqual(dialogs, [], { what: "the returns dialog closed" });
  assert.doesNotMatch((await banner()) ?? "", /إرجاع الصنف/);
  assert.deepEqual(
    store.requests().filter((r) => r.method !== "GET" && !/\/scan$/.test(r.path)),
    [],
    "nothing posted to the store server",
  );
});

test("the sign-in-again form keeps Tab, Shift+Tab and a scanner's burst to itself, and signs out through the sign-out question naming the open cart", async () => {
  await emptyCart();
  for (const product of ["var_oud_50", "var_dates_1kg", "var_coffee_250"]) await click(driver, `[data-product="${product}"]`);
  await untilEqual(cartLines, ["var_oud_50x1", "var_dates_1kgx1", "var_coffee_250x1"], { what: "a three-line cart" });
  const cart = await cartLines();
  // Counts the scan bridge's scans before anything else hears them.
  await driver.eval("(window.__scanCount = 0, window.__scanWatch ??= addEventListener('quellor:scan', () => { __scanCount += 1; }, true), true)");

  store.expireSignIns();
  await setField(driver, ".pos-search-bar input", "oud");
  await driver.waitFor(`document.querySelector(${JSON.stringify(SIGN_IN)})?.open === true`);
  await driver.waitFor("document.activeElement?.id === 'email'");

  // Tab and a real Shift+Tab ("Unidentified" under X) walk the form's controls and never leave it.
  const focused = () => driver.eval(`(() => { const a = document.activeElement; return a?.closest(${JSON.stringify(SIGN_IN)}) ? (a.id || a.dataset.action || a.type || a.tagName) : 'outside: ' + a?.tagName; })()`);
  const walk = async (key, count) => {
    const seen = [];
    for (let step = 0; step < count; step += 1) {
      const before = await focused();
      await xdotool("key", key);
      await until(async () => (await focused()) !== before, { what: `the focus to move on ${key} from ${before}` });
      seen.push(await focused());
    }
    return seen;
  };
  const forward = await walk("Tab", 4);
  const backward = await walk("shift+Tab", 4);
  for (const stop of [...forward, ...backward]) assert.doesNotMatch(stop, /^outside/, JSON.stringify({ forward, backward }));
  assert.deepEqual(forward, ["password", "submit", "sign-out", "email"]);
  assert.deepEqual(backward, ["sign-out", "submit", "password", "email"]);

  // A scanner's burst in the e-mail field lands there as no text, submits nothing and adds nothing behind the form.
  await driver.waitFor("document.activeElement?.id === 'email'");
  await xdotool("type", "--delay", "60", "sa");
  await driver.waitFor("document.getElementById('email').value === 'sa'");
  store.clearRequests();
  await driver.eval("(window.__enters = 0, addEventListener('keydown', (e) => { if (e.key === 'Enter') __enters += 1; }, true), true)");
  // (The sign-in form's own guard also listens on the window, first: the count of Enters is the page's, whatever it does with them.)
  await x11(display.display, "xdotool", ["key", "--delay", "0", ...COFFEE.split(""), "Return"]);
  await until(() => driver.eval("window.__enters === 1"), { what: "the burst's Enter in the page" });
  await driver.eval("new Promise((resolve) => requestAnimationFrame(() => requestAnimationFrame(() => setTimeout(() => resolve(true), 0))))");
  assert.equal(await driver.eval("document.getElementById('email').value"), "sa");
  assert.deepEqual(store.requests().filter((r) => /auth\/login|\/scan$/.test(r.path)), []);
  assert.deepEqual(await cartLines(), cart);

  // With the focus on one of the form's buttons the scan bridge reads the burst as a scan: nothing reaches the cart behind.
  // A burst a loaded machine stretched past the bridge's pace is typed again.
  for (let attempt = 0; attempt < 3 && (await driver.eval("window.__scanCount")) === 0; attempt += 1) {
    await driver.eval("(document.querySelector('[data-action=\"sign-out\"]').focus(), window.__enters = 0, true)");
    await x11(display.display, "xdotool", ["key", "--delay", "0", ...COFFEE.split(""), "Return"]);
    await until(() => driver.eval("window.__enters === 1"), { what: "the burst's Enter in the page" });
  }
  assert.equal(await driver.eval("window.__scanCount"), 1, "the bridge read the burst as a scan");
  await driver.eval("new Promise((resolve) => requestAnimationFrame(() => requestAnimationFrame(() => setTimeout(() => resolve(true), 0))))");
  assert.deepEqual(store.requests().filter((r) => /\/scan$/.test(r.path)), []);
  assert.deepEqual(await cartLines(), cart);
  assert.deepEqual(await dialogs(), ["sign-in-again"], "the burst's Enter pressed no button");

  // Sign-out from the form asks first, naming the open cart; "إلغاء" goes back to the form.
  await xdotool("key", "Return");
  await driver.waitFor("document.querySelector('[data-dialog=\"leave\"]')?.open === true");
  const lines = await driver.eval("[...document.querySelectorAll('[data-leave-line]')].map((l) => l.textContent)");
  assert.ok(lines.includes("تحذير: السلة المفتوحة فيها 3 من الأصناف لم تُدفع — تُحذف عند تسجيل الخروج"), JSON.stringify(lines));
  await xdotool("key", "Escape");
  await driver.waitFor("!document.querySelector('[data-dialog=\"leave\"]')");
  assert.equal(await driver.eval(`document.querySelector(${JSON.stringify(SIGN_IN)})?.open`), true);
  await click(driver, '[data-action="sign-out"]');
  await driver.waitFor("document.querySelector('[data-dialog=\"leave\"]')?.open === true");
  await click(driver, '[data-leave="leave"]');
  await driver.waitFor("!document.querySelector('.workstation') && !!document.getElementById('email')");
});
