// The team and inbox tabs in the real workstation (WebKitGTK) under a virtual display,
// signed in as a store owner against the store-server fixture: right-to-left layout,
// sample rows, the add-member dialog's refusals, a reply in the Saudi Arabic time, and
// both tabs at the window's normal and smallest sizes.
//
//   node --test --test-concurrency=1 tests/e2e/team_inbox.test.mjs

import assert from "node:assert/strict";
import { after, before, test } from "node:test";
import { Driver, click, enterServerAddress, resizeMainWindow, setField, submitSignIn, tearDown } from "./harness.mjs";
import { startStoreRig } from "./pos-support.mjs";

let display;
let store;
let home;
let driver;

before(async () => {
  ({ display, store, home } = await startStoreRig());
  // A Saudi clock, so the reply's time is the one a shop in Riyadh would see.
  driver = await Driver.start({ display: display.display, home: home.home, env: { TZ: "Asia/Riyadh" } });
  await driver.waitFor("document.querySelector('main.boot.boot--blocked')");
  await enterServerAddress(driver, store.url);
  await submitSignIn(driver, { subdomain: "north" });
  await driver.waitFor("document.querySelector('.workstation')");
});

after(() => tearDown({ driver, display, store, home }));

const clickText = (selector, text) =>
  driver.eval(`([...document.querySelectorAll(${JSON.stringify(selector)})].find((e) => e.textContent.trim() === ${JSON.stringify(text)}).click(), true)`);
const openTab = (label) => clickText(".workstation__nav-item span:last-child", label);
const tableRows = () => driver.eval("[...document.querySelectorAll('[data-view] table tbody tr')].map((row) => [...row.cells].map((cell) => cell.textContent))");

test("team: sample staff right to left, the add-member refusals, a new member", async () => {
  await openTab("الموظفون والصلاحيات");
  await driver.waitFor("document.querySelector('[data-view=\"team\"]')");
  assert.equal(await driver.eval("getComputedStyle(document.querySelector('[data-view=\"team\"]')).direction"), "rtl");
  assert.equal(await driver.eval("document.querySelector('[role=tab][aria-selected=true]').textContent"), "👤 قائمة الموظفين (5)");
  assert.deepEqual(
    (await tableRows()).map((row) => [row[0], row[1], row[5]]),
    [
      ["عبدالله الشهري", "@abdullah", "نشط"],
      ["فهد العتيبي", "@fahad", "نشط"],
      ["نورة القحطاني", "@noura", "نشط"],
      ["سعد الدوسري", "@saad", "نشط"],
      ["منى الزهراني", "@mona", "معطل"],
    ],
  );
  // The name column on the right; "@" drawn at the left end of the user name.
  const layout = await driver.eval(`(() => {
    const row = document.querySelector("[data-view] tbody tr");
    const text = row.cells[1].querySelector("span").firstChild;
    const range = document.createRange();
    range.setStart(text, 0);
    range.setEnd(text, 1);
    return {
      nameLeft: row.cells[0].getBoundingClientRect().left,
      userLeft: row.cells[1].getBoundingClientRect().left,
      at: range.getBoundingClientRect().left,
      span: text.parentElement.getBoundingClientRect().left,
    };
  })()`);
  assert.ok(layout.nameLeft > layout.userLeft, JSON.stringify(layout));
  assert.ok(Math.abs(layout.at - layout.span) < 1, JSON.stringify(layout));

  await clickText("button", "➕ إضافة موظف جديد");
  await driver.waitFor("document.querySelector('dialog[open]')");
  // Empty fields: the engine's own check stops the submission.
  await click(driver, 'dialog[open] button[type=submit]');
  assert.deepEqual(await driver.eval("[document.querySelector('#team-new-name').validity.valueMissing, !!document.querySelector('dialog[open]')]"), [true, true]);
  // Spaces only pass that check and are refused without a word.
  await setField(driver, "#team-new-name", "سلطان الغامدي");
  await setField(driver, "#team-new-username", "   ");
  await click(driver, 'dialog[open] button[type=submit]');
  assert.equal(await driver.eval("!!document.querySelector('dialog[open]')"), true);

  await setField(driver, "#team-new-username", "sultan");
  await setField(driver, "#team-new-role", "accountant");
  await click(driver, 'dialog[open] button[type=submit]');
  await driver.waitFor("!document.querySelector('dialog[open]')");
  assert.deepEqual((await tableRows()).at(-1), ["سلطان الغامدي", "@sultan", "محاسب", "الفرع الرئيسي", "لم يسجل دخول بعد", "نشط", "تعطيل الحساب"]);
  assert.equal(await driver.eval("document.querySelector('[role=tab][aria-selected=true]').textContent"), "👤 قائمة الموظفين (6)");

  await clickText("[role=tab]", "🛡️ مصفوفة الصلاحيات");
  assert.equal((await tableRows()).length, 8);
  await clickText("[role=tab]", "📋 سجل النشاط والرقابة");
  assert.deepEqual((await tableRows()).map((row) => row[1]), ["فهد العتيبي", "عبدالله الشهري", "سعد الدوسري", "فهد العتيبي", "نورة القحطاني"]);
});

