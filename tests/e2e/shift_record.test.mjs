// The till's shift in the real workstation against the store-server fixture: a sign-out at
// lunch and a restart that bring the same working session's shift back with its totals and
// Z-report figures, shift numbers that follow on across restarts, opening floats typed with
// real keys (Arabic-Indic digits replace the float shown; texts that are no amount are refused
// and nothing is posted), and an opening the server refuses, said in red and asked again.
//
//   node --test --test-concurrency=1 tests/e2e/shift_record.test.mjs

import assert from "node:assert/strict";
import { after, before, describe, test } from "node:test";
import { Driver, click, enterServerAddress, setField, submitSignIn, tearDown, until, untilEqual, windowId, x11 } from "./harness.mjs";
import { typeArabicDigits } from "./arabic-keys.mjs";
import { CART_LINES, startStoreRig } from "./pos-support.mjs";

const REGISTER = "/api/v1/pos/registers/reg_south_1";
const REFUSED_TEXT = "أدخل مبلغاً صحيحاً: صفر أو أكثر، بخانتين عشريتين على الأكثر";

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
const bannerColour = () => driver.eval("getComputedStyle(document.querySelector('[role=status]')).backgroundColor");
const shiftButton = () => driver.eval("document.querySelector('[data-action=\"shift\"]')?.textContent ?? null");
const summary = (name) => driver.eval(`document.querySelector('[data-summary="${name}"] span')?.textContent ?? null`);
/** The Arabic-Indic digits of an amount as the screen writes it. */
const shownDigits = (name) => driver.eval(`document.querySelector('[data-summary="${name}"] span')?.textContent.replace(/[^\\u0660-\\u0669\\u066b]/g, "") ?? null`);
const ARABIC = (ascii) => ascii.replace(/[0-9]/g, (d) => String.fromCharCode(0x0660 + Number(d))).replace(".", "\u066b");
const focusMain = async () => xdotool("windowfocus", "--sync", await windowId(display.display, "Quellor"));
const requestsTo = (suffix) => store.requests().filter((r) => r.method === "POST" && r.path === `${REGISTER}${suffix}`);
const closes = () => store.requests().filter((r) => r.method === "POST" && /\/pos\/sessions\/[^/]+\/close$/.test(r.path));
/** Presses `key` on the keyboard and waits for the dialogs it leaves open. */
const press = async (key, open) => {
  await xdotool("key", key);
  await untilEqual(dialogs, open, { what: `the dialogs open after ${key}` });
};
const isZReport = (call) => call.name === "print_raw" && Buffer.from(call.args.data).includes("Z-REPORT");
/** The lines of the Z-report printed after the first `seen` of this workstation. */
async function zReportAfter(seen) {
  const calls = await driver.waitForCalls((all) => all.filter(isZReport).length > seen, { what: "the Z-report printed" });
  return Buffer.from(calls.filter(isZReport)[seen].args.data).toString("utf8").split("\n");
}
const zReportsPrinted = async () => (await driver.calls()).filter(isZReport).length;

/** Sells the products of `ids` in one cart, in cash; waits for the server's record of it. */
async function sellCash(ids) {
  const recorded = store.sales().length;
  for (const id of ids) await click(driver, `[data-product="${id}"]`);
  await until(async () => (await cartLines()).length === new Set(ids).size, { what: "the cart filled" });
  await focusMain();
  await press("F1", ["payment"]);
  await press("1", []);
  await until(() => store.sales().length === recorded + 1, { what: "the sale at the server" });
  await until(async () => /^تمت معالجة الفاتورة /.test((await banner()) ?? "") && (await cartLines()).length === 0, { what: "the server's receipt" });
}

/** The workstation on the cashier screen with its catalogue, after `workingSessionCalls` working-session calls in all. */
async function cashierReady(workingSessionCalls) {
  await driver.waitFor("document.querySelector('[data-product=\"var_water_12\"]')");
  await until(() => requestsTo("/working-session").length >= workingSessionCalls, { what: "the working session asked for" });
}

/** Ends the workstation and starts it again on the same home: the same disk, a new page. */
async function restart(workingSessionCalls) {
  await driver.stop();
  driver = await Driver.start({ display: display.display, home: home.home });
  await cashierReady(workingSessionCalls);
}

