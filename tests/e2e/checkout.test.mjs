// Checkout in the real workstation against the store-server fixture: the receipt and the
// drawer through the native commands, and no sale lost, held back or given up while the
// server fails, is out, lies, refuses, hangs or loses replies, while the web storage refuses
// writes or loses its connection, or when the workstation is killed mid-request. The outbox's pauses are proven
// with a fake clock in its unit tests; one test here proves a real one.
//
//   node --test --test-concurrency=1 tests/e2e/checkout.test.mjs

import assert from "node:assert/strict";
import { mkdirSync, readFileSync, writeFileSync } from "node:fs";
import path from "node:path";
import { after, before, test } from "node:test";
import {
  DATA_DIR,
  Driver,
  click,
  descendants,
  enterServerAddress,
  freshHome,
  resizeMainWindow,
  setField,
  sleep,
  submitSignIn,
  tearDown,
  until,
  windowId,
  x11,
} from "./harness.mjs";
import { signInHome, startCashier, startStoreRig } from "./pos-support.mjs";

const SALES = "/api/v1/pos/registers/reg_south_1/sales";
const LOCAL_BANNER = "تم إتمام البيع محلياً (";
/** A key as the checkout makes it: the milliseconds, then a 64-bit random number. */
const KEY = /^pos_sale_\d{13}_(0|[1-9]\d{0,19})$/;

let display;
let store;
let home;

before(async () => {
  ({ display, store, home } = await startStoreRig());
});

after(() => tearDown({ display, store, home }));

const banner = (driver) => driver.eval("document.querySelector('[role=status]')?.textContent ?? null");
const outboxCount = (driver, name) => driver.eval(`document.querySelector('.workstation__topbar [data-outbox="${name}"]')?.textContent ?? null`);

/** Starts the workstation; the first start configures the address and signs in to the south store. */
async function startSignedIn() {
  const driver = await Driver.start({ display: display.display, home: home.home });
  await driver.waitFor("document.querySelector('.workstation') || document.getElementById('server-url-input') || document.getElementById('email')");
  if (await driver.eval("!!document.getElementById('server-url-input')")) await enterServerAddress(driver, store.url);
  if (await driver.eval("!!document.getElementById('email')")) await submitSignIn(driver, { subdomain: "south" });
  // The server's catalogue and the register's working session are in.
  await driver.waitFor("document.querySelector('[data-product=\"var_oud_50\"]')");
  await until(() => store.requests().some((r) => r.path.endsWith("/working-session")), { what: "the working session" });
  return driver;
}

/** Rings up one product and pays with the method of that number; resolves with the banner once
 * the checkout has ended: its banner is up and the payment dialog, which covers the window
 * while it runs, has closed. */
async function sell(driver, productId, method) {
  const before = await banner(driver);
  await click(driver, `[data-product="${productId}"]`);
  await click(driver, ".pos-btn-checkout");
  await click(driver, `[data-method="${method}"]`);
  await driver.waitFor(
    `(document.querySelector('[role=status]')?.textContent ?? null) !== ${JSON.stringify(before)} && !document.querySelector('[data-dialog="payment"]')`,
    { timeoutMs: 30000 },
  );
  return banner(driver);
}

/** A real mouse click, through the X server, on the middle of the element `selector` of the main window. */
async function xClick(driver, selector) {
  const point = await driver.eval(`(() => {
    const r = document.querySelector(${JSON.stringify(selector)}).getBoundingClientRect();
    return { x: (r.left + r.width / 2) * devicePixelRatio, y: (r.top + r.height / 2) * devicePixelRatio };
  })()`);
  const id = await windowId(display.display, "Quellor");
  await x11(display.display, "xdotool", ["mousemove", "--window", id, String(Math.round(point.x)), String(Math.round(point.y)), "click", "1"]);
}

const saleRequests = () => store.requests().filter((r) => r.method === "POST" && r.path === SALES);
const sendsOf = (key) => saleRequests().filter((r) => r.headers["idempotency-key"] === key);
const newKeys = (earlier) => [...new Set(saleRequests().map((r) => r.headers["idempotency-key"]))].filter((k) => !earlier.includes(k));

