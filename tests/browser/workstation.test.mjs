// The built web application in Debian's Chromium: boot, address form, sign-in and the
// workstation, on the browser fallback platform and with a stand-in for the shell's
// bridge against the store-server fixture.
//
//   node --test tests/browser/

import assert from "node:assert/strict";
import { after, before, describe, test } from "node:test";
import { startStoreServer } from "../fixtures/store-server/server.mjs";
import { newPage, signIn, startServedApp } from "./support.mjs";

const TEXT = {
  unconfigured: "لم يُضبط عنوان الخادم. أضِفه في ملف الإعداد ثم أعيد التشغيل.",
  insecure: "عنوان الخادم يجب أن يكون https لتُحمى جلسة الدخول.",
  ready: "جاهز للاتصال بالخادم",
  signInLine: "تسجيل الدخول إلى محطة العمل ونقطة البيع",
  changeAddress: "⚙️ تغيير عنوان خادم المنظومة (Server URL)",
  signOut: "تسجيل الخروج",
};
const ALL_TABS = [
  "نقطة البيع (الكاشير)",
  "لوحة التحكم",
  "إدارة المخزون",
  "المشتريات والموردون",
  "التقارير والتحليلات",
  "الموظفون والصلاحيات",
  "صندوق الوارد (Omnichannel)",
  "الإعدادات والأجهزة",
];

let app;

before(async () => {
  app = await startServedApp();
});

after(() => app?.close());

/** A fresh context and page; page errors and console errors are collected. */
const openPage = ({ locale = "ar-SA", width = 1280, height = 820, shell = false } = {}) =>
  newPage(app.browser, { locale, viewport: { width, height } }, { shell });

const headingText = (page) => page.locator("h1").first().textContent();
const tabLabels = (page) => page.$$eval(".workstation__nav-item", (items) => items.map((item) => item.querySelectorAll("span")[1]?.textContent));
const topLine = (page) => page.$eval(".workstation__topbar-title", (title) => title.nextElementSibling?.textContent);

