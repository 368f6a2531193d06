// The settings, dashboard and inventory views in the real workstation under a virtual
// display: what the shell answers and receives for the settings view's devices and
// address, and the inventory's sample stock across tab changes.
//
//   node --test --test-concurrency=1 tests/e2e/settings_inventory.test.mjs

import assert from "node:assert/strict";
import { readFileSync } from "node:fs";
import path from "node:path";
import { after, before, test } from "node:test";
import { DATA_DIR, Driver, click, setField, tearDown } from "./harness.mjs";
import { signInOwnerHome, startStoreRig } from "./pos-support.mjs";

const TEXT = {
  printOk: "تم إرسال أمر طباعة الإيصال التجريبي بنجاح.",
  drawerOk: "تم إرسال نبضة فتح درج النقدية بنجاح.",
  upToDate: "أنت تستخدم أحدث إصدار معتمد من تطبيق كويلوري.",
  defaultPrinter: "(طابعة النظام الافتراضية)",
  low: "نقص مخزون",
  inStock: "متوفر",
};

let display;
let store;
let home;
let driver;

const dataFile = (name) => path.join(home.home, DATA_DIR, name);

before(async () => {
  ({ display, store, home } = await startStoreRig());
  await signInOwnerHome(store, home.home, { permissions: ["pos:read", "pos:write", "inventory:read"] });
  driver = await Driver.start({ display: display.display, home: home.home });
  await driver.waitFor("document.querySelector('.workstation')");
});

after(() => tearDown({ driver, display, store, home }));

const text = (selector) => driver.eval(`document.querySelector(${JSON.stringify(selector)})?.textContent ?? null`);
const openTab = (tab) => click(driver, `.workstation__nav-item[data-tab=${tab}]`);
/** Lets the page finish what a click started (its promises and the next render): a fixed
 * wait, used only to show that nothing changes. */
const settle = () => driver.eval("new Promise((resolve) => setTimeout(() => requestAnimationFrame(() => resolve(true)), 50))");

const ascii = (line) => [...line].map((c) => c.charCodeAt(0));
const RULE = [...Array(32).fill(0x2d), 0x0a];
const DEFAULT_TEST_PRINT = [
  0x1b, 0x40, 0x1b, 0x61, 0x01,
  ...ascii("QUELLOR PRINTER TEST\n"),
  ...RULE,
  ...ascii("Printer: Default\n"),
  ...ascii("Workstation: Windows PC POS\n"),
  ...ascii("Hardware connection: OK\n"),
  ...RULE,
  0x1d, 0x56, 0x00,
];

test("settings: the shell's application information, the printer list and what a start asks", async () => {
  await driver.calls(); // forget the start-up's calls
  await openTab("settings");
  const asked = await driver.waitForCalls((calls) => ["app_info", "list_printers"].every((name) => calls.some((c) => c.name === name)));
  assert.deepEqual(
    asked.filter((c) => c.name === "app_info" || c.name === "list_printers").map((c) => [c.window, c.name, c.args]).sort(),
    [
      ["main", "app_info", {}],
      ["main", "list_printers", {}],
    ],
  );
  await driver.waitFor("document.querySelector('[data-part=product-name]')?.textContent === 'Quellor'");
  assert.equal(await text("[data-part=version-line]"), "الإصدار الحالي: v0.2.0 (linux)");
  assert.deepEqual(await driver.eval("[...document.querySelectorAll('#settings-printer option')].map((o) => [o.value, o.textContent])"), [
    ["", TEXT.defaultPrinter],
  ]);
  assert.equal(await driver.eval("document.getElementById('settings-server-url').value"), store.url);
});