/** The fixture holds the earlier sales and each new one once; every send of a new key is alike. */
function assertEachOnce(earlier, keys) {
  const sales = store.sales();
  const recorded = sales.map((s) => s.key);
  // On failure, each unexpected sale with its body and every send of it.
  const unexpected = sales
    .filter((s) => !earlier.includes(s.key) && !keys.includes(s.key))
    .map((s) => ({ key: s.key, body: s.body, sends: sendsOf(s.key).map((r) => r.at) }));
  assert.deepEqual([...recorded].sort(), [...earlier, ...keys].sort(), `unexpected sales: ${JSON.stringify(unexpected)}`);
  for (const key of keys) {
    assert.equal(new Set(sendsOf(key).map((r) => r.body)).size, 1, `every send of ${key} carries the same body`);
  }
}

/** Starts the workstation in the home `home`, already signed in, and waits for the server's catalogue. */
async function startInHome(home) {
  const driver = await startCashier({ display: display.display, home, store });
  await driver.waitFor("document.querySelector('[data-product=\"var_oud_50\"]')");
  return driver;
}

/** Runs `work` with a workstation signed in to the south store in a home of its own, prepared by `prepare`. */
async function withOwnHome(work, prepare = () => undefined) {
  const own = freshHome();
  try {
    await signInHome(store, own.home);
    prepare(own.home);
    const driver = await startInHome(own.home);
    try {
      await work(driver);
    } finally {
      await driver.stop();
    }
  } finally {
    own.remove();
  }
}

/** Makes the engine's storage folders files in the home `own`: it cannot open its database,
 * as with a read-only or broken data folder. A real refusal, whoever runs the test (root too). */
function blockWebStorage(own) {
  const web = path.join(own, DATA_DIR, "webview");
  mkdirSync(web, { recursive: true });
  for (const folder of ["databases", "storage"]) writeFileSync(path.join(web, folder), "not a folder\n");
}

const onServer = (key) => store.sales().some((s) => s.key === key);
/** Nothing left to send: no waiting count on screen and, in the outbox's database, no sale
 * but refused ones. The tests that share the file's home rely on it: a sale still kept there
 * when the workstation stops goes out first at the next start and meets the next test's rule. */
async function nothingWaiting(driver) {
  await driver.waitFor("!document.querySelector('[data-outbox=\"waiting\"]')", { timeoutMs: 30000 });
  await until(async () => (await keptSales(driver)).every(([, status]) => status === "refused"), {
    what: "no waiting sale in the outbox's database",
  });
}

test("a cash sale reaches the server once, opens the drawer and prints the receipt", async () => {
  const driver = await startSignedIn();
  try {
    await driver.calls();
    const text = await sell(driver, "var_oud_50", "1");
    assert.match(text, /^تمت معالجة الفاتورة REG_SOUTH_1-000001 بنجاح ودفع .+ عبر نقدي \(Cash\)$/);
    const calls = await driver.waitForCalls((all) => all.some((c) => c.name === "print_raw"));
    const device = calls.filter((c) => c.name === "open_cash_drawer" || c.name === "print_raw");
    assert.deepEqual(device.map((c) => c.name), ["open_cash_drawer", "print_raw"]);
    assert.deepEqual(device[0].args, {});
    const printed = Buffer.from(device[1].args.data).toString("utf8");
    assert.equal(
      printed,
      "\x1b@\x1ba\x01QUELLOR SALES OS\nSimplified Tax Invoice\n" +
        `${"-".repeat(32)}\nShift: #42 | Cashier: ليلى الحربي\nReceipt: REG_SOUTH_1-000001\nMethod: نقدي (Cash)\n` +
        `Total: 185.00 SAR\nVAT (15%): 24.13 SAR\n${"-".repeat(32)}\nThank you for shopping!\n\x1dV\x00`,
    );
    const [sale] = store.sales();
    assert.deepEqual(sale.body, { items: [{ variant_id: "var_oud_50", quantity: 1 }], payments: [{ method: "cash", amount: "185.00" }] });
    assert.match(sale.key, KEY);
    assert.equal(await driver.eval("document.querySelector('[data-outbox]')"), null);
    // The outbox runs on the engine's own Web Locks, not on the single-page stand-in.
    assert.equal(await driver.eval("typeof navigator.locks?.request"), "function");
  } finally {
    await driver.stop();
  }
});

