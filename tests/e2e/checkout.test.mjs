// Checkout in the real workstation against the store-server fixture: the receipt and the
// drawer through the native commands, and no sale lost or posted twice while the server
// fails, hangs or loses replies, or when the workstation is killed mid-request.
//
//   node --test --test-concurrency=1 tests/e2e/checkout.test.mjs

import assert from "node:assert/strict";
import { after, before, test } from "node:test";
import { Driver, click, enterServerAddress, setField, sleep, submitSignIn, tearDown } from "./harness.mjs";
import { startStoreRig } from "./pos-support.mjs";

const SALES = "/api/v1/pos/registers/reg_south_1/sales";
const LOCAL_BANNER = "تم إتمام البيع محلياً (";

let display;
let store;
let home;

before(async () => {
  ({ display, store, home } = await startStoreRig());
});

after(() => tearDown({ display, store, home }));

const banner = (driver) => driver.eval("document.querySelector('[role=status]')?.textContent ?? null");

/** Starts the workstation; the first start configures the address and signs in to the south store. */
async function startSignedIn() {
  const driver = await Driver.start({ display: display.display, home: home.home });
  await driver.waitFor("document.querySelector('.workstation') || document.getElementById('server-url-input') || document.getElementById('email')");
  if (await driver.eval("!!document.getElementById('server-url-input')")) await enterServerAddress(driver, store.url);
  if (await driver.eval("!!document.getElementById('email')")) await submitSignIn(driver, { subdomain: "south" });
  // The server's catalogue and the register's working session are in.
  await driver.waitFor("document.querySelector('[data-product=\"var_oud_50\"]')");
  await waitUntil(() => store.requests().some((r) => r.path.endsWith("/working-session")), "the working session");
  return driver;
}

async function waitUntil(check, what, timeoutMs = 15000) {
  const deadline = Date.now() + timeoutMs;
  while (Date.now() < deadline) {
    if (await check()) return;
    await sleep(100);
  }
  throw new Error(`timed out waiting for ${what}`);
}

/** Rings up one product and pays with the method of that number; resolves with the banner. */
async function sell(driver, productId, method) {
  const before = await banner(driver);
  await click(driver, `[data-product="${productId}"]`);
  await click(driver, ".pos-btn-checkout");
  await click(driver, `[data-method="${method}"]`);
  await driver.waitFor(`(document.querySelector('[role=status]')?.textContent ?? null) !== ${JSON.stringify(before)}`, { timeoutMs: 30000 });
  return banner(driver);
}

const saleRequests = () => store.requests().filter((r) => r.method === "POST" && r.path === SALES);

/** The fixture holds the earlier sales and each new one once; every send of a new key is alike. */
function assertEachOnce(earlier, keys) {
  const recorded = store.sales().map((s) => s.key);
  assert.deepEqual([...recorded].sort(), [...earlier, ...keys].sort());
  for (const key of keys) {
    const sends = saleRequests().filter((r) => r.headers["idempotency-key"] === key);
    assert.equal(new Set(sends.map((r) => r.body)).size, 1, `every send of ${key} carries the same body`);
  }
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
    assert.match(sale.key, /^pos_sale_\d{13}_\d{1,3}$/);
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
    assert.match(report[2], /^Opened: [0-9]{2}:[0-9]{2} \S+$/);
    assert.match(report[3], /^Closed: [0-9]{1,2}:[0-9]{2}:[0-9]{2} \S+$/);
    // The working session's shift has sold nothing: no sample sales, the float is the expected cash.
    assert.deepEqual(report.slice(5, 8), ["Opening Float: 0.00 SAR", "Cash Sales: 0.00 SAR", "Card Sales: 0.00 SAR"]);
    assert.deepEqual(report.slice(9, 11), ["Expected Cash: 0.00 SAR", "Counted Cash:  1200  SAR"]);
    assert.equal(report.at(-1), "\x1dV\x00");
    const close = store.requests().find((r) => r.method === "POST" && /\/pos\/sessions\/[^/]+\/close$/.test(r.path));
    assert.equal(close.body, '{"counted_cash":"1200"}');
    await driver.waitFor("document.querySelector('[data-action=\"shift\"]').textContent === 'فتح وردية جديدة [F9]'");
  } finally {
    await driver.stop();
  }
});

test("sales made while the server fails or loses replies reach it once each after it recovers", async () => {
  store.clearRequests();
  const already = store.sales().map((s) => s.key);
  store.fail({ path: SALES, method: "POST", status: 503, body: { error: { code: "down", message: "down" } }, times: 2 });
  store.fail({ path: SALES, method: "POST", afterHandling: true, drop: true, times: 2 });
  store.fail({ path: SALES, method: "POST", nonJson: true, times: 1 });
  const driver = await startSignedIn();
  try {
    for (const [product, method] of [["var_coffee_250", "1"], ["var_dates_1kg", "2"], ["var_water_12", "3"]]) {
      assert.ok((await sell(driver, product, method)).startsWith(LOCAL_BANNER));
    }
    assert.match(await driver.eval("document.querySelector('[data-outbox=\"waiting\"]')?.textContent ?? ''"), /^⏳ [1-3] بانتظار الإرسال$/);
    await driver.waitFor("!document.querySelector('[data-outbox=\"waiting\"]')", { timeoutMs: 90000 });
    const keys = [...new Set(saleRequests().map((r) => r.headers["idempotency-key"]))];
    assert.equal(keys.length, 3);
    assertEachOnce(already, keys);
    assert.ok(saleRequests().length > 3, "some sales were sent more than once");
  } finally {
    await driver.stop();
  }
});