test("inbox: c1's thread, a reply in c4 with the Saudi Arabic time, two columns filling the view", async () => {
  await openTab("صندوق الوارد (Omnichannel)");
  await driver.waitFor("document.querySelector('[data-view=\"inbox\"]')");
  assert.deepEqual(
    await driver.eval("[...document.querySelectorAll('[data-thread] [data-sender]')].map((b) => b.dataset.sender)"),
    ["customer", "ai", "customer", "ai"],
  );
  const sides = await driver.eval(`[...document.querySelectorAll("[data-thread] [data-sender]")].map((bubble) => {
    const own = bubble.getBoundingClientRect();
    const area = bubble.parentElement.getBoundingClientRect();
    return area.right - own.right < 25 ? "right" : "left";
  })`);
  assert.deepEqual(sides, ["left", "right", "left", "right"]);

  await click(driver, '[data-conversation="c4"]');
  await setField(driver, 'input[placeholder="اكتب رسالة للعميل..."]', "من الأحد إلى الخميس، من التاسعة صباحاً");
  const before = await driver.eval("[new Date().getHours(), new Date().getMinutes()]");
  await clickText("button", "إرسال");
  const afterSend = await driver.eval("[new Date().getHours(), new Date().getMinutes()]");
  const sent = await driver.eval(`(() => {
    const bubble = document.querySelector("[data-thread] [data-sender]");
    return { sender: bubble.dataset.sender, text: bubble.firstElementChild.textContent, time: bubble.lastElementChild.textContent };
  })()`);
  // Arabic-Indic digits, a 12-hour clock, then ص or م.
  const arabic = (n) => String(n).padStart(2, "0").replace(/\d/g, (d) => "٠١٢٣٤٥٦٧٨٩"[d]);
  const expected = ([h, m]) => `${arabic(h % 12 || 12)}:${arabic(m)} ${h < 12 ? "ص" : "م"}`;
  assert.equal(sent.sender, "agent");
  assert.equal(sent.text, "من الأحد إلى الخميس، من التاسعة صباحاً");
  assert.ok([expected(before), expected(afterSend)].includes(sent.time), `${sent.time} vs ${expected(before)}`);
  assert.equal(await driver.eval("document.querySelector('[data-conversation=\"c4\"] > div').textContent"), "هيفاء المالكي11:05");

  const boxes = await driver.eval(`(() => {
    const rect = (selector) => document.querySelector(selector).getBoundingClientRect().toJSON();
    return { view: rect('[data-view="inbox"]'), main: rect(".workstation__main"), list: rect('[data-view="inbox"] aside') };
  })()`);
  assert.equal(boxes.list.width, 320);
  assert.equal(boxes.list.right, boxes.view.right);
  assert.equal(boxes.view.bottom, boxes.main.bottom);
});

test("both tabs at the smallest window size", async () => {
  await resizeMainWindow(driver, display.display, 940, 600);
  try {
    const inbox = await driver.eval(`(() => {
      const view = document.querySelector('[data-view="inbox"]').getBoundingClientRect();
      const send = [...document.querySelectorAll("button")].find((b) => b.textContent === "إرسال").getBoundingClientRect();
      return { viewBottom: view.bottom, sendBottom: send.bottom, sendLeft: send.left, viewLeft: view.left, height: innerHeight };
    })()`);
    assert.equal(inbox.viewBottom, inbox.height);
    assert.ok(inbox.sendBottom <= inbox.viewBottom && inbox.sendLeft >= inbox.viewLeft, JSON.stringify(inbox));

    await openTab("الموظفون والصلاحيات");
    await driver.waitFor("document.querySelector('[data-view=\"team\"]')");
    // Fresh sample rows after leaving the tab; all seven columns fit, switch buttons included.
    assert.equal((await tableRows()).length, 5);
    const team = await driver.eval(`(() => {
      const view = document.querySelector('[data-view="team"]');
      const table = view.querySelector("table");
      const button = table.querySelector("tbody button").getBoundingClientRect();
      return { view: [view.scrollWidth, view.clientWidth], table: [table.parentElement.scrollWidth, table.parentElement.clientWidth], buttonLeft: button.left, viewLeft: view.getBoundingClientRect().left };
    })()`);
    assert.ok(team.view[0] <= team.view[1] && team.table[0] <= team.table[1] && team.buttonLeft >= team.viewLeft, JSON.stringify(team));
    await clickText("button", "➕ إضافة موظف جديد");
    await driver.waitFor("document.querySelector('dialog[open]')");
    const card = await driver.eval("document.querySelector('dialog[open] > div').getBoundingClientRect().toJSON()");
    assert.ok(card.top >= 0 && card.bottom <= 600, JSON.stringify(card));
    await clickText("dialog[open] button", "إلغاء");
  } finally {
    await resizeMainWindow(driver, display.display, 1280, 820);
  }
});
