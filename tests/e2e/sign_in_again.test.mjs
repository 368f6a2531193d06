// A store server that ends the sign-in in mid-shift, as a real one does when its tokens
// expire, in the real workstation: the next call's 401 asks for the sign-in at once, over
// the workstation, while the top bar says so; once the cashier has signed in again (with
// real keys), the cart is still there, the waiting sale goes out and a new sale reaches the
// server once. The connection badge says "connected" only while the server answers.
//
//   node --test --test-concurrency=1 tests/e2e/sign_in_again.test.mjs

import assert from "node:assert/strict";
import { existsSync, readFileSync } from "node:fs";
import path from "node:path";
import { after, before, test } from "node:test";
import { DATA_DIR, click, resizeMainWindow, setField, tearDown, until, windowId, x11 } from "./harness.mjs";
import { CART_LINES, signInHome, startCashier, startStoreRig } from "./pos-support.mjs";

const SALES = "/api/v1/pos/registers/reg_south_1/sales";
const LOCAL_BANNER = "تم إتمام البيع محلياً (";
const DIALOG = 'dialog[data-dialog="sign-in-again"]';
const GREEN = "rgb(230, 244, 234)";
const SEARCH = ".pos-search-bar input";

let display;
let store;
let home;
let driver;
let signedIn;

before(async () => {
  ({ display, store, home } = await startStoreRig());
  signedIn = await signInHome(store, home.home);
  driver = await startCashier({ display: display.display, home: home.home, store });
  await driver.waitFor("document.querySelector('[data-product=\"var_oud_50\"]')");
});

after(() => tearDown({ driver, display, store, home }));

const sessionFile = () => path.join(home.home, DATA_DIR, "quellor-session.json");
const banner = () => driver.eval("document.querySelector('[role=status]')?.textContent ?? null");
const badge = () =>
  driver.eval(`(() => {
    const element = document.querySelector(".workstation__badge--connection");
    return { text: element.textContent, background: getComputedStyle(element).backgroundColor };
  })()`);
const waitForBadge = (text) =>
  driver.waitFor(`document.querySelector(".workstation__badge--connection")?.textContent === ${JSON.stringify(`${text}: ${store.url}`)}`);
const saleSends = (key) => store.requests().filter((r) => r.method === "POST" && r.path === SALES && r.headers["idempotency-key"] === key);

/** Types into the main window with real keys, through the X server. */
async function keys(...steps) {
  await x11(display.display, "xdotool", ["windowfocus", "--sync", await windowId(display.display, "Quellor")]);
  for (const [kind, text] of steps) await x11(display.display, "xdotool", kind === "type" ? ["type", "--delay", "40", text] : ["key", "--delay", "60", ...text.split(" ")]);
}

/** The top bar and the sign-in over the workstation, as WebKitGTK lays them out. */
const LAYOUT = `(() => {
  const box = (element) => { const r = element.getBoundingClientRect(); return { top: r.top, bottom: r.bottom, left: r.left, right: r.right, height: r.height }; };
  const bar = document.querySelector(".workstation__topbar");
  const badge = document.querySelector(".workstation__badge--connection");
  return {
    bar: box(bar),
    barOverflows: bar.scrollWidth > bar.clientWidth,
    badge: box(badge),
    signOut: box(document.querySelector(".workstation__topbar-actions button.boot__button")),
    dialog: box(document.querySelector(${JSON.stringify(DIALOG)})),
    email: box(document.getElementById("email")),
    submit: box(document.querySelector(${JSON.stringify(`${DIALOG} button[type=submit]`)})),
    height: innerHeight,
  };
})()`;