test("closing the shift prints the Z-report through the native command and closes the working session", async () => {
  store.clearRequests();
  const driver = await startSignedIn();
  try {
    await driver.calls();
    await click(driver, '[data-action="shift"]');
    await setField(driver, "#counted-cash", " 1200 ");
    await click(driver, '[data-action="close-shift"]');
    const calls = await driver.waitForCalls((all) => all.some((c) => c.name === "print_raw"));
    const report = Buffer.from(calls.find((c) => c.name === "print_raw").args.data).toString("utf8").split("\n");
    assert.deepEqual(report.slice(0, 3), ["\x1b@\x1ba\x01*** Z-REPORT (SHIFT CLOSEOUT) ***", "Shift: #42 | Cashier: ليلى الحربي", report[2]]);
    assert.match(report[2], /^Opened: [0-2][0-9]:[0-5][0-9]$/);
    assert.match(report[3], /^Closed: [0-2][0-9]:[0-5][0-9]$/);
    // The same working session's shift came back from the earlier start with the cash sales made
    // there (no sample sales): the float of 0.00 and those sales are the expected cash.
    const cents = store.sales().reduce((sum, sale) => sum + Math.round(Number(sale.grand_total) * 100), 0);
    const cash = `${Math.floor(cents / 100)}.${String(cents % 100).padStart(2, "0")}`;
    assert.ok(store.sales().every((sale) => sale.body.payments.every((p) => p.method === "cash")));
    assert.deepEqual(report.slice(5, 8), ["Opening Float: 0.00 SAR", `Cash Sales: ${cash} SAR`, "Card Sales: 0.00 SAR"]);
    assert.deepEqual(report.slice(9, 11), [`Expected Cash: ${cash} SAR`, "Counted Cash:  1200  SAR"]);
    assert.equal(report.at(-1), "\x1dV\x00");
    const close = store.requests().find((r) => r.method === "POST" && /\/pos\/sessions\/[^/]+\/close$/.test(r.path));
    assert.equal(close.body, '{"counted_cash":"1200"}');
    await driver.waitFor("document.querySelector('[data-action=\"shift\"]').textContent === 'فتح وردية جديدة [F9]'");
  } finally {
    await driver.stop();
  }
});

// The one test on the real clock: each sale fails once and goes again after its own pause.
test("sales whose sends fail or lose their replies reach the server once each, each after its own pause", async () => {
  store.clearRequests();
  const already = store.sales().map((s) => s.key);
  // One rule for each new sale's first send, whatever order the resends of earlier ones come in.
  store.fail({ path: SALES, method: "POST", newKey: true, status: 503, html: true, times: 1 });
  store.fail({ path: SALES, method: "POST", newKey: true, afterHandling: true, drop: true, times: 1 });
  store.fail({ path: SALES, method: "POST", newKey: true, status: 503, body: { error: { code: "busy", message: "", retryable: true }, retry_after: 3 }, times: 1 });
  const driver = await startSignedIn();
  try {
    for (const [product, method] of [["var_coffee_250", "1"], ["var_dates_1kg", "2"], ["var_water_12", "3"]]) {
      assert.ok((await sell(driver, product, method)).startsWith(LOCAL_BANNER));
    }
    assert.match(await outboxCount(driver, "waiting"), /^⏳ [1-3] بانتظار الإرسال$/);
    await nothingWaiting(driver);
    const keys = newKeys(already);
    assert.equal(keys.length, 3);
    assertEachOnce(already, keys);
    // Two sends each: the failed one and, after the pause, the one that went through.
    const gaps = keys.map((key) => {
      const [first, second, ...more] = sendsOf(key).map((r) => Date.parse(r.at));
      assert.equal(more.length, 0, `${key} was sent twice only`);
      return second - first;
    });
    // The first pause is 2 s; the server asked for 3 s on one of them. Lower bounds only: a busy machine may take longer.
    assert.ok(gaps.every((gap) => gap >= 1900), JSON.stringify(gaps));
    assert.ok(gaps.some((gap) => gap >= 2900), JSON.stringify(gaps));
  } finally {
    await driver.stop();
  }
});

