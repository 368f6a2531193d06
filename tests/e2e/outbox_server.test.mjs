// A waiting sale and the server it belongs to, in the real workstation against two
// store-server fixtures on two ports: another address saved while a sale waits asks first,
// ends the session at its own server, and never sends the sale (or a token) to the new
// one; a store whose server lists no register says so and sends the sale once one exists;
// a banner that said a sale "will be sent" says when it reached the server.
//
//   node --test --test-concurrency=1 tests/e2e/outbox_server.test.mjs

import assert from "node:assert/strict";
import { readFileSync } from "node:fs";
import path from "node:path";
import { after, before, test } from "node:test";
import { startStoreServer } from "../fixtures/store-server/server.mjs";
import { DATA_DIR, Driver, click, freshHome, setField, sleep, submitSignIn, tearDown, until } from "./harness.mjs";
import { signInHome, startCashier, startStoreRig } from "./pos-support.mjs";

const SOUTH_SALES = "/api/v1/pos/registers/reg_south_1/sales";
const REACHED = /^تم إتمام البيع \(.+\) — وصل إلى السيرفر: الفاتورة \S+$/;
const WILL_BE_SENT = /— سيُرسل للسيرفر عند الاتصال$/;

let display;
let store;
let other;
let home;

before(async () => {
  ({ display, store, home } = await startStoreRig());
  other = await startStoreServer();
});

after(async () => {
  await other?.close();
  await tearDown({ display, store, home });
});

const banner = (driver) => driver.eval("document.querySelector('[data-sale-banner]')?.textContent ?? null");
const storedAddress = (own) => JSON.parse(readFileSync(path.join(own, DATA_DIR, "quellor-desktop.json"), "utf8")).web_app_url;
const openTab = (driver, label) =>
  driver.eval(`([...document.querySelectorAll('.workstation__nav button')].find((b) => b.textContent.includes(${JSON.stringify(label)})).click(), true)`);
const leaveLines = (driver) => driver.eval("[...document.querySelectorAll('[data-dialog=\"leave\"] [data-leave-line]')].map((p) => p.textContent)");

/** Rings up one product and pays cash; resolves once the checkout's banner is up. */
async function sellOne(driver, product) {
  await driver.waitFor(`document.querySelector('[data-product="${product}"]')`);
  await click(driver, `[data-product="${product}"]`);
  await click(driver, ".pos-btn-checkout");
  await click(driver, '[data-method="1"]');
  await driver.waitFor("document.querySelector('[data-sale-banner]')", { timeoutMs: 30000 });
  return driver.eval("document.querySelector('[data-sale-banner]').dataset.saleBanner");
}

async function withHome(work) {
  const own = freshHome();
  let driver;
  try {
    driver = await work(own.home, (started) => (driver = started));
  } finally {
    await driver?.stop();
    own.remove();
  }
}

test("a banner that said the sale will be sent says it reached the server when the outbox sends it", async () => {
  await withHome(async (own, hold) => {
    await signInHome(store, own);
    // The first send meets a server in trouble; the outbox's next one goes through.
    store.fail({ path: SOUTH_SALES, method: "POST", status: 503, times: 1 });
    const driver = hold(await startCashier({ display: display.display, home: own, store }));
    const key = await sellOne(driver, "var_water_12");
    assert.match(await banner(driver), WILL_BE_SENT);
    await until(() => store.sales().some((sale) => sale.key === key), { what: "the sale on the server" });
    await driver.waitFor(`/وصل إلى السيرفر/.test(document.querySelector('[data-sale-banner]').textContent)`);
    const reached = await banner(driver);
    assert.match(reached, REACHED);
    assert.ok(reached.endsWith(String(store.sales().find((sale) => sale.key === key).receipt_number)), reached);
    return driver;
  });
});