test("settings: the test print's bytes and the drawer call as the shell received them", async () => {
  await driver.calls();
  await click(driver, "[data-action=test-print]");
  await driver.waitFor(`document.querySelector('[data-part=hardware-status]')?.textContent === ${JSON.stringify(TEXT.printOk)}`);
  await click(driver, "[data-action=test-drawer]");
  await driver.waitFor(`document.querySelector('[data-part=hardware-status]')?.textContent === ${JSON.stringify(TEXT.drawerOk)}`);

  const calls = (await driver.calls()).filter((c) => ["print_raw", "open_cash_drawer"].includes(c.name));
  assert.deepEqual(calls, [
    { window: "main", name: "print_raw", args: { data: DEFAULT_TEST_PRINT } },
    { window: "main", name: "open_cash_drawer", args: {} },
  ]);
  assert.equal(DEFAULT_TEST_PRINT.length, 164);
  assert.deepEqual(
    await driver.eval("(() => { const s = getComputedStyle(document.querySelector('[data-part=hardware-status]')); return [s.backgroundColor, s.color, s.fontWeight]; })()"),
    ["rgb(220, 252, 231)", "rgb(22, 101, 52)", "700"],
  );
});

test("settings: the update check says the workstation is up to date", async () => {
  await driver.calls();
  await click(driver, "[data-action=check-update]");
  await driver.waitFor("document.querySelector('[data-part=update-message]')");
  assert.equal(await text("[data-part=update-message]"), TEXT.upToDate);
  assert.equal(await driver.eval("getComputedStyle(document.querySelector('[data-part=update-message]')).backgroundColor"), "rgb(241, 245, 249)");
  assert.equal(await driver.eval("document.querySelector('[data-action=install-update]')"), null);
  assert.equal(await text("[data-action=check-update]"), "فحص التحديثات الآن");
  assert.deepEqual(
    (await driver.calls()).filter((c) => c.name === "check_update"),
    [{ window: "main", name: "check_update", args: {} }],
  );
});