/** Closes the open shift with `counted` typed in the counted-cash field; resolves with its Z-report's lines. */
async function closeShift(counted) {
  const seen = await zReportsPrinted();
  await focusMain();
  await driver.eval("(document.activeElement?.blur(), true)");
  await press("F9", ["shift"]);
  await driver.waitFor("document.activeElement === document.querySelector('#counted-cash')");
  // What was typed there before and not used goes.
  await xdotool("key", "ctrl+a");
  await xdotool("type", "--delay", "30", counted);
  await driver.waitFor(`document.querySelector('#counted-cash').value === ${JSON.stringify(counted)}`);
  await xdotool("key", "Return");
  const report = await zReportAfter(seen);
  await until(async () => (await shiftButton()) === "فتح وردية جديدة [F9]", { what: "the shift closed" });
  return report;
}

describe("a sign-out for lunch and a restart", () => {
  test("the same working session brings the shift back with its number, float and totals; the Z-report counts every sale", async () => {
    // The register's day is open at the server with a float of 350.50.
    const login = await fetch(`${store.url}/api/v1/auth/login`, {
      method: "POST",
      headers: { "Content-Type": "application/json", "X-Tenant-Subdomain": "south" },
      body: JSON.stringify({ email: "layla@quellor.test", password: "quellor-demo" }),
    });
    const { access_token: token } = await login.json();
    const opened = await fetch(`${store.url}${REGISTER}/open-day`, {
      method: "POST",
      headers: { "Content-Type": "application/json", Authorization: `Bearer ${token}`, "X-Tenant-Id": "t_south" },
      body: JSON.stringify({ opening_float: "350.50" }),
    });
    assert.equal(opened.status, 200);

    driver = await Driver.start({ display: display.display, home: home.home });
    await driver.waitFor("document.getElementById('server-url-input')");
    await enterServerAddress(driver, store.url);
    await submitSignIn(driver, { subdomain: "south" });
    await cashierReady(1);
    await untilEqual(shiftButton, "الوردية #42 [F9]", { what: "shift 42 open" });
    await sellCash(["var_water_12"]); // 15.00
    await sellCash(["var_coffee_250"]); // 45.00

    // Lunch: the cashier signs out and in again; the server answers with the same working session.
    await click(driver, ".workstation__topbar-actions button[title='تسجيل الخروج من المحطة']");
    await driver.waitFor("document.getElementById('email') && !document.querySelector('.workstation')");
    await submitSignIn(driver, { subdomain: "south" });
    await cashierReady(2);
    await focusMain();
    await press("F9", ["shift"]);
    await untilEqual(() => shownDigits("cash"), ARABIC("60.00"), { what: "the morning's cash sales back" });
    assert.equal(await summary("float"), "350.50 ر.س");
    assert.equal(await shiftButton(), "الوردية #42 [F9]");
    await press("Escape", []);
    await sellCash(["var_water_12"]); // 15.00 after lunch

    // A restart: the page starts from the disk and the same working session.
    await restart(3);
    await untilEqual(shiftButton, "الوردية #42 [F9]", { what: "shift 42 after the restart" });
    const report = await closeShift("425.50");
    assert.deepEqual(report.slice(5, 12), [
      "Opening Float: 350.50 SAR",
      "Cash Sales: 75.00 SAR",
      "Card Sales: 0.00 SAR",
      "Total Sales: 75.00 SAR",
      "Expected Cash: 425.50 SAR",
      "Counted Cash: 425.50 SAR",
      "-".repeat(32),
    ]);
    assert.equal(report[12], "Shift successfully closed.");
    assert.deepEqual(closes().map((r) => [r.path, r.json]), [["/api/v1/pos/sessions/ws-1/close", { counted_cash: "425.50" }]]);
  });

  test("shift numbers follow on across restarts: a closed shift's number is never given again", async () => {
    // The server's session was closed: the restart's working session is a new one, a new shift.
    await restart(4);
    await untilEqual(shiftButton, "الوردية #43 [F9]", { what: "a new shift after the closed one" });
    await closeShift("0");
    await restart(5);
    await untilEqual(shiftButton, "الوردية #44 [F9]", { what: "the next number after a second restart" });
    await closeShift("0");
  });
});

