// Sign-in in the real workstation under a virtual display: the address typed into the
// boot screen, sign-in against the store-server fixture from the built-in page
// (origin app://localhost), the workstation, the session file, a restart and sign-out
// (which leaves no file that holds the session).
//
//   node --test --test-concurrency=1 tests/e2e/signin.test.mjs

import assert from "node:assert/strict";
import { existsSync, readdirSync, readFileSync, writeFileSync } from "node:fs";
import path from "node:path";
import { after, before, test } from "node:test";
import { DATA_DIR, Driver, click, enterServerAddress, setField, submitSignIn, tearDown } from "./harness.mjs";
import { startStoreRig } from "./pos-support.mjs";

const UNCONFIGURED = "لم يُضبط عنوان الخادم. أضِفه في ملف الإعداد ثم أعيد التشغيل.";
const TOP_LINE = "المتجر: متجر الجنوب | الفرع: الفرع الرئيسي | الكاشير: ليلى الحربي";
const SESSION_TEXT =
  '{"token":"access-2","refreshToken":"refresh-2","user":{"id":"usr_layla","name":"ليلى الحربي","email":"layla@quellor.test","role":"cashier","permissions":["pos:read","pos:write","inventory:read"]},"tenant":{"id":"t_south","name":"متجر الجنوب","subdomain":"south","currency":"SAR"},"branch":{"id":"br_main","name":"الفرع الرئيسي"},"register":{"id":"reg_south_1","name":"كاشير الجنوب 1"}}';

let display;
let store;
let home;

before(async () => {
  ({ display, store, home } = await startStoreRig());
});

after(() => tearDown({ display, store, home }));

const dataFile = (name) => path.join(home.home, DATA_DIR, name);

const text = (driver, selector) => driver.eval(`document.querySelector(${JSON.stringify(selector)})?.textContent ?? null`);

test("an address typed into the boot screen, a sign-in against the store server, and the workstation", async () => {
  const driver = await Driver.start({ display: display.display, home: home.home });
  try {
    await driver.waitFor("document.querySelector('main.boot.boot--blocked h1')");
    assert.equal(await text(driver, "main.boot h1"), UNCONFIGURED);

    // The shell refuses plain http to another host: nothing is stored and nothing changes.
    await setField(driver, "#server-url-input", "http://pos.example.com");
    await click(driver, "button.boot__button");
    // Fixed wait: room for a change that must not come.
    await driver.eval("new Promise((resolve) => setTimeout(() => resolve(true), 300))");
    assert.equal(await text(driver, "main.boot h1"), UNCONFIGURED);
    assert.equal(existsSync(dataFile("quellor-desktop.json")), false);

    await enterServerAddress(driver, ` ${store.url}/ `);
    assert.equal(readFileSync(dataFile("quellor-desktop.json"), "utf8"), `{"web_app_url":"${store.url}"}`);

    await submitSignIn(driver, { subdomain: "SOUTH" });
    await driver.waitFor("document.querySelector('.workstation') || document.querySelector('[role=alert]')");
    assert.equal(await text(driver, "[role=alert]"), null);

    assert.deepEqual(
      await driver.eval("[...document.querySelectorAll('.workstation__nav-item')].map((b) => b.querySelectorAll('span')[1].textContent)"),
      ["نقطة البيع (الكاشير)", "إدارة المخزون", "الإعدادات والأجهزة"],
    );
    assert.equal(await driver.eval("document.querySelector('.workstation__topbar-title').nextElementSibling.textContent"), TOP_LINE);
    assert.equal(await text(driver, ".workstation__badge--online"), `● متصل: ${store.url}`);
    assert.equal(await driver.eval("document.querySelector('.workstation').dir"), "rtl");
    assert.equal(readFileSync(dataFile("quellor-session.json"), "utf8"), SESSION_TEXT);

    // The page's origin reaches the store server, which lets it in, preflights included.
    const requests = store.requests();
    assert.deepEqual([...new Set(requests.map((r) => r.headers.origin))], ["app://localhost"]);
    const calls = requests.filter((r) => r.method !== "OPTIONS");
    assert.deepEqual(
      calls.slice(0, 4).map((r) => `${r.method} ${r.path}`),
      ["POST /api/v1/auth/login", "GET /api/v1/auth/me", "POST /api/v1/auth/switch-tenant", "GET /api/v1/pos/registers"],
    );
    // Then only the cashier screen's own start: its working session and its catalogue.
    const cashierStart = new Set(["POST /api/v1/pos/registers/reg_south_1/working-session", "GET /api/v1/pos/stock"]);
    assert.deepEqual(calls.slice(4).map((r) => `${r.method} ${r.path}`).filter((call) => !cashierStart.has(call)), []);
    assert.equal(calls[0].headers["x-tenant-subdomain"], "SOUTH");
    assert.equal(calls[0].body, '{"email":"layla@quellor.test","password":"quellor-demo"}');
    assert.equal(calls[3].headers.authorization, "Bearer access-2");
    assert.equal(calls[3].headers["x-tenant-id"], "t_south");
    const preflights = requests.filter((r) => r.method === "OPTIONS").map((r) => r.path);
    for (const call of calls) assert.ok(preflights.includes(call.path), `no preflight for ${call.path}`);

  } finally {
    await driver.stop();
  }
});

test("a restart takes the session back from its file without the server, and signing out ends it", async () => {
  store.clearRequests();
  const driver = await Driver.start({ display: display.display, home: home.home });
  try {
    await driver.waitFor("document.querySelector('.workstation')");
    assert.equal(await driver.eval("document.querySelector('.workstation__topbar-title').nextElementSibling.textContent"), TOP_LINE);
    // The session is not asked of the server; only the cashier screen's start calls go out.
    const authCalls = () => store.requests().filter((r) => r.method !== "OPTIONS" && r.path.startsWith("/api/v1/auth/"));
    assert.deepEqual(authCalls(), []);
    // What a write killed halfway leaves behind: a temporary file holding the session.
    writeFileSync(dataFile(".quellor-session.json.K1ll3d"), SESSION_TEXT, { mode: 0o600 });

    await click(driver, ".workstation__topbar-actions button");
    await driver.waitFor("document.getElementById('email')");
    assert.equal(await driver.eval("document.getElementById('email').value"), "");
    assert.equal(existsSync(dataFile("quellor-session.json")), false);
    assert.deepEqual(readdirSync(path.dirname(dataFile("x"))).filter((name) => name.includes("session")), []);
    const posts = authCalls();
    assert.deepEqual(
      posts.map((r) => [r.path, r.headers.authorization, r.body, r.headers.origin]),
      [["/api/v1/auth/logout", "Bearer access-2", '{"refresh_token":"refresh-2"}', "app://localhost"]],
    );
  } finally {
    await driver.stop();
  }
});

test("a refused password shows the server's reply on the sign-in view and stores nothing", async () => {
  store.clearRequests();
  const driver = await Driver.start({ display: display.display, home: home.home });
  try {
    await driver.waitFor("document.getElementById('email')");
    await submitSignIn(driver, { password: "wrong" });
    await driver.waitFor("document.querySelector('[role=alert]')");
    assert.match(await text(driver, "[role=alert]"), /^Login failed \(401\): \{"error":\{"code":"invalid_credentials"/);
    assert.equal(existsSync(dataFile("quellor-session.json")), false);
    assert.equal(await driver.eval("document.getElementById('password').value"), "wrong");
  } finally {
    await driver.stop();
  }
});