test("a fake 200 and a proxy's HTML 404 each end with the sale on the server once", async () => {
  store.clearRequests();
  const already = store.sales().map((s) => s.key);
  // Each rule meets a new sale's first send: the first sale's retry, which a busy machine may
  // make before the second sale is rung up, must not take the proxy's page meant for it.
  store.fail({ path: SALES, method: "POST", newKey: true, status: 200, body: {}, times: 1 });
  store.fail({ path: SALES, method: "POST", newKey: true, status: 404, html: true, times: 1 });
  const driver = await startSignedIn();
  try {
    assert.ok((await sell(driver, "var_coffee_250", "1")).startsWith(LOCAL_BANNER));
    assert.ok((await sell(driver, "var_dates_1kg", "2")).startsWith(LOCAL_BANNER));
    const [faked, proxied] = newKeys(already);
    await until(() => onServer(faked) && onServer(proxied), { what: "both sales on the server" });
    await nothingWaiting(driver);
    assertEachOnce(already, [faked, proxied]);
    assert.deepEqual([sendsOf(faked).length, sendsOf(proxied).length], [2, 2]);
    // The fake success is named in the log with the sale's key.
    await until(() => driver.stderr.split("\n").find((l) => l.includes(faked) && l.startsWith("[WARN]")), { what: "the warning about the fake 200" });
  } finally {
    await driver.stop();
  }
});

test("a sale queued behind one the server always fails reaches the server", async () => {
  store.clearRequests();
  const already = store.sales().map((s) => s.key);
  // The first sale to arrive fails every time; the next one fails once, then goes through.
  store.fail({ path: SALES, method: "POST", sameKey: true, status: 502, html: true });
  store.fail({ path: SALES, method: "POST", drop: true, times: 1 });
  // A home of its own: the failing sale stays in its outbox.
  await withOwnHome(async (driver) => {
    assert.ok((await sell(driver, "var_saffron_5", "1")).startsWith(LOCAL_BANNER));
    assert.ok((await sell(driver, "var_water_12", "2")).startsWith(LOCAL_BANNER));
    const [stuck, behind] = newKeys(already);
    await until(() => onServer(behind), { what: "the sale behind the failing one on the server" });
    assert.equal(onServer(stuck), false);
    await until(() => sendsOf(stuck).length >= 2, { what: "the failing sale tried again" });
    await driver.waitFor("document.querySelector('.workstation__topbar [data-outbox=\"waiting\"]')?.textContent === '⏳ 1 بانتظار الإرسال'");
    assertEachOnce(already, [behind]);
  });
});

test("a refused sale shows the refusal and its count at once; \"إعادة الإرسال\" in the list delivers it once", async () => {
  store.clearRequests();
  store.fail({ path: SALES, method: "POST", status: 422, body: { error: { code: "invalid_items", message: "unknown variant" } }, times: 1 });
  const driver = await startSignedIn();
  try {
    const text = await sell(driver, "var_dates_1kg", "1");
    assert.match(text, /^رفض السيرفر البيع \(.+\) — الرمز: invalid_items\. البيع محفوظ في قائمة المبيعات ويمكن إعادة إرساله$/);
    assert.equal(await outboxCount(driver, "refused"), "⚠ 1 مرفوضة");
    const [refused] = saleRequests();
    const key = refused.headers["idempotency-key"];
    const line = await until(() => driver.stderr.split("\n").find((l) => l.includes(key)), { what: "the error log line" });
    assert.match(line, /^\[ERROR\] .*sale refused by the store server/);
    // A later sale goes through; the refused one is not sent with it.
    assert.match(await sell(driver, "var_coffee_250", "1"), /^تمت معالجة الفاتورة /);
    assert.equal(sendsOf(key).length, 1);
    assert.ok(!onServer(key));
    const kept = await driver.eval(`new Promise((resolve) => {
      const open = indexedDB.open("quellor-sales");
      open.onsuccess = () => {
        const all = open.result.transaction("outbox").objectStore("outbox").getAll();
        all.onsuccess = () => resolve(all.result.map((s) => [s.key, s.status, s.tenantId, s.registerId, s.lastErrorCode, s.lastStatus]));
      };
    })`);
    assert.deepEqual(kept, [[key, "refused", "t_south", "reg_south_1", "invalid_items", 422]]);

    await xClick(driver, '.workstation__topbar [data-outbox="refused"]');
    const entry = `[data-outbox-entry="${key}"]`;
    await driver.waitFor(`document.querySelector('${entry}')?.dataset.state === 'refused'`);
    assert.equal(await driver.eval(`document.querySelector('${entry} [data-field="error"]').textContent`), "آخر خطأ: invalid_items • HTTP 422");
    assert.equal(await driver.eval(`document.querySelector('${entry} [data-action="resend"]').textContent`), "إعادة الإرسال");
    await xClick(driver, `${entry} [data-action="resend"]`);
    await until(() => onServer(key), { what: "the resent sale on the server" });
    await driver.waitFor(`!document.querySelector('${entry}') && !document.querySelector('[data-outbox="refused"]')`);
    assert.equal(sendsOf(key).length, 2);
    assert.equal(new Set(sendsOf(key).map((r) => r.body)).size, 1);
    assert.equal(store.sales().filter((s) => s.key === key).length, 1);
  } finally {
    await driver.stop();
  }
});

