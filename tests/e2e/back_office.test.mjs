// The back office in the real workstation, signed in as a store owner: its dialogs hold the
// keyboard and stay open on Escape, the purchase quantity field retyped with real keys, and
// the wide tables at 940 and 1024 pixels keep their last column (the row's action, or its
// status) in view while the rest scrolls sideways.
//
//   node --test --test-reporter=spec tests/e2e/back_office.test.mjs

import assert from "node:assert/strict";
import { after, before, test } from "node:test";
import { Driver, click, resizeMainWindow, sleep, tearDown, until, windowId, x11 } from "./harness.mjs";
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
    await xdotool("key", "Tab");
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
  await realClick("dialog[open] .modal-footer button");
  await until(async () => !(await dialogOpen()), { what: "the stock dialog closed by إلغاء" });
  assert.equal(await driver.eval("document.activeElement === document.querySelector('tr[data-item=i1] button')"), true);
});

test("the purchase quantity retyped with real keys reads what was typed", async () => {
  await openTab("purchasing");
  await click(driver, "[data-view=purchasing] .boot__button:not([aria-pressed])");
  await until(() => dialogOpen(), { what: "the new-order dialog" });
  // Its first field, the supplier, has the focus.
  assert.equal(await driver.eval("document.activeElement.tagName"), "SELECT");
  await realClick("[name=po-quantity]");
  await until(async () => (await driver.eval("document.activeElement.name")) === "po-quantity", { what: "the focus in the quantity field" });
  const quantity = () => driver.eval("document.querySelector('[name=po-quantity]').value");
  const estimate = () => driver.eval("document.querySelector('[data-estimate]').textContent");
  const retype = async (keys) => {
    await xdotool("key", "ctrl+a");
    await xdotool("key", "BackSpace");
    // The field never stays empty: it shows 1 again, selected.
    await until(async () => (await quantity()) === "1", { what: "the field refilled with 1" });
    await xdotool("type", "--delay", "40", "--", keys);
  };
  await retype("25");
  await until(async () => (await quantity()) === "25", { what: "25 in the quantity field", timeoutMs: 5000 });
  assert.match(await estimate(), /١٬?٢٥٠٫٠٠/);
  await retype("-3");
  await until(async () => (await quantity()) === "-3", { what: "-3 in the quantity field", timeoutMs: 5000 });
  assert.match(await estimate(), /-.*١٥٠٫٠٠|١٥٠٫٠٠.*-/);
  // Selected all and typed over, without clearing first.
  await xdotool("key", "ctrl+a");
  await xdotool("type", "--delay", "40", "7");
  await until(async () => (await quantity()) === "7", { what: "7 in the quantity field", timeoutMs: 5000 });
  await resizeMainWindow(driver, display.display, 940, 600);
  const card = await driver.eval("document.querySelector('dialog[open] .modal-card').getBoundingClientRect().toJSON()");
  assert.ok(card.top >= 0 && card.bottom <= 600 && card.left >= 0 && card.right <= 940, JSON.stringify(card));
  await click(driver, "dialog[open] .modal-footer button");
  await until(async () => !(await dialogOpen()), { what: "the new-order dialog closed" });
  await resizeMainWindow(driver, display.display, 1280, 820);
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