test("settings: a refused address changes nothing; a saved one updates the top bar while the field keeps the typed text", async () => {
  const badge = ".workstation__badge--online";
  assert.equal(await text(badge), `● متصل: ${store.url}`);
  const port = new URL(store.url).port;

  for (const refused of ["", "http://pos.example.com"]) {
    await driver.calls();
    await setField(driver, "#settings-server-url", refused);
    await click(driver, "[data-action=save-server]");
    await driver.waitForCalls((calls) => calls.some((c) => c.name === "write_settings"));
    await settle();
    assert.equal(await text(badge), `● متصل: ${store.url}`);
    assert.equal(await driver.eval("document.getElementById('settings-server-url').value"), refused);
    assert.equal(readFileSync(dataFile("quellor-desktop.json"), "utf8"), JSON.stringify({ web_app_url: store.url }));
  }

  // The same server in another form: the session stays (another server would end it first).
  const typed = `   HTTP://127.0.0.1:${port}/api/v1/   `;
  await driver.calls();
  await setField(driver, "#settings-server-url", typed);
  await click(driver, "[data-action=save-server]");
  await driver.waitFor(`document.querySelector('${badge}').textContent === ${JSON.stringify(`● متصل: http://127.0.0.1:${port}/api/v1`)}`);
  assert.equal(await driver.eval("document.getElementById('settings-server-url').value"), typed);
  assert.deepEqual(
    (await driver.calls()).find((c) => c.name === "write_settings"),
    { window: "main", name: "write_settings", args: { webAppUrl: typed } },
  );
  assert.equal(readFileSync(dataFile("quellor-desktop.json"), "utf8"), JSON.stringify({ web_app_url: `http://127.0.0.1:${port}/api/v1` }));
  // Still the settings view, with its status lines as they were.
  assert.equal(await text(".workstation__topbar-title"), "إعدادات المنظومة والمحطة");
  assert.equal(await text("[data-part=hardware-status]"), TEXT.drawerOk);
});

test("settings: a new visit clears the status lines and refills the field from the current address", async () => {
  await openTab("dashboard");
  await driver.waitFor("document.querySelector('[data-view=dashboard]')");
  await driver.calls();
  await openTab("settings");
  await driver.waitFor("document.querySelector('[data-view=settings]')");
  // The view asks the shell again; with no printer the list changes nothing on screen, so
  // the calls themselves are what this test waits for before the next one drains the record.
  await driver.waitForCalls((calls) => ["app_info", "list_printers"].every((name) => calls.some((c) => c.name === name)));
  const port = new URL(store.url).port;
  assert.deepEqual(
    await driver.eval("[document.querySelector('[data-part=hardware-status]'), document.querySelector('[data-part=update-message]'), document.getElementById('settings-server-url').value]"),
    [null, null, `http://127.0.0.1:${port}/api/v1`],
  );
});

const inventoryRows = () =>
  driver.eval("[...document.querySelectorAll('[data-view=inventory] tbody tr')].map((r) => [r.dataset.item, r.cells[5].textContent, r.cells[6].textContent])");

const SAMPLE_ROWS = [
  ["i1", "24", TEXT.inStock],
  ["i2", "8", TEXT.low],
  ["i3", "42", TEXT.inStock],
  ["i4", "3", TEXT.low],
  ["i5", "19", TEXT.inStock],
  ["i6", "31", TEXT.inStock],
];

test("inventory: the first view, one adjustment, and the sample stock again after leaving the tab", async () => {
  await driver.calls();
  await openTab("inventory");
  await driver.waitFor("document.querySelector('[data-view=inventory] tbody tr')");
  assert.deepEqual(await inventoryRows(), SAMPLE_ROWS);

  // The low-stock badge in the real engine: pale red ground, dark red text.
  assert.deepEqual(
    await driver.eval("(() => { const s = getComputedStyle(document.querySelector('tr[data-item=i2] .workstation__badge')); return [s.backgroundColor, s.color]; })()"),
    ["rgb(254, 242, 242)", "rgb(185, 28, 28)"],
  );

  await setField(driver, ".pos-search-input", "  JEAN ");
  assert.deepEqual((await inventoryRows()).map((r) => r[0]), ["i2"]);
  await setField(driver, ".pos-search-input", "");

  await click(driver, "tr[data-item=i1] button");
  await driver.waitFor("document.querySelector('.modal-card')");
  assert.equal(await text(".modal-header h3"), "تسوية رصيد مخزون: قميص أكسفورد كلاسيك أبيض");
  await setField(driver, "#stock-adjustment-amount", "-14");
  assert.equal(await text("[data-part=stock-after]"), "الرصيد بعد التسوية: 10 قطعة");
  await click(driver, ".modal-footer .boot__button:last-child");
  await driver.waitFor("!document.querySelector('.modal-card')");
  assert.deepEqual((await inventoryRows())[0], ["i1", "10", TEXT.low]);

  await openTab("dashboard");
  await driver.waitFor("document.querySelector('[data-view=dashboard]')");
  await openTab("inventory");
  await driver.waitFor("document.querySelector('[data-view=inventory] tbody tr')");
  assert.deepEqual(await inventoryRows(), SAMPLE_ROWS);

  // Neither view calls the shell.
  assert.deepEqual((await driver.calls()).filter((c) => c.name !== "log_write"), []);
});

test("dashboard: four figure cards and three receipts", async () => {
  await openTab("dashboard");
  await driver.waitFor("document.querySelector('[data-view=dashboard]')");
  assert.equal(await driver.eval("document.querySelectorAll('[data-part=figure-card]').length"), 4);
  assert.deepEqual(
    await driver.eval("[...document.querySelectorAll('[data-view=dashboard] tbody tr')].map((r) => r.cells[0].textContent)"),
    ["#POS-2026-0042", "#POS-2026-0041", "#POS-2026-0040"],
  );
  // Four cards side by side at the window's starting size (1280 wide).
  const tops = await driver.eval("[...document.querySelectorAll('[data-part=figure-card]')].map((c) => Math.round(c.getBoundingClientRect().top))");
  assert.equal(new Set(tops).size, 1, JSON.stringify(tops));
});
