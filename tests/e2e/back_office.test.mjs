// The back office in the real workstation, signed in as a store owner: its dialogs hold the
// keyboard and stay open on Escape, the purchase order's and the supplier payment's number
// fields typed with real keys, and
// the wide tables at 940 and 1024 pixels keep their last column (the row's action, or its
// status) in view while the rest scrolls sideways.
//
//   node --test --test-reporter=spec tests/e2e/back_office.test.mjs

import assert from "node:assert/strict";
import { after, before, test } from "node:test";
import { Driver, click, resizeMainWindow, sleep, tearDown, until, windowId, x11 } from "./harness.mjs";
import { typeArabicDigits } from "./arabic-keys.mjs";
import { signInOwnerHome, startStoreRig } from "./pos-support.mjs";

let display;
let store;
let home;
let driver;

before(async () => {
  ({ display, store, home } = await startStoreRig());
  await signInOwnerHome(store, home.home);
  driver = await Driver.start({ display: display.display, home: home.home });
  await driver.waitFor("document.querySelector('.workstation')");
});

after(() => tearDown({ driver, display, store, home }));

const xdotool = (...args) => x11(display.display, "xdotool", args);
const openTab = async (tab) => {
  await click(driver, `.workstation__nav-item[data-tab=${tab}]`);
  await driver.waitFor(`document.querySelector('[data-view=${tab}] table tbody tr')`);
};
const frames = () => driver.eval("new Promise((resolve) => requestAnimationFrame(() => requestAnimationFrame(() => resolve(true))))");
/** Where the focus is: "dialog" inside the open dialog, else "page: " and the element's tag. */
const focusedIn = () => driver.eval("(() => { const a = document.activeElement; return a?.closest('dialog[open]') ? 'dialog' : 'page: ' + a?.tagName; })()");
const dialogOpen = () => driver.eval("!!document.querySelector('dialog[open]')");

/** A real click on the centre of the first element that `selector` matches. */
async function realClick(selector) {
  const spot = await driver.eval(`(() => {
    const r = document.querySelector(${JSON.stringify(selector)}).getBoundingClientRect();
    return [Math.round(r.left + r.width / 2), Math.round(r.top + r.height / 2)];
  })()`);
  await xdotool("mousemove", "--window", await windowId(display.display, "Quellor"), String(spot[0]), String(spot[1]));
  await xdotool("click", "1");
}

test("the stock dialog takes the focus, keeps Tab inside, stays open on Escape and gives the focus back", async () => {
  await resizeMainWindow(driver, display.display, 1280, 820);
  await openTab("inventory");
  await xdotool("windowfocus", "--sync", await windowId(display.display, "Quellor"));
  await realClick("tr[data-item=i1] button");
  await until(() => dialogOpen(), { what: "the stock dialog" });
  await until(async () => (await driver.eval("document.activeElement?.id")) === "stock-adjustment-amount", { what: "the focus in the amount field" });
  const stops = [];
  for (let i = 0; i < 7; i += 1) {
    // Read where the focus went once the key has moved it: right after xdotool it may not
    // have reached the page yet.
    await driver.eval("(window.__beforeTab = document.activeElement, true)");
    await xdotool("key", "Tab");
    await driver.waitFor("document.activeElement !== window.__beforeTab");
    stops.push(await driver.eval("document.activeElement.id || document.activeElement.textContent.trim()"));
    assert.equal(await focusedIn(), "dialog", `after ${i + 1} Tab presses: ${stops}`);
  }
  // The amount, the reason, "إلغاء", "حفظ التسوية", "✕", and round again.
  assert.deepEqual(stops, ["stock-adjustment-reason", "إلغاء", "حفظ التسوية", "✕", "stock-adjustment-amount", "stock-adjustment-reason", "إلغاء"]);
  for (let i = 0; i < 2; i += 1) await xdotool("key", "Escape");
  await frames();
  await sleep(200); // proves that nothing happens: Escape does not close this dialog
  assert.equal(await dialogOpen(), true);
  assert.equal(await focusedIn(), "dialog");
  // Arabic-Indic digits typed on the keyboard read as ASCII ones: 24 less 3.
  await realClick("#stock-adjustment-amount");
  await until(async () => (await driver.eval("document.activeElement?.id")) === "stock-adjustment-amount", { what: "the focus back in the amount field" });
  await typeArabicDigits(driver, display.display, "#stock-adjustment-amount", "-٣");
  await until(async () => (await driver.eval("document.querySelector('[data-part=stock-after] strong').textContent")) === "21 قطعة", {
    what: "the stock after taking 3",
  });
  await realClick("dialog[open] .modal-footer button");
  await until(async () => !(await dialogOpen()), { what: "the stock dialog closed by إلغاء" });
  assert.equal(await driver.eval("document.activeElement === document.querySelector('tr[data-item=i1] button')"), true);
});

