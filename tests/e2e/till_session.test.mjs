// The signed-in session's till in the real workstation against the store-server fixture: a
// sale made while the working session is still on its way, the shift's fields typed with real
// keys (Arabic-Indic digits, Enter), a visit to another tab that keeps the cart, the held carts
// and the shift, and a close that the server refuses.
//
//   node --test --test-concurrency=1 tests/e2e/till_session.test.mjs

import assert from "node:assert/strict";
import { after, before, describe, test } from "node:test";
import { Driver, click, enterServerAddress, submitSignIn, tearDown, until, untilEqual, windowId, x11 } from "./harness.mjs";
import { typeArabicDigits } from "./arabic-keys.mjs";
import { CART_LINES, startStoreRig } from "./pos-support.mjs";

const REGISTER = "/api/v1/pos/registers/reg_south_1";

let display;
let store;
let home;
let driver;

before(async () => {
  ({ display, store, home } = await startStoreRig());
});

after(() => tearDown({ driver, display, store, home }));

const xdotool = (...args) => x11(display.display, "xdotool", args);
const cartLines = () => driver.eval(CART_LINES);
const dialogs = () => driver.eval("[...document.querySelectorAll('[data-dialog]')].map((d) => d.dataset.dialog)");
const banner = () => driver.eval("document.querySelector('[role=status]')?.textContent ?? null");
const badge = () => driver.eval("document.querySelector('.workstation__badge--shift')?.textContent ?? null");
const heldButton = () => driver.eval("document.querySelector('[data-action=\"held\"]')?.textContent ?? null");
/** The Arabic-Indic digits of an amount as the screen writes it, "١٨٥٫٠٠" for 185.00 riyals. */
const shown = (name) => driver.eval(`document.querySelector('[data-summary="${name}"] span')?.textContent.replace(/[^\\u0660-\\u0669\\u066b]/g, "") ?? null`);
const ARABIC = (ascii) => ascii.replace(/[0-9]/g, (d) => String.fromCharCode(0x0660 + Number(d))).replace(".", "\u066b");
const focusMain = async () => xdotool("windowfocus", "--sync", await windowId(display.display, "Quellor"));
/** Presses `key` on the keyboard and waits for the dialogs it leaves open. */
const press = async (key, open) => {
  await xdotool("key", key);
  await untilEqual(dialogs, open, { what: `the dialogs open after ${key}` });
};
const isZReport = (call) => call.name === "print_raw" && Buffer.from(call.args.data).includes("Z-REPORT");
/** The lines of the next Z-report handed to the printer. */
async function nextZReport() {
  const calls = await driver.waitForCalls((all) => all.some(isZReport), { what: "the Z-report printed" });
  const lines = Buffer.from(calls.findLast(isZReport).args.data).toString("utf8").split("\n");
  // Nothing Arabic on the paper but the cashier's name: no digits, no morning or evening mark.
  for (const line of lines.filter((l) => !l.startsWith("Shift: #"))) assert.doesNotMatch(line, /[\u0600-\u06ff]/, line);
  return lines;
}
/** The store server's record of the shift closes it was sent (preflights left out). */
const closes = () => store.requests().filter((r) => r.method === "POST" && /\/pos\/sessions\/[^/]+\/close$/.test(r.path));
/** Sells the products of `ids` in one cart, paid with the method of key `method`; waits for the server's record of it. */
async function sell(ids, method) {
  const recorded = store.sales().length;
  for (const id of ids) await click(driver, `[data-product="${id}"]`);
  await until(async () => (await cartLines()).length === new Set(ids).size, { what: "the cart filled" });
  await focusMain();
  await press("F1", ["payment"]);
  await press(method, []);
  await until(() => store.sales().length === recorded + 1, { what: "the sale at the server" });
  await until(async () => /^تمت معالجة الفاتورة /.test((await banner()) ?? "") && (await cartLines()).length === 0, { what: "the server's receipt" });
}
/** Cents of the sales the server recorded after the first `from`. */
const serverSalesCents = (from) =>
  store
    .sales()
    .slice(from)
    .reduce((sum, sale) => sum + Math.round(Number(sale.grand_total) * 100), 0);
const printed = (cents) => `${Math.floor(cents / 100)}.${String(cents % 100).padStart(2, "0")}`;

