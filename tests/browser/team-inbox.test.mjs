// The team and inbox tabs of the built web application in Debian's Chromium, signed in
// as a store owner against the store-server fixture: right-to-left layout, sample
// rows, the add-member dialog with the engine's own required-field check, replies with
// the Saudi Arabic time.
//
//   node --test tests/browser/team-inbox.test.mjs

import assert from "node:assert/strict";
import { after, before, test } from "node:test";
import { startStoreServer } from "../fixtures/store-server/server.mjs";
import { newPage, signIn, startServedApp } from "./support.mjs";

let app;
let store;

before(async () => {
  app = await startServedApp();
  store = await startStoreServer();
});

after(async () => {
  await app?.close();
  await store?.close();
});

/** Signs in as the north store's owner (every tab) and opens the tab with `label`. */
async function openTab(label, { width = 1280, height = 820 } = {}) {
  // A fixed Saudi clock: 08:05 UTC is 11:05 in Riyadh.
  const { context, page, problems } = await newPage(app.browser, { locale: "ar-SA", timezoneId: "Asia/Riyadh", viewport: { width, height } }, { shell: true });
  await page.clock.setFixedTime(new Date("2026-11-22T08:05:00Z"));
  await page.goto(`${app.url}/`);
  await page.waitForSelector("main.boot--blocked");
  await page.fill("#server-url-input", store.url);
  await page.press("#server-url-input", "Enter");
  await signIn(page, { subdomain: "north", email: "layla@quellor.test", password: "quellor-demo" });
  await page.waitForSelector(".workstation");
  await page.click(`.workstation__nav-item >> text=${label}`);
  return { context, page, problems };
}

const box = (page, selector) => page.$eval(selector, (element) => element.getBoundingClientRect().toJSON());
const tableRows = (page) =>
  page.$$eval("[data-view] table tbody tr", (rows) => rows.map((row) => [...row.cells].map((cell) => cell.textContent)));

test("team: the staff list right to left, the add-member refusals and a new member", async () => {
  const { context, page, problems } = await openTab("الموظفون والصلاحيات");
  try {
    await page.waitForSelector('[data-view="team"]');
    assert.equal(await page.textContent(".workstation__topbar-title"), "إدارة الموظفين وفريق العمل");
    assert.equal(await page.$eval('[data-view="team"]', (view) => getComputedStyle(view).direction), "rtl");
    assert.equal(await page.textContent('[role="tab"][aria-selected="true"]'), "👤 قائمة الموظفين (5)");
    assert.deepEqual(
      (await tableRows(page)).map((row) => row.slice(0, 2)),
      [
        ["عبدالله الشهري", "@abdullah"],
        ["فهد العتيبي", "@fahad"],
        ["نورة القحطاني", "@noura"],
        ["سعد الدوسري", "@saad"],
        ["منى الزهراني", "@mona"],
      ],
    );
    const layout = await page.evaluate(() => {
      const row = document.querySelector("[data-view] tbody tr");
      // Where the first character of a cell's text is drawn, against the whole text.
      const firstCharacter = (cell) => {
        const whole = cell.querySelector("span");
        const text = document.createTreeWalker(whole, NodeFilter.SHOW_TEXT).nextNode();
        const range = document.createRange();
        range.setStart(text, 0);
        range.setEnd(text, 1);
        return { first: range.getBoundingClientRect().left, whole: whole.getBoundingClientRect().left };
      };
      return {
        nameLeft: row.cells[0].getBoundingClientRect().left,
        userLeft: row.cells[1].getBoundingClientRect().left,
        user: firstCharacter(row.cells[1]),
        login: firstCharacter(row.cells[4]),
      };
    });
    // The first column stands on the right; "@abdullah" and "2026-11-22 08:15" read left to right.
    assert.ok(layout.nameLeft > layout.userLeft, JSON.stringify(layout));
    assert.ok(Math.abs(layout.user.first - layout.user.whole) < 1, JSON.stringify(layout));
    assert.ok(Math.abs(layout.login.first - layout.login.whole) < 1, JSON.stringify(layout));

    await page.click("text=➕ إضافة موظف جديد");
    await page.waitForSelector('dialog[open] > div');
    assert.equal(await page.evaluate(() => document.activeElement?.id), "team-new-name");
    const overlay = await page.$eval('dialog[open] > div', (card) => {
      const style = getComputedStyle(card.parentElement);
      return { position: style.position, zIndex: style.zIndex, background: style.backgroundColor, width: card.getBoundingClientRect().width };
    });
    assert.deepEqual(overlay, { position: "fixed", zIndex: "1000", background: "rgba(0, 0, 0, 0.5)", width: 460 });
    assert.deepEqual(await box(page, 'dialog[open] > div >> xpath=..').then((b) => [b.width, b.height]), [1280, 820]);

    // Empty: the engine's own check stops the form.
    await page.click("text=حفظ الموظف");
    assert.equal(await page.$eval("#team-new-name", (input) => input.validity.valueMissing), true);
    assert.equal(await page.locator('dialog[open] > div').count(), 1);
    // Spaces only pass that check and are refused without a word.
    await page.fill("#team-new-name", "سلطان الغامدي");
    await page.fill("#team-new-username", "   ");
    await page.press("#team-new-username", "Enter");
    assert.equal(await page.locator('dialog[open] > div').count(), 1);
    assert.equal(await page.inputValue("#team-new-username"), "   ");

    await page.fill("#team-new-username", "sultan");
    await page.selectOption("#team-new-branch", "المستودع المركزي");
    await page.click("text=حفظ الموظف");
    await page.waitForSelector('dialog[open] > div', { state: "detached" });
    assert.deepEqual((await tableRows(page)).at(-1), ["سلطان الغامدي", "@sultan", "كاشير", "المستودع المركزي", "لم يسجل دخول بعد", "نشط", "تعطيل الحساب"]);
    assert.equal(await page.textContent('[role="tab"][aria-selected="true"]'), "👤 قائمة الموظفين (6)");
    await page.screenshot({ path: "/tmp/quellor-browser-team.png" });

    await page.click("text=🛡️ مصفوفة الصلاحيات");
    assert.equal((await tableRows(page)).length, 8);
    await page.click("text=📋 سجل النشاط والرقابة");
    assert.deepEqual((await tableRows(page)).map((row) => row[4]), ["عادي", "استثنائي", "عادي", "عادي", "تنبيه أمني"]);

    // Leaving the tab and coming back starts from the sample rows.
    await page.click(".workstation__nav-item >> text=صندوق الوارد (Omnichannel)");
    await page.click(".workstation__nav-item >> text=الموظفون والصلاحيات");
    assert.equal(await page.textContent('[role="tab"][aria-selected="true"]'), "👤 قائمة الموظفين (5)");
    assert.deepEqual(problems, []);
  } finally {
    await context.close();
  }
});