test("the purchase order's number fields with real keys: what is typed replaces the selected text, a refused entry is told beside its field, Tab leaves a lone sign, Shift+Tab wraps", async () => {
  await resizeMainWindow(driver, display.display, 1280, 820);
  await openTab("purchasing");
  await click(driver, "[data-view=purchasing] .boot__button:not([aria-pressed])");
  await until(() => dialogOpen(), { what: "the new-order dialog" });
  // Its first field, the supplier, has the focus.
  assert.equal(await driver.eval("document.activeElement.tagName"), "SELECT");
  await xdotool("windowfocus", "--sync", await windowId(display.display, "Quellor"));
  const focusedName = () =>
    driver.eval("(() => { const a = document.activeElement; return a.name || a.getAttribute('aria-label') || (a.tagName === 'SELECT' ? 'SELECT' : a.textContent.trim()); })()");
  const value = (name) => driver.eval(`document.querySelector('[name=${name}]').value`);
  const refusal = (name) => driver.eval(`document.querySelector('[data-refusal=${name}]')?.textContent ?? null`);
  const estimate = () => driver.eval("document.querySelector('[data-estimate]').textContent");
  const selected = (name) => driver.eval(`(() => { const f = document.querySelector('[name=${name}]'); return f.selectionStart === 0 && f.selectionEnd === f.value.length; })()`);
  const typeKeys = (text) => xdotool("type", "--delay", "40", "--", text);

  await realClick("[name=po-quantity]");
  await until(async () => (await focusedName()) === "po-quantity", { what: "the focus in the quantity field" });
  await xdotool("key", "ctrl+a");
  await typeKeys("25");
  await until(async () => (await value("po-quantity")) === "25", { what: "25 in the quantity field" });
  assert.match(await estimate(), /١٬?٢٥٠٫٠٠/);
  // A lone sign: refused beside the field, and the first Tab goes on to the cost, selected.
  await xdotool("key", "ctrl+a");
  await typeKeys("-");
  await until(async () => (await value("po-quantity")) === "-", { what: "- in the quantity field" });
  assert.equal(await refusal("po-quantity"), "أدخل عدداً صحيحاً من 1 إلى 999999999");
  assert.equal(await estimate(), "الإجمالي المقدر: —");
  await xdotool("key", "Tab");
  await until(async () => (await focusedName()) === "po-cost", { what: "the focus in the cost field" });
  assert.equal(await selected("po-cost"), true);
  await typeKeys("45.5");
  await until(async () => (await value("po-cost")) === "45.5", { what: "45.5 in the cost field" });
  // Back to the quantity, its text selected: a 3 replaces the sign.
  await xdotool("key", "shift+Tab");
  await until(async () => (await focusedName()) === "po-quantity", { what: "the focus back in the quantity field" });
  await typeKeys("3");
  await until(async () => (await value("po-quantity")) === "3", { what: "3 in the quantity field" });
  assert.equal(await refusal("po-quantity"), null);
  assert.match(await estimate(), /١٣٦٫٥٠/);
  // A real Shift+Tab from the first control ("✕") comes round to the last ("إلغاء"; saving
  // waits for the item's name), and Tab from there back to the first.
  for (const [key, expected] of [
    ["shift+Tab", "po-item"],
    ["shift+Tab", "SELECT"],
    ["shift+Tab", "إغلاق"],
    ["shift+Tab", "إلغاء"],
    ["Tab", "إغلاق"],
  ]) {
    await xdotool("key", key);
    await until(async () => (await focusedName()) === expected, { what: `the focus on ${expected} after ${key}` });
    assert.equal(await focusedIn(), "dialog");
  }
  await xdotool("key", "ctrl+a");
  await realClick("[name=po-cost]");
  await xdotool("key", "ctrl+a");
  await typeKeys("0.145");
  await until(async () => (await refusal("po-cost")) !== null, { what: "the cost refused" });
  await resizeMainWindow(driver, display.display, 940, 600);
  const card = await driver.eval("document.querySelector('dialog[open] .modal-card').getBoundingClientRect().toJSON()");
  assert.ok(card.top >= 0 && card.bottom <= 600 && card.left >= 0 && card.right <= 940, JSON.stringify(card));
  await click(driver, "dialog[open] .modal-footer button");
  await until(async () => !(await dialogOpen()), { what: "the new-order dialog closed" });
  await resizeMainWindow(driver, display.display, 1280, 820);
});