describe("the opening float typed with real keys", () => {
  test("the dialog opens with the float selected, so typing replaces it; texts that are no amount are refused and nothing is posted", async () => {
    const openings = requestsTo("/open-day").length;
    await focusMain();
    await driver.eval("(document.activeElement?.blur(), true)");
    await press("F9", ["shift"]);
    const field = "document.querySelector('#opening-float')";
    await driver.waitFor(`document.activeElement === ${field} && ${field}.selectionStart === 0 && ${field}.selectionEnd === ${field}.value.length`);
    assert.equal(await driver.eval(`${field}.value`), "500.00");
    // A key typed now replaces the whole float shown.
    await xdotool("type", "--delay", "30", "7");
    await driver.waitFor(`${field}.value === '7'`);

    for (const text of ["-50", "12abc", "abc", "1e20"]) {
      await xdotool("key", "ctrl+a");
      await xdotool("type", "--delay", "30", "--", text);
      await driver.waitFor(`${field}.value === ${JSON.stringify(text)}`);
      await xdotool("key", "Return");
      await untilEqual(() => driver.eval("document.querySelector('#opening-float-refused')?.textContent ?? null"), REFUSED_TEXT, { what: `${text} refused` });
      assert.deepEqual(await dialogs(), ["shift"]);
      assert.equal(await shiftButton(), "فتح وردية جديدة [F9]");
    }
    // Ten thousand digits, as a stuck key or a pasted figure leaves them.
    await setField(driver, "#opening-float", "9".repeat(10_000));
    await driver.waitFor("!document.querySelector('#opening-float-refused')");
    await xdotool("key", "Return");
    await untilEqual(() => driver.eval("document.querySelector('#opening-float-refused')?.textContent ?? null"), REFUSED_TEXT, { what: "10,000 digits refused" });
    assert.equal(requestsTo("/open-day").length, openings, "nothing posted");

    // Opened again, the dialog selects whatever the field holds; ٣٠٠ and Enter open the shift with 300.00.
    await press("Escape", []);
    await press("F9", ["shift"]);
    await driver.waitFor(`document.activeElement === ${field} && ${field}.selectionStart === 0 && ${field}.selectionEnd === 10000`);
    await typeArabicDigits(driver, display.display, "#opening-float", "٣٠٠");
    await xdotool("key", "Return");
    await untilEqual(dialogs, [], { what: "the shift dialog closed" });
    assert.deepEqual(requestsTo("/open-day").slice(openings).map((r) => r.json), [{ opening_float: "300.00" }]);
    await untilEqual(banner, "تم فتح الوردية #45 بعهدة نقدية 300.00 ر.س", { what: "the opening's banner" });
    assert.equal(await shiftButton(), "الوردية #45 [F9]");
  });

  test("counted cash that is no amount is refused beside the field and nothing is closed", async () => {
    const before = closes().length;
    await focusMain();
    await press("F9", ["shift"]);
    await driver.waitFor("document.activeElement === document.querySelector('#counted-cash')");
    await xdotool("type", "--delay", "30", "12abc");
    await driver.waitFor("document.querySelector('#counted-cash').value === '12abc'");
    await xdotool("key", "Return");
    await untilEqual(() => driver.eval("document.querySelector('#counted-cash-refused')?.textContent ?? null"), REFUSED_TEXT, { what: "the count refused" });
    assert.deepEqual(await dialogs(), ["shift"]);
    assert.equal(closes().length, before);
    await press("Escape", []);
    assert.equal(await shiftButton(), "الوردية #45 [F9]");
    await closeShift("300");
  });
});