test("two sales made with Date.now and Math.random pinned to the same values both reach the server", async () => {
  store.clearRequests();
  const already = store.sales().map((s) => s.key);
  const driver = await startSignedIn();
  try {
    // Two tills of one store, the same cart, the same millisecond, the same draw.
    await driver.eval("(Date.now = () => 1765550000123, Math.random = () => 0.25, true)");
    const first = await sell(driver, "var_oud_50", "2");
    const second = await sell(driver, "var_oud_50", "2");
    assert.match(first, /^تمت معالجة الفاتورة /);
    assert.match(second, /^تمت معالجة الفاتورة /);
    assert.notEqual(first, second);
    const keys = newKeys(already);
    assert.equal(keys.length, 2);
    for (const key of keys) assert.match(key, /^pos_sale_1765550000123_\d+$/);
    assertEachOnce(already, keys);
  } finally {
    await driver.stop();
  }
});

test("web storage that refuses to keep sales: a red warning names how many would be lost, and the sale still reaches the server", async () => {
  store.clearRequests();
  const already = store.sales().map((s) => s.key);
  store.fail({ path: SALES, method: "POST", drop: true, times: 1 });
  await withOwnHome(async (driver) => {
    const text = await sell(driver, "var_water_12", "1");
    assert.match(text, /^تم إتمام البيع محلياً \(.+\) — غير محفوظ على الجهاز: يُفقد إذا أُغلقت المحطة قبل إرساله، ويُرسل للسيرفر عند الاتصال$/);
    assert.equal(await driver.eval("document.querySelector('[role=alert][data-outbox=\"not-on-disk\"] strong')?.textContent"), "1");
    const [key] = newKeys(already);
    const line = await until(() => driver.stderr.split("\n").find((l) => l.includes(key) && l.startsWith("[ERROR]")), { what: "the error log line" });
    assert.match(line, /could not be kept on disk/);
    await until(() => onServer(key), { what: "the sale on the server" });
    await driver.waitFor("!document.querySelector('[data-outbox=\"not-on-disk\"]')");
    assertEachOnce(already, [key]);
  }, blockWebStorage);
});

test("the top bar keeps one line with the outbox's counts, the warning sits under it and the list fits, at 940 x 600 and 1280 x 820", async () => {
  store.clearRequests();
  store.fail({ path: SALES, method: "POST", status: 422, body: { error: { code: "invalid_items", message: "unknown variant" } }, times: 1 });
  store.fail({ path: SALES, method: "POST", sameKey: true, status: 502, html: true });
  await withOwnHome(async (driver) => {
    await sell(driver, "var_oud_50", "1");
    await sell(driver, "var_water_12", "2");
    await driver.waitFor("!!document.querySelector('[data-outbox=\"waiting\"]') && !!document.querySelector('[data-outbox=\"refused\"]')");
    for (const [width, height] of [
      [940, 600],
      [1280, 820],
    ]) {
      await resizeMainWindow(driver, display.display, width, height);
      const layout = await driver.eval(`(() => {
        const box = (e) => { const r = e.getBoundingClientRect(); return { top: r.top, bottom: r.bottom, left: r.left, right: r.right, height: r.height }; };
        const bar = document.querySelector(".workstation__topbar");
        return {
          bar: box(bar),
          overflows: bar.scrollWidth > bar.clientWidth,
          parts: [...bar.querySelectorAll(".workstation__topbar-heading, .workstation__topbar-actions > *")].map(box),
          alert: box(document.querySelector('[data-outbox="not-on-disk"]')),
          mainTop: document.querySelector(".workstation__main > main").getBoundingClientRect().top,
        };
      })()`);
      const detail = JSON.stringify(layout);
      assert.equal(layout.bar.height, 60, detail);
      assert.equal(layout.overflows, false, detail);
      for (const part of layout.parts) assert.ok(part.top >= layout.bar.top && part.bottom <= layout.bar.bottom && part.left >= layout.bar.left && part.right <= layout.bar.right, detail);
      assert.ok(layout.alert.top >= layout.bar.bottom && layout.alert.bottom <= layout.mainTop, detail);

      await xClick(driver, '.workstation__topbar [data-outbox="waiting"]');
      await driver.waitFor("document.querySelectorAll('[data-outbox-entry]').length === 2");
      const dialog = await driver.eval(`(() => { const r = document.querySelector('[data-dialog="outbox"] .modal-card').getBoundingClientRect(); return { top: r.top, bottom: r.bottom, left: r.left, right: r.right, w: innerWidth, h: innerHeight }; })()`);
      assert.ok(dialog.top >= 0 && dialog.left >= 0 && dialog.bottom <= dialog.h && dialog.right <= dialog.w, JSON.stringify(dialog));
      await click(driver, '[data-dialog="outbox"] .modal-close');
      await driver.waitFor("!document.querySelector('[data-dialog=\"outbox\"]')");
    }
  }, blockWebStorage);
});