test("the supplier payment opens with the balance selected: a typed 5 pays 5.00, more than the balance is refused beside the field", async () => {
  await openTab("purchasing");
  await driver.eval(`([...document.querySelectorAll("[data-view] button")].find((b) => b.textContent.trim().startsWith("🏢")).click(), true)`);
  await driver.waitFor("document.querySelector('tr[data-supplier=s1] button')");
  const balance = () => driver.eval("document.querySelector('tr[data-supplier=s1]').cells[3].textContent.replace(/[^\\u0660-\\u0669\\u066b]/g, '')");
  assert.equal(await balance(), "١٢٤٠٠٫٠٠");
  const amount = () => driver.eval("document.querySelector('[name=payment-amount]').value");
  const pay = "[...document.querySelectorAll('dialog[open] .modal-footer button')].at(-1)";
  await xdotool("windowfocus", "--sync", await windowId(display.display, "Quellor"));
  await realClick("tr[data-supplier=s1] button");
  await until(async () => (await driver.eval("document.activeElement.name")) === "payment-amount", { what: "the focus in the amount" });
  assert.equal(await amount(), "12400.00");
  await xdotool("type", "--delay", "40", "5");
  await until(async () => (await amount()) === "5", { what: "5 in place of the balance" });
  await click(driver, "dialog[open] .modal-footer button:last-child");
  await until(async () => !(await dialogOpen()), { what: "the payment recorded" });
  assert.equal(await balance(), "١٢٣٩٥٫٠٠");

  await realClick("tr[data-supplier=s1] button");
  await until(async () => (await driver.eval("document.activeElement.name")) === "payment-amount", { what: "the focus in the amount" });
  await xdotool("type", "--delay", "40", "20000");
  await until(async () => (await amount()) === "20000", { what: "20000 typed" });
  assert.equal(await driver.eval("document.querySelector('[data-refusal=payment-amount]')?.textContent"), "مبلغ الدفعة أكبر من الرصيد القائم");
  assert.equal(await driver.eval(`${pay}.disabled`), true);
  await resizeMainWindow(driver, display.display, 940, 600);
  const placed = await driver.eval(`(() => {
    const card = document.querySelector('dialog[open] .modal-card').getBoundingClientRect();
    const message = document.querySelector('[data-refusal=payment-amount]').getBoundingClientRect();
    return card.top >= 0 && card.bottom <= 600 && message.left >= card.left && message.right <= card.right && message.height > 0;
  })()`);
  assert.equal(placed, true);
  await resizeMainWindow(driver, display.display, 1280, 820);
  await click(driver, "dialog[open] .modal-footer button");
  await until(async () => !(await dialogOpen()), { what: "the payment dialog closed" });
  assert.equal(await balance(), "١٢٣٩٥٫٠٠");
});

/** Each table of the view: its last column's head and cells against the scrolling box, before and after scrolling to the far end. */
const lastColumnInView = () =>
  driver.eval(`(() => {
    const boxOf = (table) => { let box = table.parentElement; while (getComputedStyle(box).overflowX !== "auto") box = box.parentElement; return box; };
    const inside = (cell, box) => { const c = cell.getBoundingClientRect(), b = box.getBoundingClientRect(); return c.left >= b.left - 0.5 && c.right <= b.right + 0.5; };
    return [...document.querySelectorAll("[data-view] table")].map((table) => {
      const box = boxOf(table);
      const cells = [...table.rows].map((row) => row.cells[row.cells.length - 1]);
      const before = cells.every((cell) => inside(cell, box));
      box.scrollLeft = -box.scrollWidth;
      const far = cells.every((cell) => inside(cell, box));
      box.scrollLeft = 0;
      return { head: cells[0].textContent, scrolls: box.scrollWidth > box.clientWidth, before, far };
    });
  })()`);

for (const [width, height] of [
  [940, 600],
  [1024, 700],
]) {
  test(`at ${width} px the wide tables keep their last column in view while the rest scrolls`, async () => {
    await resizeMainWindow(driver, display.display, width, height);
    const seen = [];
    for (const [tab, subTabs] of [
      ["inventory", [null]],
      ["purchasing", ["📋", "🏢"]],
      ["reports", ["📈", "📦", "🧾"]],
    ]) {
      await openTab(tab);
      for (const sub of subTabs) {
        if (sub) {
          await driver.eval(`([...document.querySelectorAll("[data-view] button, [data-view] [role=tab]")].find((b) => b.textContent.trim().startsWith(${JSON.stringify(sub)})).click(), true)`);
          await frames();
        }
        for (const table of await lastColumnInView()) {
          seen.push(table);
          assert.equal(table.before && table.far, true, `${tab} ${sub ?? ""}: ${JSON.stringify(table)}`);
        }
      }
    }
    assert.deepEqual(
      seen.map((t) => t.head),
      ["إجراءات", "إجراءات", "إجراءات", "الإجمالي", "الحركة", "الفارق (عجز/فائض)"],
    );
    // The inventory and the orders do not fit: they scroll, and their action stays.
    assert.equal(seen[0].scrolls && seen[1].scrolls, true, JSON.stringify(seen));
  });
}