test("inbox: two columns filling the view, bubbles on their sides, a reply in the Saudi Arabic time", async () => {
  const { context, page, problems } = await openTab("صندوق الوارد (Omnichannel)", { width: 940, height: 600 });
  try {
    await page.waitForSelector('[data-view="inbox"]');
    assert.equal(await page.textContent(".workstation__topbar-title"), "صندوق الوارد وخدمة العملاء");
    const view = await box(page, '[data-view="inbox"]');
    const main = await box(page, ".workstation__main");
    const list = await box(page, '[data-view="inbox"] aside');
    const thread = await box(page, "[data-thread]");
    const send = await box(page, 'button:has-text("إرسال")');
    // The list, 320px, on the right; the view fills the area under the top bar.
    assert.equal(list.width, 320);
    assert.equal(list.right, view.right);
    assert.equal(view.bottom, main.bottom);
    assert.equal(view.width, main.width);
    assert.ok(thread.right <= list.left && thread.left >= view.left, JSON.stringify({ thread, list }));
    assert.ok(send.bottom <= view.bottom && send.bottom > view.bottom - 80, JSON.stringify({ send, view }));

    const sides = await page.$$eval("[data-thread] [data-sender]", (bubbles) =>
      bubbles.map((bubble) => {
        const own = bubble.getBoundingClientRect();
        const area = bubble.parentElement.getBoundingClientRect();
        return [bubble.dataset.sender, Math.round(area.right - own.right) < 25 ? "right" : "left", own.width <= area.width * 0.7 + 1];
      }),
    );
    assert.deepEqual(sides, [
      ["customer", "left", true],
      ["ai", "right", true],
      ["customer", "left", true],
      ["ai", "right", true],
    ]);

    // Every preview stays on one line, cut with an ellipsis where it is too long.
    const previews = await page.$$eval("[data-conversation] > div:nth-child(2)", (lines) =>
      lines.map((line) => [line.getClientRects().length, line.clientHeight <= parseFloat(getComputedStyle(line).lineHeight) + 1, getComputedStyle(line).textOverflow]),
    );
    assert.deepEqual(previews, Array(4).fill([1, true, "ellipsis"]));

    await page.click('[data-conversation="c4"]');
    await page.fill('input[placeholder="اكتب رسالة للعميل..."]', "   ");
    await page.press('input[placeholder="اكتب رسالة للعميل..."]', "Enter");
    assert.equal(await page.locator("[data-thread] [data-sender]").count(), 0);
    await page.fill('input[placeholder="اكتب رسالة للعميل..."]', "من الأحد إلى الخميس، من التاسعة صباحاً");
    await page.press('input[placeholder="اكتب رسالة للعميل..."]', "Enter");
    const reply = await page.$eval("[data-thread] [data-sender]", (bubble) => ({
      sender: bubble.dataset.sender,
      time: bubble.lastElementChild.textContent,
      background: getComputedStyle(bubble).backgroundColor,
      right: Math.round(bubble.parentElement.getBoundingClientRect().right - bubble.getBoundingClientRect().right) < 25,
    }));
    assert.deepEqual(reply, { sender: "agent", time: "١١:٠٥ ص", background: "rgb(15, 107, 92)", right: true });
    assert.equal(await page.textContent('[data-conversation="c4"]'), "هيفاء المالكي11:05ما هي مواعيد عمل فرع الرياض؟💬 WhatsApp");
    await page.screenshot({ path: "/tmp/quellor-browser-inbox.png" });
    assert.deepEqual(problems, []);
  } finally {
    await context.close();
  }
});