describe("a working session that comes late", () => {
  test("a sale made before it counts in the closing dialog and on the Z-report; Enter in the counted cash closes", async () => {
    // The register's day is open at the server already, with a float of 150.00.
    const login = await fetch(`${store.url}/api/v1/auth/login`, {
      method: "POST",
      headers: { "Content-Type": "application/json", "X-Tenant-Subdomain": "south" },
      body: JSON.stringify({ email: "layla@quellor.test", password: "quellor-demo" }),
    });
    const { access_token: token } = await login.json();
    const opened = await fetch(`${store.url}${REGISTER}/open-day`, {
      method: "POST",
      headers: { "Content-Type": "application/json", Authorization: `Bearer ${token}`, "X-Tenant-Id": "t_south" },
      body: JSON.stringify({ opening_float: "150.00" }),
    });
    assert.equal(opened.status, 200);
    // The working session's reply is held until the sale is made.
    store.fail({ path: `${REGISTER}/working-session`, method: "POST", hold: "working-session" });

    driver = await Driver.start({ display: display.display, home: home.home });
    await driver.waitFor("document.getElementById('server-url-input')");
    await enterServerAddress(driver, store.url);
    await submitSignIn(driver, { subdomain: "south" });
    await until(() => store.requests().some((r) => r.path === `${REGISTER}/working-session`), { what: "the working session asked for" });
    await driver.waitFor("document.querySelector('[data-product=\"var_oud_50\"]')");
    assert.equal(await badge(), "الوردية: #42 مفتوحة");

    await sell(["var_oud_50"], "1");
    store.release("working-session");
    await press("F9", ["shift"]);
    // The server's float comes in with the working session; the sale stays counted.
    await untilEqual(() => driver.eval("document.querySelector('[data-summary=\"float\"] span').textContent"), "150.00 ر.س", {
      what: "the working session's float in the dialog",
    });
    assert.equal(await shown("cash"), ARABIC("185.00"));
    assert.equal(await shown("card"), ARABIC("0.00"));

    // The counted-cash field has the focus: typed, and Enter closes the shift.
    await xdotool("type", "--delay", "30", "335.00");
    await driver.waitFor("document.querySelector('#counted-cash').value === '335.00'");
    await xdotool("key", "Return");
    const report = await nextZReport();
    assert.match(report[2], /^Opened: [0-2][0-9]:[0-5][0-9]$/);
    assert.match(report[3], /^Closed: [0-2][0-9]:[0-5][0-9]$/);
    assert.deepEqual(report.slice(5, 11), [
      "Opening Float: 150.00 SAR",
      "Cash Sales: 185.00 SAR",
      "Card Sales: 0.00 SAR",
      `Total Sales: ${printed(serverSalesCents(0))} SAR`,
      "Expected Cash: 335.00 SAR",
      "Counted Cash: 335.00 SAR",
    ]);
    assert.deepEqual(closes().map((r) => r.json), [{ counted_cash: "335.00" }]);
    await until(async () => (await badge()) === "الوردية: #42 مغلقة", { what: "the badge of the closed shift" });
    assert.equal(await banner(), "تم إقفال الوردية #42 بنجاح وطباعة تقرير الـ Z-Report");
  });
});