test("a 401 in mid-shift asks for the sign-in over the workstation; after it the cart is there and the sales go out once", async () => {
  await waitForBadge("● متصل");
  assert.equal((await badge()).background, GREEN);

  // A sale whose first send the server fails with its own 5xx envelope waits, and the top bar
  // no longer says connected. It asks for a long pause: only the sign-in below sends it again.
  store.fail({
    path: SALES,
    method: "POST",
    newKey: true,
    times: 1,
    status: 503,
    body: { error: { code: "unavailable", message: "maintenance", retryable: true }, retry_after: 600 },
  });
  await click(driver, '[data-product="var_coffee_250"]');
  await click(driver, ".pos-btn-checkout");
  await click(driver, '[data-method="1"]');
  await until(async () => (await banner())?.startsWith(LOCAL_BANNER), { what: "the sale kept to be sent later" });
  const [waitingKey, ...more] = [...new Set(store.requests().filter((r) => r.method === "POST" && r.path === SALES).map((r) => r.headers["idempotency-key"]))];
  assert.equal(more.length, 0);
  await waitForBadge("● غير متصل");
  assert.notEqual((await badge()).background, GREEN);

  // The cashier goes on ringing up.
  await click(driver, '[data-product="var_oud_50"]');
  await click(driver, '[data-product="var_dates_1kg"]');
  await click(driver, '[data-product="var_oud_50"]');
  const cart = await driver.eval(CART_LINES);
  assert.deepEqual(cart, ["var_oud_50x2", "var_dates_1kgx1"]);
  await driver.eval("(window.__workstation = document.querySelector('.workstation'), true)");

  // The server ends the sign-in; the next call (the catalogue search for a term) gets a 401.
  store.expireSignIns();
  await setField(driver, SEARCH, "oud");
  await driver.waitFor(`document.querySelector(${JSON.stringify(DIALOG)})?.open === true`);
  assert.ok(store.requests().some((r) => r.path.startsWith("/api/v1/pos/stock?term=oud") && r.headers.authorization === `Bearer ${signedIn.token}`));
  await waitForBadge("● يلزم تسجيل الدخول");
  assert.notEqual((await badge()).background, GREEN);
  assert.equal(existsSync(sessionFile()), false);
  // The workstation is the same one underneath, with its cart; the sign-in keeps its store.
  assert.equal(await driver.eval("window.__workstation === document.querySelector('.workstation') && window.__workstation.isConnected"), true);
  assert.deepEqual(await driver.eval(CART_LINES), cart);
  assert.deepEqual(await driver.eval("[document.getElementById('subdomain').value, document.getElementById('subdomain').disabled, document.activeElement.id]"), [
    "south",
    true,
    "email",
  ]);

  // The top bar stays one line above the sign-in, which fits below it, at the smallest and the usual size.
  for (const [width, height] of [
    [940, 600],
    [1280, 820],
  ]) {
    await resizeMainWindow(driver, display.display, width, height);
    const layout = await driver.eval(LAYOUT);
    const detail = JSON.stringify(layout);
    assert.equal(layout.bar.height, 60, detail);
    assert.equal(layout.barOverflows, false, detail);
    for (const part of [layout.badge, layout.signOut]) assert.ok(part.top >= layout.bar.top && part.bottom <= layout.bar.bottom && part.left >= layout.bar.left, detail);
    assert.ok(layout.dialog.top >= layout.bar.bottom, detail);
    for (const part of [layout.email, layout.submit]) assert.ok(part.top >= layout.bar.bottom && part.bottom <= layout.height, detail);
  }

  // A sign-in that the server fails with its 5xx envelope says so, and the sign-in stays.
  store.fail({ path: "/api/v1/auth/login", method: "POST", times: 1, status: 503, body: { error: { code: "unavailable", message: "maintenance", retryable: true } } });
  await keys(["type", "layla@quellor.test"], ["key", "Tab"], ["type", "quellor-demo"]);
  await driver.waitFor("document.getElementById('password').value === 'quellor-demo'");
  await keys(["key", "Return"]);
  await driver.waitFor(`document.querySelector(${JSON.stringify(`${DIALOG} [role=alert]`)})`);
  assert.match(await driver.eval(`document.querySelector(${JSON.stringify(`${DIALOG} [role=alert]`)}).textContent`), /^Login failed \(503\): \{"error":\{"code":"unavailable"/);
  assert.equal(await driver.eval(`document.querySelector(${JSON.stringify(DIALOG)}).open`), true);
  assert.equal((await badge()).text, `● يلزم تسجيل الدخول: ${store.url}`);
  assert.equal(saleSends(waitingKey).length, 1, "nothing is sent before the sign-in");

  // Signed in again, with Enter in the password field, which has the focus back: the till carries on where it was.
  await driver.waitFor("document.activeElement === document.getElementById('password') && !document.getElementById('password').disabled");
  await keys(["key", "Return"]);
  await driver.waitFor(`!document.querySelector(${JSON.stringify(DIALOG)})`);
  await waitForBadge("● متصل");
  assert.equal((await badge()).background, GREEN);
  const renewed = JSON.parse(readFileSync(sessionFile(), "utf8"));
  assert.equal(renewed.tenant.id, "t_south");
  assert.notEqual(renewed.token, signedIn.token);
  assert.equal(await driver.eval("window.__workstation === document.querySelector('.workstation')"), true);
  assert.deepEqual(await driver.eval(CART_LINES), cart);

  // The waiting sale goes out under the new sign-in, and reaches the server once.
  await driver.waitFor("!document.querySelector('[data-outbox=\"waiting\"]')", { timeoutMs: 30000 });
  assert.deepEqual(
    saleSends(waitingKey).map((r) => r.headers.authorization),
    [`Bearer ${signedIn.token}`, `Bearer ${renewed.token}`],
  );
  assert.equal(store.sales().filter((s) => s.key === waitingKey).length, 1);

  // The cart is paid for now, and that sale reaches the server once.
  const before = await banner();
  await click(driver, ".pos-btn-checkout");
  await click(driver, '[data-method="2"]');
  await driver.waitFor(`(document.querySelector('[role=status]')?.textContent ?? null) !== ${JSON.stringify(before)}`, { timeoutMs: 30000 });
  assert.match(await banner(), /^تمت معالجة الفاتورة REG_SOUTH_1-\d{6} بنجاح/);
  const last = store.sales().at(-1);
  assert.deepEqual(last.body.items, [
    { variant_id: "var_oud_50", quantity: 2 },
    { variant_id: "var_dates_1kg", quantity: 1 },
  ]);
  assert.equal(saleSends(last.key).length, 1);
  assert.equal(saleSends(last.key)[0].headers.authorization, `Bearer ${renewed.token}`);
  assert.equal(store.sales().filter((s) => s.key === last.key).length, 1);
});

test("a server that hangs: not connected once the time limit has passed, until the next answer", async () => {
  await waitForBadge("● متصل");
  // One query per search text: the catalogue asks once the text has been still for a moment.
  // The server holds this one longer than the workstation waits for any answer.
  store.fail({ path: "/api/v1/pos/stock", method: "GET", times: 1, delayMs: 25_000 });
  await setField(driver, SEARCH, "dates");
  await until(() => store.requests().some((r) => r.method === "GET" && r.path === "/api/v1/pos/stock?term=dates"), { what: "the search" });
  await waitForBadge("● غير متصل");
  assert.notEqual((await badge()).background, GREEN);
  await setField(driver, SEARCH, "coffee");
  await waitForBadge("● متصل");
});