test("another server address while a sale waits: asked first, naming it; the session ends at its own server; nothing goes to the new one until the till is back", async () => {
  await withHome(async (own, hold) => {
    const session = await signInHome(store, own);
    // Server A takes no sale for now: the sale waits for it.
    store.fail({ path: SOUTH_SALES, method: "POST", status: 503 });
    let driver = hold(await startCashier({ display: display.display, home: own, store }));
    const key = await sellOne(driver, "var_water_12");
    await until(async () => WILL_BE_SENT.test(await banner(driver)), { what: "the sale waiting" });

    await openTab(driver, "الإعدادات");
    await driver.waitFor("document.getElementById('settings-server-url')");
    await setField(driver, "#settings-server-url", other.url);
    await click(driver, "[data-action=save-server]");
    await driver.waitFor("document.querySelector('[data-dialog=\"leave\"]')");
    const lines = await leaveLines(driver);
    assert.ok(lines.some((line) => line.includes(key)), `the question names the sale: ${JSON.stringify(lines)}`);
    assert.ok(lines[0].includes(`لا تُرسل إلى ${other.url}`) && lines[0].includes(`بعد تسجيل الدخول إلى المتجر متجر الجنوب على الخادم ${store.url}`), lines[0]);
    // Nothing is saved before the answer.
    assert.equal(storedAddress(own), store.url);
    await click(driver, '[data-dialog="leave"] [data-leave="leave"]');

    // Signed out at A (its refresh token went there), then the new address stored, and the sign-in shown.
    await driver.waitFor("document.getElementById('email')");
    await until(() => storedAddress(own) === other.url, { what: "the new address stored" });
    const logouts = store.requests().filter((r) => r.method === "POST" && r.path === "/api/v1/auth/logout");
    assert.deepEqual(logouts.map((r) => r.json), [{ refresh_token: session.refreshToken }]);
    // The new server has seen nothing of the session: no token, no sale, no logout.
    const leaked = other.requests().filter((r) => JSON.stringify(r).includes(session.token) || JSON.stringify(r).includes(session.refreshToken));
    assert.deepEqual(leaked, []);

    // Signed in to the south store of server B: A's sale stays listed, on the device, and is not sent to B.
    store.endFailures();
    await submitSignIn(driver, { subdomain: "south" });
    await driver.waitFor("document.querySelector('.workstation__topbar [data-outbox=\"waiting\"]')");
    await click(driver, '.workstation__topbar [data-outbox="waiting"]');
    await driver.waitFor(`document.querySelector('[data-outbox-entry="${key}"][data-elsewhere="true"]')`);
    assert.deepEqual(
      await driver.eval(`(() => { const e = document.querySelector('[data-outbox-entry="${key}"]'); return [e.dataset.elsewhere, e.dataset.onDisk, e.querySelector('[data-field=where]').textContent]; })()`),
      ["true", "true", `يُرسل بعد تسجيل الدخول إلى المتجر متجر الجنوب على الخادم ${store.url}`],
    );
    // The close question says when it goes: after signing in to its store on A, not at the next start.
    await driver.eval("document.querySelector('[data-dialog=\"outbox\"] .pos-btn-cancel').click(), true");
    await driver.request({ window: "main", close: true });
    await driver.waitFor("document.querySelector('[data-dialog=\"leave\"]')");
    assert.deepEqual(await leaveLines(driver), [
      `1 من المبيعات لم يؤكدها السيرفر بعد؛ محفوظة على الجهاز وتُرسل بعد تسجيل الدخول إلى المتجر متجر الجنوب على الخادم ${store.url}`,
    ]);
    await click(driver, '[data-dialog="leave"] [data-leave="stay"]');
    // The only check that nothing more happens: B's sign-in and first catalogue calls are done and the outbox has had its passes.
    await until(() => other.requests().some((r) => r.path.endsWith("/working-session")), { what: "B's working session" });
    await sleep(3000);
    assert.deepEqual(other.requests().filter((r) => r.path.endsWith("/sales") || r.headers["idempotency-key"] === key), []);
    assert.equal(store.sales().some((sale) => sale.key === key), false);

    // Back on A: the question is not asked (no sale waits for B), the till signs in to A, and the sale goes there once.
    await openTab(driver, "الإعدادات");
    await driver.waitFor("document.getElementById('settings-server-url')");
    await setField(driver, "#settings-server-url", store.url);
    await click(driver, "[data-action=save-server]");
    await driver.waitFor("document.getElementById('email')");
    await submitSignIn(driver, { subdomain: "south" });
    await until(() => store.sales().some((sale) => sale.key === key), { what: "the sale on its own server" });
    assert.equal(store.sales().filter((sale) => sale.key === key).length, 1);
    assert.deepEqual(other.requests().filter((r) => r.headers["idempotency-key"] === key), []);
    await driver.waitFor("!document.querySelector('.workstation__topbar [data-outbox=\"waiting\"]')");
    return driver;
  });
});

test("a store whose server lists no register: said on the banner and in the list, kept, not asked in a tight loop, and sent once a register exists", async () => {
  await withHome(async (own, hold) => {
    // Jeddah Corner has no register on the server.
    await signInHome(store, own, { email: "sami@quellor.test", subdomain: "jed" });
    const driver = hold(await Driver.start({ display: display.display, home: own }));
    await driver.waitFor("document.querySelector('.pos-layout')");
    const registersAsked = () => store.requests().filter((r) => r.method === "GET" && r.path === "/api/v1/pos/registers");
    // The cashier screen's own look for the till's register comes first.
    await until(() => registersAsked().length >= 1, { what: "the cashier screen's look for a register" });
    const before = registersAsked().length;
    const key = await sellOne(driver, "var_water_12");
    await driver.waitFor("/لا يوجد في سيرفر المتجر صندوق بيع لهذه المحطة/.test(document.querySelector('[data-sale-banner]').textContent)");
    assert.match(await banner(driver), /محفوظ على الجهاز ويُرسل عند إضافة صندوق$/);

    await click(driver, '.workstation__topbar [data-outbox="waiting"]');
    await driver.waitFor(`document.querySelector('[data-outbox-entry="${key}"] [data-field=no-register]')`);
    assert.deepEqual(
      await driver.eval(`(() => { const e = document.querySelector('[data-outbox-entry="${key}"]'); return [e.dataset.noRegister, e.dataset.onDisk]; })()`),
      ["true", "true"],
    );
    // A growing pause: the third look for a register comes some six seconds after the first, with no more in between.
    await until(() => registersAsked().length - before >= 3, { what: "three looks for a register" });
    assert.ok(registersAsked().length - before <= 4, `looks for a register: ${registersAsked().length - before}`);
    assert.deepEqual(store.sales().filter((sale) => sale.key === key), []);

    store.addRegister({ id: "reg_jed_1", tenant_id: "t_jeddah", name: "كاشير جدة 1" });
    await until(() => store.sales().some((sale) => sale.key === key), { what: "the sale on the new register", timeoutMs: 60000 });
    assert.equal(store.sales().find((sale) => sale.key === key).register_id, "reg_jed_1");
    await driver.waitFor(`/وصل إلى السيرفر/.test(document.querySelector('[data-sale-banner]').textContent)`);
    assert.match(await banner(driver), REACHED);
    await driver.waitFor(`!document.querySelector('[data-outbox-entry="${key}"]')`);
    return driver;
  });
});