test("a server that never answers: the checkout prints the local receipt before the time limit; the sale reaches the server later, once", async () => {
  store.clearRequests();
  const already = store.sales().map((s) => s.key);
  // The fixture holds the first send for 20 s, past the HTTP port's 15 s limit, and then
  // records it all the same.
  store.fail({ path: SALES, method: "POST", delayMs: 20000, times: 1 });
  const driver = await startSignedIn();
  try {
    await driver.calls();
    assert.ok((await sell(driver, "var_saffron_5", "1")).startsWith(LOCAL_BANNER));
    const ended = Date.now();
    // The checkout ended while the server still held its first send, before the port gave up on it.
    const [held] = saleRequests();
    const key = held.headers["idempotency-key"];
    assert.ok(!onServer(key));
    assert.equal(sendsOf(key).length, 1);
    assert.ok(ended < Date.parse(held.at) + 15000, `the checkout ended ${ended - Date.parse(held.at)} ms after its send reached the server`);
    const calls = await driver.waitForCalls((all) => all.some((c) => c.name === "print_raw"));
    assert.match(Buffer.from(calls.find((c) => c.name === "print_raw").args.data).toString("utf8"), /\nReceipt: LOCAL-\d{13}\n/);
    assert.deepEqual(calls.filter((c) => c.name === "open_cash_drawer").length, 1);

    await until(() => onServer(key), { what: "the sale on the server", timeoutMs: 40000 });
    await nothingWaiting(driver);
    // Let the held first send end too: it must not add a second sale.
    await until(() => Date.now() > Date.parse(held.at) + 21000, { what: "the held send's end", timeoutMs: 30000 });
    assertEachOnce(already, [key]);
    assert.ok(sendsOf(key).length >= 2);
  } finally {
    await driver.stop();
  }
});

for (const [name, rule] of [
  ["the server records it after the kill", { delayMs: 3000 }],
  ["the server never gets it", { delayMs: 3000, drop: true }],
]) {
  test(`a sale in flight when the workstation is killed reaches the server once after a restart (${name})`, async () => {
    // A home of its own: a sale another test left waiting would go out first and take the failure.
    const own = freshHome();
    const start = () => startInHome(own.home);
    try {
      await signInHome(store, own.home);
      store.clearRequests();
      const already = store.sales().map((s) => s.key);
      store.fail({ path: SALES, method: "POST", times: 1, ...rule });
      let driver = await start();
      let key;
      try {
        await click(driver, '[data-product="var_water_12"]');
        await click(driver, ".pos-btn-checkout");
        await click(driver, '[data-method="2"]');
        await until(() => saleRequests().length === 1, { what: "the sale request in flight" });
        key = saleRequests()[0].headers["idempotency-key"];
        driver.child.kill("SIGKILL");
        await driver.exited;
      } finally {
        if (driver.child.exitCode === null && driver.child.signalCode === null) await driver.stop();
      }
      driver = await start();
      try {
        await until(() => onServer(key), { what: "the sale on the server after the restart", timeoutMs: 30000 });
        // Nothing stays kept: the restarted workstation sent it again, or the killed one's
        // lingering processes took the held send's answer and removed it.
        await nothingWaiting(driver);
        // The held first send ends too; it must not add a second sale.
        await until(() => Date.now() > Date.parse(sendsOf(key)[0].at) + 4000, { what: "the held send's end" });
        assertEachOnce(already, [key]);
        assert.deepEqual(store.sales().find((s) => s.key === key).body, {
          items: [{ variant_id: "var_water_12", quantity: 1 }],
          payments: [{ method: "card", amount: "15.00" }],
        });
      } finally {
        await driver.stop();
      }
    } finally {
      own.remove();
    }
  });
}

