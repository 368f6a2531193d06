// Store-server replies the workstation must not trust, in the real shell against the
// store-server fixture: a redirect of a sign-in or a sale sends nothing to the address it
// points to (a second listener on 127.0.0.2 records whatever reaches it), an order number
// past what a double holds is delivered and shown as written, and a reply nested too deep
// fails only its own sale while the sale behind it reaches the server.
//
//   node --test --test-concurrency=1 tests/e2e/untrusted_replies.test.mjs

import assert from "node:assert/strict";
import { after, before, describe, test } from "node:test";
import { startRecordingListener } from "../fixtures/store-server/server.mjs";
import { Driver, click, enterServerAddress, freshHome, submitSignIn, tearDown, until } from "./harness.mjs";
import { signInHome, startCashier, startStoreRig } from "./pos-support.mjs";

const SALES = "/api/v1/pos/registers/reg_south_1/sales";
const LOGIN = "/api/v1/auth/login";
const LOCAL_BANNER = "تم إتمام البيع محلياً (";
const REDIRECTS = [301, 302, 307, 308];

let display;
let store;
let home;
let other;

before(async () => {
  ({ display, store, home } = await startStoreRig());
  other = await startRecordingListener({ host: "127.0.0.2" });
});

after(async () => {
  await other?.close();
  await tearDown({ display, store, home });
});

const banner = (driver) => driver.eval("document.querySelector('[role=status]')?.textContent ?? null");
const saleRequests = () => store.requests().filter((r) => r.method === "POST" && r.path === SALES);
const sendsOf = (key) => saleRequests().filter((r) => r.headers["idempotency-key"] === key);
const keysSent = () => [...new Set(saleRequests().map((r) => r.headers["idempotency-key"]))];
const onServer = (key) => store.sales().some((s) => s.key === key);

/** Rings up one product and pays with the method of that number; resolves with the new banner. */
async function sell(driver, productId, method) {
  const before = await banner(driver);
  await click(driver, `[data-product="${productId}"]`);
  await click(driver, ".pos-btn-checkout");
  await click(driver, `[data-method="${method}"]`);
  await driver.waitFor(`(document.querySelector('[role=status]')?.textContent ?? null) !== ${JSON.stringify(before)}`, { timeoutMs: 30000 });
  return banner(driver);
}

/** The outbox list's text for the sale `key`, once it shows `expected`; the list is closed again. */
async function listEntryShows(driver, key, expected) {
  await click(driver, '.workstation__topbar [data-outbox="waiting"]');
  const entry = `document.querySelector('[data-outbox-entry="${key}"]')?.textContent ?? ''`;
  await driver.waitFor(`(${entry}).includes(${JSON.stringify(expected)})`);
  const text = await driver.eval(entry);
  await click(driver, '[data-dialog="outbox"] .modal-close');
  await driver.waitFor("!document.querySelector('[data-dialog=\"outbox\"]')");
  return text;
}

/** Starts a workstation signed in to the south store in a home of its own; `work` runs with it. */
async function withCashier(work) {
  const own = freshHome();
  try {
    await signInHome(store, own.home);
    const driver = await startCashier({ display: display.display, home: own.home, store });
    try {
      await driver.waitFor("document.querySelector('[data-product=\"var_oud_50\"]')");
      await work(driver);
    } finally {
      await driver.stop();
    }
  } finally {
    own.remove();
  }
}

describe("a sign-in answered with a redirect", () => {
  let driver;

  before(async () => {
    driver = await Driver.start({ display: display.display, home: home.home });
    await driver.waitFor("document.getElementById('server-url-input') || document.getElementById('email')");
    if (await driver.eval("!!document.getElementById('server-url-input')")) await enterServerAddress(driver, store.url);
  });

  after(() => driver?.stop());

  for (const status of REDIRECTS) {
    test(`${status}: the e-mail and password go nowhere else, and the sign-in fails with an Arabic message`, async () => {
      store.clearRequests();
      store.fail({ path: LOGIN, method: "POST", status, location: `${other.url}${LOGIN}`, times: 1 });
      await driver.eval("(document.querySelector('[role=alert]')?.remove(), true)");
      await submitSignIn(driver, { subdomain: "south" });
      await driver.waitFor("document.querySelector('[role=alert]')?.textContent.includes('تحويل')");
      const message = await driver.eval("document.querySelector('[role=alert]').textContent");
      // The engine hides which 3xx it was; the message says what can be said.
      assert.match(message, /^ردّ خادم المتجر بتحويل \(HTTP 3xx\) ولم يُتّبع التحويل؛ /);
      assert.deepEqual(other.received(), []);
      assert.deepEqual(store.requests().filter((r) => r.method === "POST").map((r) => r.path), [LOGIN]);
      assert.equal(await driver.eval("!!document.querySelector('.workstation')"), false);
    });
  }
});