test("a sale the server refuses for good stays stored as refused, is logged with its key and is not sent again", async () => {
  store.clearRequests();
  store.fail({ path: SALES, method: "POST", status: 422, body: { error: { code: "invalid_items", message: "unknown variant" } }, times: 1 });
  const driver = await startSignedIn();
  try {
    assert.ok((await sell(driver, "var_dates_1kg", "1")).startsWith(LOCAL_BANNER));
    await driver.waitFor("document.querySelector('[data-outbox=\"refused\"]')?.textContent === '⚠ 1 مرفوضة'");
    const [refused] = saleRequests();
    const key = refused.headers["idempotency-key"];
    await waitUntil(() => driver.stderr.includes(key), "the error log line", 30000);
    const line = driver.stderr.split("\n").find((l) => l.includes(key));
    assert.match(line, /^\[ERROR\] .*sale refused by the store server/);
    // A later sale goes through, and every waiting sale with it; the refused one stays put.
    assert.match(await sell(driver, "var_coffee_250", "1"), /^تمت معالجة الفاتورة /);
    await sleep(1000);
    assert.equal(saleRequests().filter((r) => r.headers["idempotency-key"] === key).length, 1);
    assert.ok(!store.sales().some((s) => s.key === key));
    const kept = await driver.eval(`new Promise((resolve) => {
      const open = indexedDB.open("quellor-sales");
      open.onsuccess = () => {
        const all = open.result.transaction("outbox").objectStore("outbox").getAll();
        all.onsuccess = () => resolve(all.result.map((s) => [s.key, s.status, s.tenantId, s.registerId]));
      };
    })`);
    assert.deepEqual(kept, [[key, "refused", "t_south", "reg_south_1"]]);
  } finally {
    await driver.stop();
  }
});

test("a server that never answers: the checkout ends after the time limit, the sale reaches the server once", async () => {
  store.clearRequests();
  const already = store.sales().map((s) => s.key);
  // The fixture holds the first send for 40 s, well past the 15 s limit, and then records it
  // all the same.
  store.fail({ path: SALES, method: "POST", delayMs: 40000, times: 1 });
  const driver = await startSignedIn();
  try {
    assert.ok((await sell(driver, "var_saffron_5", "1")).startsWith(LOCAL_BANNER));
    // The checkout gave up while the server still held the request.
    const [held] = saleRequests();
    assert.ok(!store.sales().some((s) => s.key === held.headers["idempotency-key"]));
    await waitUntil(() => store.sales().length === already.length + 1, "the sale on the server", 60000);
    await driver.waitFor("!document.querySelector('[data-outbox=\"waiting\"]')", { timeoutMs: 30000 });
    // Let the held first send end too: it must not add a second sale.
    await sleep(Math.max(0, Date.parse(held.at) + 41000 - Date.now()));
    assertEachOnce(already, [held.headers["idempotency-key"]]);
    assert.ok(saleRequests().length >= 2);
  } finally {
    await driver.stop();
  }
});

for (const [name, rule] of [
  ["the server records it after the kill", { delayMs: 6000 }],
  ["the server never gets it", { delayMs: 6000, drop: true }],
]) {
  test(`a sale in flight when the workstation is killed reaches the server once after a restart (${name})`, async () => {
    store.clearRequests();
    const already = store.sales().map((s) => s.key);
    store.fail({ path: SALES, method: "POST", times: 1, ...rule });
    let driver = await startSignedIn();
    let key;
    try {
      await click(driver, '[data-product="var_water_12"]');
      await click(driver, ".pos-btn-checkout");
      await click(driver, '[data-method="2"]');
      await waitUntil(() => saleRequests().length === 1, "the sale request in flight");
      key = saleRequests()[0].headers["idempotency-key"];
      driver.child.kill("SIGKILL");
      await driver.exited;
    } finally {
      if (driver.child.exitCode === null && driver.child.signalCode === null) await driver.stop();
    }
    // The killed instance's web processes go with it; give them a moment to leave.
    await sleep(1000);
    driver = await startSignedIn();
    try {
      await waitUntil(() => store.sales().some((s) => s.key === key), "the sale on the server after the restart", 30000);
      await driver.waitFor("!document.querySelector('[data-outbox=\"waiting\"]')", { timeoutMs: 30000 });
      await sleep(Math.max(0, Date.parse(saleRequests()[0].at) + 7000 - Date.now()));
      assertEachOnce(already, [key]);
      assert.deepEqual(store.sales().find((s) => s.key === key).body, {
        items: [{ variant_id: "var_water_12", quantity: 1 }],
        payments: [{ method: "card", amount: "15.00" }],
      });
    } finally {
      await driver.stop();
    }
  });
}