describe("an opening the server refuses", () => {
  test("is said in red with the server's code; the shift opens on this till and is asked again until the server takes it", async () => {
    const openings = requestsTo("/open-day").length;
    const refusal = { error: { code: "day_locked", message: "the register is being audited", retryable: false } };
    store.fail({ path: `${REGISTER}/open-day`, method: "POST", status: 503, body: refusal, times: 1 });
    await focusMain();
    await press("F9", ["shift"]);
    await typeArabicDigits(driver, display.display, "#opening-float", "١٢٠");
    await xdotool("key", "Return");
    await untilEqual(dialogs, [], { what: "the shift dialog closed" });
    await untilEqual(
      banner,
      "رفض السيرفر فتح الوردية #46 — الرمز: 503 day_locked. فُتحت الوردية محلياً بعهدة نقدية 120.00 ر.س وسيُعاد إبلاغ السيرفر",
      { what: "the refusal said" },
    );
    assert.equal(await bannerColour(), "rgb(254, 226, 226)");
    assert.equal(await shiftButton(), "الوردية #46 [F9]");

    // The server answers again: the opening is asked again and taken, with the same float.
    await until(() => requestsTo("/open-day").length === openings + 2, { what: "the opening asked again" });
    assert.deepEqual(requestsTo("/open-day").slice(openings).map((r) => r.json), [{ opening_float: "120.00" }, { opening_float: "120.00" }]);
    await until(() => store.workingSessions().some((s) => s.opening_float === "120.00" && !s.closed_at), { what: "the server holding the shift" });
    const { id } = store.workingSessions().find((s) => s.opening_float === "120.00");
    const report = await closeShift("120");
    assert.deepEqual(closes().at(-1).path, `/api/v1/pos/sessions/${id}/close`);
    assert.equal(report[12], "Shift successfully closed.");
    await untilEqual(banner, "تم إقفال الوردية #46 بنجاح وطباعة تقرير الـ Z-Report", { what: "the close taken" });
  });

  test("a shift the server never took closes here alone: the banner and the Z-report say the server never heard of it", async () => {
    const before = closes().length;
    store.fail({ path: `${REGISTER}/open-day`, method: "POST", status: 500 });
    try {
      await focusMain();
      await press("F9", ["shift"]);
      await xdotool("key", "Return"); // the float kept from the last opening: 120.00
      await untilEqual(dialogs, [], { what: "the shift dialog closed" });
      await untilEqual(banner, "رفض السيرفر فتح الوردية #47 — الرمز: 500 injected. فُتحت الوردية محلياً بعهدة نقدية 120.00 ر.س وسيُعاد إبلاغ السيرفر", {
        what: "the refusal said",
      });
      const report = await closeShift("120");
      assert.deepEqual(report.slice(11, 14), ["-".repeat(32), "Server: shift NOT recorded (this till only)", "Shift successfully closed."]);
      await untilEqual(banner, "لم يعلم السيرفر بالوردية #47 قط، فلم يُبلَّغ بإقفالها. أُقفلت الوردية محلياً وطُبع تقرير الـ Z-Report", {
        what: "the closing banner",
      });
      assert.equal(await bannerColour(), "rgb(254, 226, 226)");
      assert.equal(closes().length, before, "nothing closed at the server");
    } finally {
      store.endFailures();
    }
  });
});

describe("a start cut short by an ended sign-in", () => {
  test("signing in again while the first working-session call waits starts it again once that call fails", async () => {
    const DIALOG = 'dialog[data-dialog="sign-in-again"]';
    const before = requestsTo("/working-session").length;
    // The restart's working-session call waits, then fails.
    store.fail({ path: `${REGISTER}/working-session`, method: "POST", hold: "first-start", status: 503, times: 1 });
    await restart(before + 1);
    await untilEqual(shiftButton, "الوردية #48 [F9]", { what: "the next number while the server is asked" });

    // Meanwhile the server ends the sign-in: the next call's 401 asks for it over the workstation.
    store.expireSignIns();
    await setField(driver, ".pos-search-bar input", "oud");
    await driver.waitFor(`document.querySelector(${JSON.stringify(DIALOG)})?.open === true`);
    await focusMain();
    await driver.waitFor("document.activeElement === document.getElementById('email')");
    await xdotool("type", "--delay", "40", "layla@quellor.test");
    await xdotool("key", "Tab");
    await xdotool("type", "--delay", "40", "quellor-demo");
    await driver.waitFor("document.getElementById('password').value === 'quellor-demo'");
    await xdotool("key", "Return");
    await driver.waitFor(`!document.querySelector(${JSON.stringify(DIALOG)})`);
    assert.equal(requestsTo("/working-session").length, before + 1, "the first call still waits");

    store.release("first-start");
    await until(() => requestsTo("/working-session").length === before + 2, { what: "the working session asked again" });
    const [first, again] = requestsTo("/working-session").slice(before);
    assert.notEqual(again.headers.authorization, first.headers.authorization, "asked under the new sign-in");
    const { id } = store.workingSessions().findLast((s) => !s.closed_at);
    await closeShift("0");
    assert.equal(closes().at(-1).path, `/api/v1/pos/sessions/${id}/close`);
    await untilEqual(banner, "تم إقفال الوردية #48 بنجاح وطباعة تقرير الـ Z-Report", { what: "the close taken" });
  });
});