describe("a visit to another tab", () => {
  test("an opening float typed in Arabic-Indic digits opens shift 43 with Enter", async () => {
    await press("F9", ["shift"]);
    // The float field has the focus, holding its last text.
    await xdotool("key", "ctrl+a");
    await typeArabicDigits(driver, display.display, "#opening-float", "٣٠٠");
    await xdotool("key", "Return");
    await untilEqual(dialogs, [], { what: "the shift dialog closed" });
    // The first opening was the test's own, over HTTP.
    const [opening] = store.requests().filter((r) => r.method === "POST" && r.path === `${REGISTER}/open-day`).slice(1);
    assert.deepEqual(opening.json, { opening_float: "300.00" });
    assert.equal(await badge(), "الوردية: #43 مفتوحة");
  });

  test("sell, open inventory, come back: the cart, the held carts and the shift's totals are unchanged; the Z-report equals the server's sales", async () => {
    const salesBefore = store.sales().length;
    await sell(["var_oud_50", "var_saffron_5"], "1"); // 214.95 in cash
    await sell(["var_coffee_250", "var_dates_1kg", "var_dates_1kg"], "2"); // 122.00 by card
    await click(driver, '[data-product="var_water_12"]');
    // F2 holds a cart with lines and opens the held carts on an empty one.
    await untilEqual(cartLines, ["var_water_12x1"], { what: "the cart to hold" });
    await focusMain();
    await xdotool("key", "F2");
    await until(async () => (await heldButton()) === "📋 المعلقة (1) [F2]", { what: "the cart held" });
    await click(driver, '[data-product="var_coffee_250"]');
    await click(driver, '[data-product="var_coffee_250"]');
    await untilEqual(cartLines, ["var_coffee_250x2"], { what: "the cart" });

    await click(driver, '[data-tab="inventory"]');
    await driver.waitFor("document.querySelector('[data-view=\"inventory\"]') && !document.querySelector('[data-view=\"cashier\"]')");
    assert.equal(await badge(), "الوردية: #43 مفتوحة");
    await click(driver, '[data-tab="cashier"]');
    await driver.waitFor("document.querySelector('[data-view=\"cashier\"]')");

    assert.deepEqual(await cartLines(), ["var_coffee_250x2"]);
    assert.equal(await heldButton(), "📋 المعلقة (1) [F2]");
    assert.equal(await driver.eval("document.querySelector('[data-action=\"shift\"]').textContent"), "الوردية #43 [F9]");
    await focusMain();
    await driver.eval("(document.activeElement?.blur(), true)");
    await press("F9", ["shift"]);
    assert.deepEqual([await shown("cash"), await shown("card")], [ARABIC("214.95"), ARABIC("122.00")]);
    assert.equal(await driver.eval("document.querySelector('[data-summary=\"float\"] span').textContent"), "300.00 ر.س");

    // Counted in Arabic-Indic digits: the server and the paper get ASCII ones.
    await typeArabicDigits(driver, display.display, "#counted-cash", "٢٦٤٣");
    await xdotool("key", "Return");
    const report = await nextZReport();
    assert.deepEqual(report.slice(5, 11), [
      "Opening Float: 300.00 SAR",
      "Cash Sales: 214.95 SAR",
      "Card Sales: 122.00 SAR",
      `Total Sales: ${printed(serverSalesCents(salesBefore))} SAR`,
      "Expected Cash: 514.95 SAR",
      "Counted Cash: 2643 SAR",
    ]);
    assert.equal(serverSalesCents(salesBefore), 33695);
    assert.deepEqual(closes().at(-1).json, { counted_cash: "2643" });
    await until(async () => (await badge()) === "الوردية: #43 مغلقة", { what: "the badge of the closed shift" });
    // The cart and the held cart outlive the shift too.
    assert.deepEqual(await cartLines(), ["var_coffee_250x2"]);
  });
});

describe("a close the server refuses", () => {
  test("the shift closes locally and prints, and the banner says the server refused it, with its code", async () => {
    await focusMain();
    await press("F9", ["shift"]);
    await xdotool("key", "Return");
    await until(async () => (await badge()) === "الوردية: #44 مفتوحة", { what: "shift 44 opened" });
    const refused = { error: { code: "session_locked", message: "the register is being audited", retryable: false } };
    store.fail({ path: "/api/v1/pos/sessions/", prefix: true, method: "POST", status: 422, body: refused, times: 1 });
    await press("F9", ["shift"]);
    await xdotool("type", "--delay", "30", "0");
    await xdotool("key", "Return");
    const report = await nextZReport();
    assert.match(report[1], /^Shift: #44 \| /);
    await until(async () => (await badge()) === "الوردية: #44 مغلقة", { what: "the shift closed locally" });
    assert.equal(
      await banner(),
      "رفض السيرفر إقفال الوردية #44 — الرمز: 422 session_locked. أُقفلت الوردية محلياً وطُبع تقرير الـ Z-Report",
    );
    // Drawn red, as a refused sale is.
    assert.equal(await driver.eval("getComputedStyle(document.querySelector('[role=status]')).backgroundColor"), "rgb(254, 226, 226)");
  });
});

describe("the returns dialog", () => {
  test("on a till signed in to a store a scanned receipt finds no invoice: the dialog only says that returns are not recorded here", async () => {
    await focusMain();
    await press("F3", ["returns"]);
    await driver.waitFor("document.querySelector('[data-returns=\"not-recorded\"]')");
    assert.equal(await driver.eval("document.querySelector('#return-receipt')"), null);
    // A scanner's burst: digits and Enter, fast.
    await xdotool("key", "--delay", "12", "2", "0", "2", "6", "4", "2", "0", "1", "Return");
    await driver.waitFor("!!document.querySelector('[data-dialog=\"returns\"]')");
    assert.equal(await driver.eval("!!document.querySelector('[data-invoice], [data-action=\"refund\"]')"), false);
    await press("Escape", []);
  });
});