/** The sales in the outbox's database, read through a new document of the page (whose own
 * IndexedDB the engine may have cut off): [key, status, createdAt], oldest first. */
const keptSales = (driver) =>
  driver.eval(`new Promise((resolve, reject) => {
    const frame = document.createElement("iframe");
    frame.hidden = true;
    document.body.appendChild(frame);
    const open = frame.contentWindow.indexedDB.open("quellor-sales");
    open.onerror = () => reject(open.error);
    open.onsuccess = () => {
      const all = open.result.transaction("outbox").objectStore("outbox").getAll();
      all.onsuccess = () => {
        open.result.close();
        frame.remove();
        resolve(all.result.sort((a, b) => a.createdAt - b.createdAt).map((s) => [s.key, s.status, s.createdAt]));
      };
    };
  })`);

test("an outage of 500s with the server's envelope: the sales wait, none is refused, and they reach the server by themselves once it ends", async () => {
  store.clearRequests();
  const already = store.sales().map((s) => s.key);
  const internal = { error: { code: "internal", message: "boom" } };
  // The first sale is recorded before its 500 (the server fell over after the work); then
  // every send fails, as a generic error handler answers.
  store.fail({ path: SALES, method: "POST", newKey: true, afterHandling: true, status: 500, body: internal, times: 1 });
  store.fail({ path: SALES, method: "POST", status: 500, body: internal });
  await withOwnHome(async (driver) => {
    let keys;
    try {
      assert.ok((await sell(driver, "var_coffee_250", "1")).startsWith(LOCAL_BANNER));
      assert.ok((await sell(driver, "var_dates_1kg", "2")).startsWith(LOCAL_BANNER));
      keys = newKeys(already);
      assert.equal(keys.length, 2);
      assert.deepEqual(keys.map(onServer), [true, false]);
      // Both are sent again during the outage, by themselves: waiting, never refused.
      await until(() => keys.every((key) => sendsOf(key).length >= 2), { what: "both sales sent again during the outage" });
      assert.equal(await outboxCount(driver, "waiting"), "⏳ 2 بانتظار الإرسال");
      assert.equal(await outboxCount(driver, "refused"), null);
    } finally {
      store.endFailures();
    }
    await until(() => keys.every(onServer), { what: "both sales on the server", timeoutMs: 60000 });
    await nothingWaiting(driver);
    assertEachOnce(already, keys);
    assert.deepEqual(await keptSales(driver), []);
    assert.ok(!driver.stderr.includes("sale refused by the store server"));
  });
});

for (const [reply, shown] of [
  [{ order_id: 991, receipt_number: "R-5" }, "R-5"],
  [{ order_id: 991 }, "991"],
]) {
  test(`a reply ${JSON.stringify(reply)} delivers the sale: the banner and the receipt show ${shown}`, async () => {
    store.clearRequests();
    const already = store.sales().map((s) => s.key);
    // The server records the sale and answers with its own numbering.
    store.fail({ path: SALES, method: "POST", afterHandling: true, status: 201, body: reply, times: 1 });
    const driver = await startSignedIn();
    try {
      await driver.calls();
      assert.match(await sell(driver, "var_water_12", "2"), new RegExp(`^تمت معالجة الفاتورة ${shown} بنجاح ودفع .+ عبر مدى / شبكة \\(Mada/Card\\)$`));
      const calls = await driver.waitForCalls((all) => all.some((c) => c.name === "print_raw"));
      assert.ok(Buffer.from(calls.find((c) => c.name === "print_raw").args.data).toString("utf8").includes(`\nReceipt: ${shown}\n`));
      assert.equal(await driver.eval("document.querySelector('[data-outbox]')"), null);
      const [key] = newKeys(already);
      assertEachOnce(already, [key]);
      assert.equal(sendsOf(key).length, 1);
      assert.deepEqual(await keptSales(driver), []);
    } finally {
      await driver.stop();
    }
  });
}