describe("on the browser fallback platform", () => {
  test("boot screen, address form, workstation, sign-out and sign-in, right to left", async () => {
    const { context, page, problems } = await openPage();
    try {
      await page.goto(`${app.url}/`);
      await page.waitForSelector("main.boot.boot--blocked");
      assert.deepEqual(await page.evaluate(() => [document.documentElement.lang, document.documentElement.dir]), ["ar", "rtl"]);
      assert.equal(await headingText(page), TEXT.unconfigured);

      // A blank field does nothing.
      await page.click("button.boot__button");
      assert.equal(await headingText(page), TEXT.unconfigured);

      // This platform keeps what was saved, and the page's own check judges it.
      await page.fill("#server-url-input", "http://pos.example.com");
      await page.press("#server-url-input", "Enter");
      await page.waitForFunction((text) => document.querySelector("h1")?.textContent === text, TEXT.insecure);
      assert.equal(await page.inputValue("#server-url-input"), "http://pos.example.com");

      // A valid address: the fallback's demo session opens the workstation at once.
      await page.fill("#server-url-input", "  https://pos.example.com/  ");
      await page.click("button.boot__button");
      await page.waitForSelector(".workstation");
      assert.deepEqual(await tabLabels(page), ALL_TABS);
      assert.equal(await page.textContent(".workstation__badge--online"), "● متصل: https://pos.example.com");
      assert.equal(await page.textContent(".workstation__topbar-title"), "نقطة البيع والكاشير");

      const layout = await page.evaluate(() => {
        const box = (selector) => document.querySelector(selector).getBoundingClientRect();
        const sidebar = document.querySelector(".workstation__sidebar");
        const item = document.querySelector(".workstation__nav-item");
        const [icon, label] = item.querySelectorAll("span");
        return {
          width: innerWidth,
          direction: getComputedStyle(document.querySelector(".workstation")).direction,
          sidebar: { left: box(".workstation__sidebar").left, right: box(".workstation__sidebar").right, width: box(".workstation__sidebar").width },
          sidebarBorder: [getComputedStyle(sidebar).borderLeftWidth, getComputedStyle(sidebar).borderRightWidth],
          mainRight: box(".workstation__main").right,
          item: { right: item.getBoundingClientRect().right, iconRight: icon.getBoundingClientRect().right, labelRight: label.getBoundingClientRect().right },
          topbar: box(".workstation__topbar"),
          title: box(".workstation__topbar-title"),
          actions: box(".workstation__topbar-actions"),
          settingsBottom: [...document.querySelectorAll(".workstation__nav-item")].at(-1).getBoundingClientRect().bottom,
          viewportHeight: innerHeight,
        };
      });
      assert.equal(layout.direction, "rtl");
      // The sidebar stands on the right, 250px wide, with its border on its left (inline-end) side.
      assert.equal(layout.sidebar.right, layout.width);
      assert.equal(layout.sidebar.width, 250);
      assert.ok(layout.mainRight <= layout.sidebar.left, JSON.stringify(layout));
      assert.deepEqual(layout.sidebarBorder, ["1px", "0px"]);
      // Navigation starts at the right: the icon first, then the label to its left.
      assert.ok(layout.item.right - layout.item.iconRight < 20, JSON.stringify(layout.item));
      assert.ok(layout.item.labelRight < layout.item.iconRight, JSON.stringify(layout.item));
      // The top bar's title on its right (start) side, the badges on its left (end) side.
      assert.ok(layout.topbar.right - layout.title.right <= 21, JSON.stringify(layout));
      assert.ok(layout.actions.left - layout.topbar.left <= 21, JSON.stringify(layout));
      // Settings at the foot of the sidebar.
      assert.ok(layout.viewportHeight - layout.settingsBottom < 20, JSON.stringify(layout));

      await page.screenshot({ path: "/tmp/quellor-browser-workstation.png" });

      // The sidebar keeps its width in a narrow window.
      await page.setViewportSize({ width: 700, height: 600 });
      assert.equal(await page.$eval(".workstation__sidebar", (s) => s.getBoundingClientRect().width), 250);
      await page.setViewportSize({ width: 1280, height: 820 });

      // Choosing a tab changes the title and the one view shown.
      await page.click(".workstation__nav-item >> text=التقارير والتحليلات");
      assert.equal(await page.textContent(".workstation__topbar-title"), "التقارير المالية والتحليلات");
      // The view itself is a chunk of its own, fetched on the first visit.
      await page.waitForSelector("[data-view=reports]");
      assert.deepEqual(await page.$$eval("[data-view]", (views) => views.map((v) => v.dataset.view)), ["reports"]);

      await page.click(`button:has-text("${TEXT.signOut}")`);
      await page.waitForSelector("#email");
      assert.equal(await page.$eval("main.boot", (main) => main.dir), "rtl");

      // The engine's own validation stops an empty form.
      await page.click("button[type=submit]");
      assert.equal(await page.$eval("#email", (input) => input.validity.valueMissing), true);
      assert.equal(await page.locator(".workstation").count(), 0);

      await page.screenshot({ path: "/tmp/quellor-browser-signin.png" });
      await signIn(page, { subdomain: "north", email: "layla@quellor.test", password: "anything" });
      await page.waitForSelector(".workstation");
      assert.match(await topLine(page), /\| الكاشير: layla$/);
      assert.deepEqual(await tabLabels(page), ALL_TABS);

      await page.click(`button:has-text("${TEXT.signOut}")`);
      await page.click(`text=${TEXT.changeAddress}`);
      await page.waitForFunction((text) => document.querySelector("h1")?.textContent === text, TEXT.ready);
      assert.equal(await page.textContent("code.boot__address"), "https://pos.example.com");
      assert.equal(await page.locator("#server-url-input").count(), 1);
      assert.deepEqual(problems, []);
    } finally {
      await context.close();
    }
  });

  test("with an English system language only the boot screen follows the document's left-to-right", async () => {
    const { context, page, problems } = await openPage({ locale: "en-US" });
    try {
      await page.goto(`${app.url}/`);
      await page.waitForSelector("main.boot--blocked");
      assert.deepEqual(await page.evaluate(() => [document.documentElement.lang, document.documentElement.dir]), ["en", "ltr"]);
      assert.equal(await page.$eval("main.boot", (main) => getComputedStyle(main).direction), "ltr");
      // The texts stay Arabic.
      assert.equal(await headingText(page), TEXT.unconfigured);

      await page.fill("#server-url-input", "https://pos.example.com");
      await page.press("#server-url-input", "Enter");
      await page.waitForSelector(".workstation");
      assert.equal(await page.$eval(".workstation", (root) => getComputedStyle(root).direction), "rtl");
      const [sidebarRight, width] = await page.evaluate(() => [document.querySelector(".workstation__sidebar").getBoundingClientRect().right, innerWidth]);
      assert.equal(sidebarRight, width);
      assert.deepEqual(problems, []);
    } finally {
      await context.close();
    }
  });
});

