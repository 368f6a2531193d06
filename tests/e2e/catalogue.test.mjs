// The cashier's catalogue on a till signed in to the store-server fixture, in the real
// workstation, while the catalogue query fails: a 5xx envelope, a hang past the request's
// time limit, a 401 that ends the session. No built-in sample product ever shows: the grid
// keeps the last catalogue that the store's server sent, or, with none yet, says that it
// could not be loaded and asks again; scans still go to the server.
//
//   node --test --test-concurrency=1 tests/e2e/catalogue.test.mjs

import assert from "node:assert/strict";
import { after, afterEach, before, test } from "node:test";
import { Driver, freshHome, setField, tearDown, until } from "./harness.mjs";
import { CART_LINES, signInHome, startStoreRig, typeScannerBurst } from "./pos-support.mjs";

const STOCK = "/api/v1/pos/stock";

let display;
let store;
let rigHome;
/** The workstation of the running test: one at a time, since they share the runtime folder. */
let till = null;

before(async () => {
  ({ display, store, home: rigHome } = await startStoreRig());
});

afterEach(async () => {
  await tearDown(till ?? {});
  till = null;
});

after(() => tearDown({ store, home: rigHome, display }));

// Records every product card and every state of the grid's notice that the page ever puts in
// its document (a mutation observer runs before the frame is painted).
const WATCH = `(() => {
  window.__seen = { samples: [], notices: [] };
  const look = () => {
    for (const card of document.querySelectorAll(".pos-product-card")) {
      if (/^p[1-6]$/.test(card.dataset.product) && !__seen.samples.includes(card.dataset.product)) __seen.samples.push(card.dataset.product);
    }
    const notice = document.querySelector("[data-catalogue]")?.dataset.catalogue;
    if (notice && __seen.notices.at(-1) !== notice) __seen.notices.push(notice);
  };
  look();
  new MutationObserver(look).observe(document.body, { childList: true, subtree: true, attributes: true });
  return true;
})()`;

const CARDS = "[...document.querySelectorAll('.pos-product-card')].map((c) => c.dataset.product)";
const ALL_STOCK = () => store.data.stock.map((s) => s.variant_id);
const stockRequests = () => store.requests().filter((r) => r.method === "GET" && r.path.startsWith(STOCK));

/** A workstation signed in to the fixture on a fresh home, with `rules` in place before it starts. */
async function startTill(rules = []) {
  store.reset();
  const home = freshHome();
  await signInHome(store, home.home);
  for (const rule of rules) store.fail(rule);
  till = { home };
  const driver = await Driver.start({ display: display.display, home: home.home });
  till.driver = driver;
  await driver.waitFor("document.querySelector('.pos-layout')");
  await driver.eval(WATCH);
  return driver;
}

/** Waits until the page has handled what it has received: two frames and a turn after them. */
const drained = (driver) => driver.eval("new Promise((resolve) => requestAnimationFrame(() => requestAnimationFrame(() => setTimeout(() => resolve(true), 0))))");

test("a 5xx envelope at start: no sample product; the grid says the catalogue could not be loaded, scans reach the server, and a retry loads it", async () => {
  const driver = await startTill([{ path: STOCK, method: "GET", status: 503, times: 2 }]);
  await driver.waitFor("document.querySelector('[data-catalogue=\"unavailable\"]')");
  assert.match(await driver.eval("document.querySelector('[data-catalogue]').textContent"), /تعذّر تحميل كتالوج المتجر من الخادم\./);
  assert.deepEqual(await driver.eval(CARDS), []);

  // A scan still reaches the store server and adds what it names, once the working session
  // has come back (its fetch has ended, and the page has handled what followed).
  await driver.waitFor("performance.getEntriesByType('resource').some((e) => e.name.endsWith('/working-session'))");
  await drained(driver);
  await driver.eval("(document.activeElement?.blur(), true)");
  // A loaded machine can stretch a burst past the scan bridge's pace: it is typed again.
  await until(async () => (await typeScannerBurst(driver, display.display, "6281000000055")) > 0, { what: "a scanner burst taken as one scan" });
  await driver.waitFor(`(${CART_LINES}).join() === "var_saffron_5x1"`);

  // It is asked for again by itself; the second failure leaves the notice up.
  await until(() => stockRequests().length >= 2, { what: "the catalogue asked for again" });
  // The button asks at once (when the pause has not ended first); the third query succeeds.
  await driver.eval("(document.querySelector('[data-action=\"retry-catalogue\"]')?.click(), true)");
  await driver.waitFor(`(${CARDS}).join() === ${JSON.stringify(ALL_STOCK().join())}`);
  const seen = await driver.eval("__seen");
  assert.deepEqual(seen.samples, []);
  // The notice may have changed before the page was watched; it said no more than these.
  assert.equal(seen.notices.at(-1), "unavailable");
  assert.ok(seen.notices.every((notice) => notice === "loading" || notice === "unavailable"), JSON.stringify(seen.notices));
});

test("a catalogue query that hangs past its time limit: the grid waits, says it could not be loaded, then loads it; no sample product", async () => {
  const driver = await startTill([{ path: STOCK, method: "GET", delayMs: 20000, times: 1 }]);
  await until(() => stockRequests().length === 1, { what: "the hanging catalogue query" });
  assert.deepEqual(await driver.eval(CARDS), []);
  // The request's time limit (15 s), the pause before the next try (2 s), that try.
  await driver.waitFor(`(${CARDS}).join() === ${JSON.stringify(ALL_STOCK().join())}`, { timeoutMs: 60000 });
  const seen = await driver.eval("__seen");
  assert.deepEqual(seen.samples, []);
  assert.deepEqual(seen.notices, ["loading", "unavailable"]);
});

test("a 401 keeps the last catalogue that the store's server sent; a cleared search shows it whole in its first frame", async () => {
  const driver = await startTill();
  await driver.waitFor(`(${CARDS}).join() === ${JSON.stringify(ALL_STOCK().join())}`);
  store.fail({ path: STOCK, method: "GET", status: 401, body: { error: { code: "unauthorized", message: "token expired", retryable: false } }, times: 1 });
  await driver.calls();
  await setField(driver, ".pos-search-input", "قهوة");
  // The 401 ends the stored session; the query's failure reaches the screen after that.
  await driver.waitForCalls((calls) => calls.some((call) => call.name === "clear_auth_session"), { what: "the session ended by the 401" });
  await drained(driver);
  assert.deepEqual(await driver.eval(CARDS), ["var_coffee_250"]);
  assert.equal(await driver.eval("document.querySelector('[data-catalogue]')"), null);

  // "مسح": the frame after the click already shows every product.
  const before = stockRequests().length;
  const firstFrame = await driver.eval(`new Promise((resolve) => {
    [...document.querySelectorAll('.pos-search-bar button')].find((b) => b.textContent.trim() === "مسح").click();
    requestAnimationFrame(() => resolve(${CARDS}));
  })`);
  assert.deepEqual(firstFrame, ALL_STOCK());
  // Its query goes out (without a session now, and is refused): the catalogue stays.
  await until(() => stockRequests().slice(before).some((r) => r.path === STOCK), { what: "the empty search's catalogue query" });
  await driver.waitForCalls((calls) => calls.some((call) => call.name === "clear_auth_session"), { what: "the refused query handled" });
  await drained(driver);
  assert.deepEqual(await driver.eval(CARDS), ALL_STOCK());
  assert.deepEqual((await driver.eval("__seen")).samples, []);
});