test("the engine's storage process killed under the workstation: the waiting sales stay counted, a new sale is kept on disk, and every one reaches the server", async () => {
  store.clearRequests();
  const already = store.sales().map((s) => s.key);
  store.fail({ path: SALES, method: "POST", drop: true });
  await withOwnHome(async (driver) => {
    let keys;
    try {
      assert.ok((await sell(driver, "var_coffee_250", "1")).startsWith(LOCAL_BANNER));
      assert.ok((await sell(driver, "var_dates_1kg", "2")).startsWith(LOCAL_BANNER));
      await driver.waitFor("document.querySelector('.workstation__topbar [data-outbox=\"waiting\"]')?.textContent === '⏳ 2 بانتظار الإرسال'");
      // The engine keeps web storage in its network process: this workstation's own one goes.
      const network = descendants(driver.child.pid).filter((pid) => {
        try {
          return readFileSync(`/proc/${pid}/cmdline`, "utf8").split("\0")[0].endsWith("/WebKitNetworkProcess");
        } catch {
          return false;
        }
      });
      assert.equal(network.length, 1);
      process.kill(network[0], "SIGKILL");
      await until(() => driver.stderr.split("\n").find((l) => l.startsWith("[INFO]") && l.includes("the outbox's storage is open again")), {
        what: "the outbox's storage opened again",
      });
      assert.ok(driver.stderr.split("\n").some((l) => l.startsWith("[WARN]") && l.includes("storage connection was closed")));
      assert.equal(await outboxCount(driver, "waiting"), "⏳ 2 بانتظار الإرسال");
      // A sale made now is kept on disk, not in memory.
      assert.match(await sell(driver, "var_oud_50", "1"), /^تم إتمام البيع محلياً \(.+\) — سيُرسل للسيرفر عند الاتصال$/);
      assert.equal(await driver.eval("document.querySelector('[data-outbox=\"not-on-disk\"]')"), null);
      assert.equal(await outboxCount(driver, "waiting"), "⏳ 3 بانتظار الإرسال");
      keys = newKeys(already);
      assert.deepEqual((await keptSales(driver)).map(([key]) => key), keys);
    } finally {
      store.endFailures();
    }
    await until(() => keys.every(onServer), { what: "every sale on the server", timeoutMs: 60000 });
    await nothingWaiting(driver);
    assertEachOnce(already, keys);
    assert.deepEqual(await keptSales(driver), []);
  });
});

test("the outbox list shows when each sale was made as a Gregorian date with its year; \"إعادة إرسال الكل\" delivers every refused sale once", async () => {
  store.clearRequests();
  const already = store.sales().map((s) => s.key);
  store.fail({ path: SALES, method: "POST", newKey: true, status: 422, body: { error: { code: "invalid_items", message: "unknown variant" } }, times: 2 });
  await withOwnHome(async (driver) => {
    for (const product of ["var_coffee_250", "var_water_12"]) assert.match(await sell(driver, product, "1"), /^رفض السيرفر البيع /);
    await driver.waitFor("document.querySelector('.workstation__topbar [data-outbox=\"refused\"]')?.textContent === '⚠ 2 مرفوضة'");
    const keys = newKeys(already);
    await xClick(driver, '.workstation__topbar [data-outbox="refused"]');
    await driver.waitFor("document.querySelectorAll('[data-outbox-entry]').length === 2");
    const made = new Map((await keptSales(driver)).map(([key, , createdAt]) => [key, createdAt]));
    const shown = await driver.eval(`[...document.querySelectorAll('[data-outbox-entry]')].map((entry) => {
      const made = new Date(${JSON.stringify(Object.fromEntries(made))}[entry.dataset.outboxEntry]);
      const text = entry.querySelector("span").textContent.replace(/[\u0660-\u0669]/g, (d) => String(d.charCodeAt(0) - 0x660)).replace(/\u200f/g, "");
      return [text, [made.getDate(), made.getMonth() + 1, made.getFullYear()]];
    })`);
    for (const [text, [day, month, year]] of shown) {
      assert.ok(text.startsWith(`${String(day).padStart(2, "0")}/${String(month).padStart(2, "0")}/${year}`), `${text} is not the Gregorian date ${day}/${month}/${year}`);
    }

    assert.equal(await driver.eval("document.querySelectorAll('[data-dialog=\"outbox\"] [data-action=\"resend-all\"]').length"), 1);
    await xClick(driver, '[data-dialog="outbox"] [data-action="resend-all"]');
    await until(() => keys.every(onServer), { what: "both refused sales on the server" });
    await driver.waitFor("!document.querySelector('[data-outbox-entry]') && !document.querySelector('[data-outbox=\"refused\"]')");
    assertEachOnce(already, keys);
    assert.deepEqual(keys.map((key) => sendsOf(key).length), [2, 2]);
  });
});