describe("with a stand-in for the shell's bridge, against the store-server fixture", () => {
  let store;
  before(async () => {
    store = await startStoreServer();
  });
  after(async () => {
    await store?.close();
  });

  test("the customer-display page sends no command", async () => {
    const { context, page, problems } = await openPage({ shell: true });
    try {
      await page.goto(`${app.url}/#customer-display`);
      await page.waitForSelector('[data-view="customer-display"]');
      await page.waitForTimeout(300);
      assert.deepEqual(await page.evaluate(() => window.__shellCommands()), []);
      assert.deepEqual(problems, []);
    } finally {
      await context.close();
    }
  });

  test("address, sign-in, workstation, restart and sign-out over real HTTP", async () => {
    store.reset();
    const { context, page, problems } = await openPage({ shell: true });
    try {
      await page.goto(`${app.url}/`);
      await page.waitForSelector("main.boot--blocked");
      await page.fill("#server-url-input", `${store.url}/`);
      await page.press("#server-url-input", "Enter");

      await signIn(page, { email: "layla@quellor.test", password: "wrong" });
      await page.waitForSelector("[role=alert]");
      assert.match(
        await page.textContent("[role=alert]"),
        /^Login failed \(401\): \{"error":\{"code":"invalid_credentials","message":"wrong e-mail or password","retryable":false,"request_id":"req-\d+"\}\}$/,
      );

      await signIn(page, { subdomain: "SOUTH", email: "layla@quellor.test", password: "quellor-demo" });
      await page.waitForSelector(".workstation");
      assert.deepEqual(await tabLabels(page), ["نقطة البيع (الكاشير)", "إدارة المخزون", "الإعدادات والأجهزة"]);
      assert.equal(await topLine(page), "المتجر: متجر الجنوب | الفرع: الفرع الرئيسي | الكاشير: ليلى الحربي");
      assert.equal(await page.textContent(".workstation__badge--online"), `● متصل: ${store.url}`);
      // The cashier screen's catalogue comes from the store server.
      await page.waitForSelector('[data-product="var_coffee_250"]');
      assert.equal(await page.locator(".pos-product-card").count(), store.data.stock.length);

      const file = await page.evaluate(() => localStorage.getItem("shell:quellor-session.json"));
      assert.equal(
        file,
        '{"token":"access-2","refreshToken":"refresh-2","user":{"id":"usr_layla","name":"ليلى الحربي","email":"layla@quellor.test","role":"cashier","permissions":["pos:read","pos:write","inventory:read"]},"tenant":{"id":"t_south","name":"متجر الجنوب","subdomain":"south","currency":"SAR"},"branch":{"id":"br_main","name":"الفرع الرئيسي"},"register":{"id":"reg_south_1","name":"كاشير الجنوب 1"}}',
      );

      // Every request came from the page's origin; the JSON and token headers were preflighted.
      const requests = store.requests();
      assert.ok(requests.every((r) => r.headers.origin === app.url), JSON.stringify(requests.map((r) => r.headers.origin)));
      const calls = requests.filter((r) => r.method !== "OPTIONS").map((r) => `${r.method} ${r.path}`);
      assert.deepEqual(calls.slice(0, 5), [
        "POST /api/v1/auth/login",
        "POST /api/v1/auth/login",
        "GET /api/v1/auth/me",
        "POST /api/v1/auth/switch-tenant",
        "GET /api/v1/pos/registers",
      ]);
      // Then only the cashier screen's own start: its working session and its catalogue.
      const cashierStart = new Set(["POST /api/v1/pos/registers/reg_south_1/working-session", "GET /api/v1/pos/stock"]);
      assert.deepEqual(calls.slice(5).filter((call) => !cashierStart.has(call)), []);
      const preflighted = new Set(requests.filter((r) => r.method === "OPTIONS").map((r) => r.path));
      for (const call of calls) assert.ok(preflighted.has(call.split(" ")[1]), `no preflight before ${call}`);
      const login = requests.filter((r) => r.method === "POST" && r.path === "/api/v1/auth/login")[1];
      assert.equal(login.headers["x-tenant-subdomain"], "SOUTH");
      assert.equal(login.headers["content-type"], "application/json");
      assert.equal(requests.find((r) => r.path === "/api/v1/pos/registers" && r.method === "GET").headers["x-tenant-id"], "t_south");

      // A restart takes the session back from the file without asking the server for it;
      // only the cashier screen's own start calls go out.
      store.clearRequests();
      await page.reload();
      await page.waitForSelector(".workstation");
      assert.equal(await topLine(page), "المتجر: متجر الجنوب | الفرع: الفرع الرئيسي | الكاشير: ليلى الحربي");
      const authCalls = () => store.requests().filter((r) => r.method !== "OPTIONS" && r.path.startsWith("/api/v1/auth/"));
      assert.deepEqual(authCalls(), []);

      await page.click(`button:has-text("${TEXT.signOut}")`);
      await page.waitForSelector("#email");
      const logout = authCalls();
      assert.deepEqual(
        logout.map((r) => [r.path, r.headers.authorization, r.body]),
        [["/api/v1/auth/logout", "Bearer access-2", '{"refresh_token":"refresh-2"}']],
      );
      assert.equal(await page.evaluate(() => localStorage.getItem("shell:quellor-session.json")), null);
      const commands = await page.evaluate(() => window.__shellCommands().map((c) => c.name));
      assert.ok(!commands.includes("log_write"), commands.join());
      assert.deepEqual(problems.filter((p) => !/status of 401/.test(p)), []);
    } finally {
      await context.close();
    }
  });

  test("a store server that does not let the page's origin in fails the sign-in with the engine's text", async () => {
    const closed = await startStoreServer({ allowOrigin: () => false });
    const { context, page } = await openPage({ shell: true });
    try {
      await page.goto(`${app.url}/`);
      await page.waitForSelector("main.boot--blocked");
      await page.fill("#server-url-input", closed.url);
      await page.press("#server-url-input", "Enter");
      await signIn(page, { email: "layla@quellor.test", password: "quellor-demo" });
      await page.waitForSelector("[role=alert]");
      assert.equal(await page.textContent("[role=alert]"), "Failed to fetch");
      assert.equal(await page.locator(".workstation").count(), 0);
    } finally {
      await context.close();
      await closed.close();
    }
  });
});