describe("a sale answered with a redirect", () => {
  for (const status of REDIRECTS) {
    test(`${status}: the sale goes nowhere else, waits under its key with the redirect on its list entry, and reaches the server once`, async () => {
      store.clearRequests();
      const already = keysSent();
      store.fail({ path: SALES, method: "POST", sameKey: true, status, location: `${other.url}${SALES}` });
      await withCashier(async (driver) => {
        assert.ok((await sell(driver, "var_water_12", "1")).startsWith(LOCAL_BANNER));
        const [key] = keysSent().filter((k) => !already.includes(k));
        await until(() => sendsOf(key).length >= 2, { what: "the redirected sale sent again" });
        assert.match(await listEntryShows(driver, key, "redirect 3xx"), /آخر خطأ: redirect 3xx/);
        store.endFailures();
        await until(() => onServer(key), { what: "the sale on the real server", timeoutMs: 60000 });
        await driver.waitFor("!document.querySelector('[data-outbox=\"waiting\"]')", { timeoutMs: 30000 });
        assert.equal(store.sales().filter((s) => s.key === key).length, 1);
        assert.deepEqual(other.received(), []);
      });
    });
  }
});

for (const [name, body, shown] of [
  ["an order id past 2^53 as a JSON number", '{"order_id":12345678901234567890,"grand_total":"2.00"}', "12345678901234567890"],
  ["a receipt number written 1.50 beside an order id of -3", '{"order_id":-3,"receipt_number":1.50}', "1.50"],
]) {
  test(`a reply with ${name} delivers the sale; the banner and the receipt show ${shown}`, async () => {
    store.clearRequests();
    const already = keysSent();
    // The server records the sale and answers with its own numbering, as written here.
    store.fail({ path: SALES, method: "POST", afterHandling: true, status: 201, body, times: 1 });
    await withCashier(async (driver) => {
      await driver.calls();
      assert.match(await sell(driver, "var_water_12", "2"), new RegExp(`^تمت معالجة الفاتورة ${shown.replace(".", "\\.")} بنجاح`));
      const calls = await driver.waitForCalls((all) => all.some((c) => c.name === "print_raw"));
      assert.ok(Buffer.from(calls.find((c) => c.name === "print_raw").args.data).toString("utf8").includes(`\nReceipt: ${shown}\n`));
      const [key] = keysSent().filter((k) => !already.includes(k));
      assert.equal(sendsOf(key).length, 1);
      assert.equal(await driver.eval("document.querySelector('[data-outbox]')"), null);
    });
  });
}

test("a reply nested 200,000 deep fails only its own sale: the sale behind it reaches the server, and the deep one goes once the server answers properly", async () => {
  store.clearRequests();
  const already = keysSent();
  // Both sales wait first; then the first one's replies are nested 200,000 arrays deep.
  store.fail({ path: SALES, method: "POST", status: 503, body: { error: { code: "busy", message: "busy", retryable: true } } });
  await withCashier(async (driver) => {
    assert.ok((await sell(driver, "var_saffron_5", "1")).startsWith(LOCAL_BANNER));
    assert.ok((await sell(driver, "var_water_12", "2")).startsWith(LOCAL_BANNER));
    const [deep, behind] = keysSent().filter((k) => !already.includes(k));
    assert.ok(deep && behind, "both sales were sent");
    store.endFailures();
    const deepSends = sendsOf(deep).length;
    store.fail({ path: SALES, method: "POST", key: deep, status: 201, body: `${"[".repeat(200_000)}${"]".repeat(200_000)}` });
    await until(() => onServer(behind), { what: "the sale behind the deep reply on the server", timeoutMs: 60000 });
    await until(() => sendsOf(deep).length >= deepSends + 2, { what: "the deep-answered sale sent again", timeoutMs: 60000 });
    assert.equal(onServer(deep), false);
    assert.match(await listEntryShows(driver, deep, "unreadable_reply: too-deep"), /unreadable_reply: too-deep/);
    assert.ok(!driver.stderr.includes("sales outbox pass failed"), "no pass failed");
    assert.ok(!driver.stderr.includes("Maximum call stack"), "no stack overflow");
    store.endFailures();
    await until(() => onServer(deep), { what: "the deep-answered sale on the server", timeoutMs: 60000 });
    await driver.waitFor("!document.querySelector('[data-outbox=\"waiting\"]')", { timeoutMs: 30000 });
  });
});

test("a catalogue reply announced past 64 MiB is refused unread: the grid says the catalogue could not be loaded, and the reason is logged", async () => {
  store.clearRequests();
  // 80 MiB of one product name: read whole, it would hold the page for many seconds.
  store.fail({ path: "/api/v1/pos/stock", method: "GET", status: 200, body: `[{"id":"big","price":"1.00","name":"${"x".repeat(80 * 1024 * 1024)}"}]`, times: 1 });
  const own = freshHome();
  try {
    await signInHome(store, own.home);
    const driver = await Driver.start({ display: display.display, home: own.home });
    try {
      // The fixture announces the length: the body is refused before it is read.
      await driver.waitFor("document.querySelector('[data-catalogue=\"unavailable\"]')", { timeoutMs: 60000 });
      assert.equal(await driver.eval("document.querySelectorAll('.pos-product-card').length"), 0);
      await until(() => driver.stderr.includes("the store server's catalogue cannot be read"), { what: "the catalogue's error in the log" });
      assert.match(driver.stderr, /too-large/);
    } finally {
      await driver.stop();
    }
  } finally {
    own.remove();
  }
});
