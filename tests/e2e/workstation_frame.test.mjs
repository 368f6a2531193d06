// The workstation's frame as WebKitGTK lays it out: text that must not be selectable by
// dragging, and the top bar on one line at every window size the main window allows,
// with names and an address longer than the bar.

import assert from "node:assert/strict";
import { after, before, test } from "node:test";
import { Driver, freshHome, resizeMainWindow, startDisplay, tearDown, writeSignedIn } from "./harness.mjs";

const LONG_ADDRESS = "https://point-of-sale-server-for-the-northern-region-stores.example.invalid/api/v1";
const STORE = "متجر الشمال الكبير للمواد الغذائية والمنظفات والأدوات المنزلية - فرع طريق الملك فهد";
const CASHIER = "عبدالرحمن بن عبدالعزيز بن عبدالله آل عبداللطيف";
const SESSION = {
  token: "access-1",
  user: { id: "u1", name: CASHIER, email: "a@quellor.test", role: "owner", permissions: ["*"] },
  tenant: { id: "t1", name: STORE, subdomain: "north", currency: "SAR" },
  branch: { id: "br_main", name: "الفرع الرئيسي" },
};

let display;
let home;
let driver;

before(async () => {
  display = await startDisplay();
  home = freshHome();
  // Signed in already: the workstation opens without contacting the (unreachable) server,
  // and once the cashier screen's first calls have found no server it says so.
  writeSignedIn(home.home, { address: LONG_ADDRESS, session: SESSION });
  driver = await Driver.start({ display: display.display, home: home.home });
  await driver.waitFor("document.querySelector('.workstation__topbar')");
  await driver.waitFor("document.querySelector('.workstation__badge--connection.workstation__badge--offline')");
});

after(async () => {
  assert.equal(await tearDown({ driver, display, home }), 0);
});

test("sidebar and product cards cannot be selected by dragging; ordinary text can", async () => {
  const computed = await driver.eval(`(() => {
    const card = document.createElement("div");
    card.className = "pos-product-card";
    document.body.append(card);
    const read = (element) => getComputedStyle(element).getPropertyValue("-webkit-user-select");
    const values = {
      sidebar: read(document.querySelector(".workstation__sidebar")),
      navItem: read(document.querySelector(".workstation__nav-item")),
      card: read(card),
      topbar: read(document.querySelector(".workstation__topbar")),
    };
    card.remove();
    return values;
  })()`);
  assert.deepEqual(computed, { sidebar: "none", navItem: "none", card: "none", topbar: "text" });
});

// Boxes of the bar and of everything in it, and whether any of its text runs past its box.
const LAYOUT = `(() => {
  const bar = document.querySelector(".workstation__topbar");
  const box = (element) => {
    const r = element.getBoundingClientRect();
    return { top: r.top, bottom: r.bottom, left: r.left, right: r.right, height: r.height };
  };
  const parts = [".workstation__topbar-title", ".workstation__topbar-context", ".workstation__badge--shift",
                 ".workstation__badge--connection", ".workstation__topbar-actions button"];
  return {
    bar: box(bar),
    barOverflows: bar.scrollWidth > bar.clientWidth,
    parts: Object.fromEntries(parts.map((selector) => [selector, box(document.querySelector(selector))])),
    mainTop: document.querySelector(".workstation__main > main").getBoundingClientRect().top,
    storeCut: (() => { const s = document.querySelector(".workstation__topbar-context strong"); return s.scrollWidth > s.clientWidth; })(),
    addressCut: (() => { const s = document.querySelector(".workstation__badge-text"); return s.scrollWidth > s.clientWidth; })(),
  };
})()`;

for (const [width, height] of [
  [940, 600],
  [1210, 820],
  [1600, 820],
]) {
  test(`at ${width} x ${height} the top bar stays one 60-pixel line with long names`, async () => {
    await resizeMainWindow(driver, display.display, width, height);
    const layout = await driver.eval(LAYOUT);
    const detail = JSON.stringify(layout);
    assert.equal(layout.bar.height, 60, detail);
    assert.equal(layout.barOverflows, false, detail);
    assert.ok(layout.mainTop >= layout.bar.bottom, detail);
    for (const [selector, part] of Object.entries(layout.parts)) {
      assert.ok(part.top >= layout.bar.top && part.bottom <= layout.bar.bottom, `${selector} leaves the bar: ${detail}`);
      assert.ok(part.left >= layout.bar.left && part.right <= layout.bar.right, `${selector} leaves the bar: ${detail}`);
    }
    // The shift badge on one line: no taller than the other badge.
    const shift = layout.parts[".workstation__badge--shift"];
    assert.ok(shift.height <= layout.parts[".workstation__badge--connection"].height + 0.5, detail);
    // These names and this address are longer than any bar: cut, with the full text as tooltip.
    assert.deepEqual([layout.storeCut, layout.addressCut], [true, true], detail);
  });
}

test("the full texts are the tooltips", async () => {
  const titles = await driver.eval(`(() => ({
    store: document.querySelector(".workstation__topbar-context strong").title,
    cashier: [...document.querySelectorAll(".workstation__topbar-context strong")].at(-1).title,
    address: document.querySelector(".workstation__badge--connection").title,
  }))()`);
  assert.deepEqual(titles, { store: STORE, cashier: CASHIER, address: `● غير متصل: ${LONG_ADDRESS}` });
});

test("Arabic text is drawn in the theme's Noto Sans Arabic, which set-up installs", async () => {
  // A face that is missing falls back to the next in the list: measured against two fallbacks
  // of different widths, only an installed face gives the same width after both.
  const widths = await driver.eval(`(() => {
    const context = document.createElement("canvas").getContext("2d");
    const measure = (font) => { context.font = font; return context.measureText("المتجر: متجر الشمال الكبير").width; };
    return {
      afterMonospace: measure('20px "Noto Sans Arabic", monospace'),
      afterSerif: measure('20px "Noto Sans Arabic", serif'),
      monospace: measure("20px monospace"),
      missingAfterMonospace: measure('20px "Quellor Missing Face", monospace'),
      missingAfterSerif: measure('20px "Quellor Missing Face", serif'),
      themeFont: getComputedStyle(document.body).fontFamily,
    };
  })()`);
  assert.notEqual(widths.missingAfterMonospace, widths.missingAfterSerif, "the measure tells a missing face");
  assert.equal(widths.afterMonospace, widths.afterSerif, JSON.stringify(widths));
  assert.notEqual(widths.afterMonospace, widths.monospace, JSON.stringify(widths));
  assert.match(widths.themeFont, /Noto Sans Arabic/);
  // Every face the theme names is installed (each has the digits): a missing one costs a font
  // look-up at each size and weight that finds nothing.
  const missing = await driver.eval(`(() => {
    const context = document.createElement("canvas").getContext("2d");
    const measure = (font) => { context.font = font; return context.measureText("0123456789").width; };
    const named = getComputedStyle(document.body).fontFamily.split(",").map((family) => family.trim()).filter((family) => family.startsWith('"'));
    return named.filter((family) => measure("20px " + family + ", monospace") !== measure("20px " + family + ", serif"));
  })()`);
  assert.deepEqual(missing, []);
});
