// The cashier's product grid in the real workstation against a store of 10,000 products:
// only the cards in view are rendered, yet the whole catalogue is reached by scrolling, by a
// search and by the keyboard; a scanner burst with a card focused adds one product.
//
//   node --test --test-concurrency=1 tests/e2e/product_grid.test.mjs

import assert from "node:assert/strict";
import { after, before, test } from "node:test";
import { startStoreServer } from "../fixtures/store-server/server.mjs";
import { click, freshHome, setField, sleep, startDisplay, tearDown, until, windowId, x11 } from "./harness.mjs";
import { CART_LINES, signInHome, startCashier, typeScannerBurst } from "./pos-support.mjs";

const PRODUCTS = 10000;
let display;
let store;
let home;
let driver;
let mainWindow;

before(async () => {
  display = await startDisplay();
  store = await startStoreServer({ products: PRODUCTS });
  home = freshHome();
  await signInHome(store, home.home);
  driver = await startCashier({ display: display.display, home: home.home, store });
  mainWindow = await windowId(display.display, "Quellor");
  await until(() => driver.eval(FIRST_CARD_IS_FIRST_PRODUCT), { what: "the store's catalogue in the grid", timeoutMs: 30000 });
});

after(() => tearDown({ driver, display, store, home }));

const FIRST_CARD_IS_FIRST_PRODUCT = "document.querySelector('.pos-grid .pos-product-card')?.dataset.product === 'var_g0'";
const xdotool = (...args) => x11(display.display, "xdotool", args);
const cartLines = () => driver.eval(CART_LINES);
const emptyCart = async () => {
  if ((await cartLines()).length > 0) await click(driver, ".pos-text-button--danger");
  await until(async () => (await cartLines()).length === 0, { what: "an empty cart" });
};
/** The rendered cards, in document order, as product numbers. */
const rendered = () => driver.eval("[...document.querySelectorAll('.pos-grid .pos-product-card')].map((c) => Number(c.dataset.product.slice(5)))");
const focusedProduct = () => driver.eval("document.activeElement?.dataset?.product ?? null");
/** Whether a card lies whole inside the grid's visible box. */
const inView = (id) =>
  driver.eval(`(() => {
    const card = document.querySelector('[data-product="${id}"]');
    if (!card) return false;
    const box = card.getBoundingClientRect();
    const view = document.querySelector('.pos-grid').getBoundingClientRect();
    return box.top >= view.top - 1 && box.bottom <= view.bottom + 1 && box.height > 0;
  })()`);
/** A real click in the middle of a card, once the grid has stopped scrolling (a wheel's
 * smooth scroll may still be moving it) and the card is what lies under that point. */
async function clickCard(id) {
  const spot = await until(
    () =>
      driver.eval(`new Promise((resolve) => {
        const grid = document.querySelector('.pos-grid');
        const before = grid.scrollTop;
        requestAnimationFrame(() => requestAnimationFrame(() => {
          const card = document.querySelector('[data-product="${id}"]');
          if (!card || grid.scrollTop !== before) return resolve(false);
          const box = card.getBoundingClientRect();
          const x = Math.round(box.left + box.width / 2);
          const y = Math.round(box.top + box.height / 2);
          resolve(card.contains(document.elementFromPoint(x, y)) && [x, y]);
        }));
      })`),
    { what: `${id} still and under the pointer's spot` },
  );
  await xdotool("mousemove", "--window", mainWindow, String(spot[0]), String(spot[1]));
  await xdotool("click", "1");
}
const scrollGridTo = (top) => driver.eval(`(document.querySelector('.pos-grid').scrollTop = ${top}, true)`);

/** Consecutive product numbers, as a run of cards in catalogue order. */
const consecutive = (numbers) => numbers.every((n, i) => i === 0 || n === numbers[i - 1] + 1);

test("a product far down the list is found by scrolling and added by a click", async () => {
  await emptyCart();
  const wanted = 8765;
  // The grid is as tall as the whole list: its rows all have a card's height.
  const { scrollHeight, clientHeight } = await driver.eval("(({ scrollHeight, clientHeight }) => ({ scrollHeight, clientHeight }))(document.querySelector('.pos-grid'))");
  assert.ok(scrollHeight > 100 * clientHeight, `${scrollHeight} px for ${PRODUCTS} products`);
  // A few real wheel notches first, then on to where the product should be.
  await xdotool("mousemove", "--window", mainWindow, ...(await driver.eval(`(() => { const b = document.querySelector('.pos-grid').getBoundingClientRect(); return [String(Math.round(b.left + b.width / 2)), String(Math.round(b.top + 40))]; })()`)));
  // The first notch's scroll shows before the others have come: the jump below waits for all
  // five and for the grid to stand still, or a late notch would carry the product out of view.
  await driver.eval("(window.__wheels = 0, document.querySelector('.pos-grid').addEventListener('wheel', () => (window.__wheels += 1), { passive: true }), true)");
  await xdotool("click", "--repeat", "5", "--delay", "30", "5");
  await driver.waitFor("window.__wheels === 5");
  await until(
    () =>
      driver.eval(`new Promise((resolve) => {
        const grid = document.querySelector('.pos-grid');
        const before = grid.scrollTop;
        requestAnimationFrame(() => requestAnimationFrame(() => resolve(before > 0 && grid.scrollTop === before)));
      })`),
    { what: "the wheel to scroll the grid, and the grid to stand still" },
  );
  await scrollGridTo(Math.round((wanted / PRODUCTS) * scrollHeight - clientHeight / 2));
  await until(() => inView(`var_g${wanted}`), { what: `product ${wanted} in view` });

  const cards = await rendered();
  assert.ok(cards.length < 100, `${cards.length} cards rendered`);
  assert.ok(consecutive(cards) && cards.includes(wanted), JSON.stringify(cards));
  await clickCard(`var_g${wanted}`);
  await until(async () => (await cartLines()).length === 1, { what: "the clicked product in the cart" });
  assert.deepEqual(await cartLines(), [`var_g${wanted}x1`]);
  await emptyCart();
});

test("a search narrows the grid, and clearing it shows the first product again", async () => {
  await scrollGridTo(200000);
  await until(async () => !(await rendered()).includes(0), { what: "the grid scrolled down" });
  await setField(driver, ".pos-search-input", "GEN-777");
  const narrowed = [777, 7770, 7771, 7772, 7773, 7774, 7775, 7776, 7777, 7778, 7779];
  await until(async () => JSON.stringify(await rendered()) === JSON.stringify(narrowed), { what: "the eleven matches" });
  await until(() => store.requests().some((r) => r.path.endsWith("/pos/stock?term=GEN-777")), { what: "the search's catalogue query" });
  await driver.eval(`([...document.querySelectorAll('.pos-search-bar button')].find((b) => b.textContent.trim() === "مسح").click(), true)`);
  await until(() => driver.eval(`${FIRST_CARD_IS_FIRST_PRODUCT} && document.querySelector('.pos-search-input').value === ''`), {
    what: "the first product after clearing",
  });
  await until(() => inView("var_g0"), { what: "the first product in view" });
  await until(async () => (await rendered()).length > narrowed.length, { what: "the whole catalogue back" });
  const cards = await rendered();
  assert.equal(cards[0], 0);
  assert.ok(consecutive(cards), JSON.stringify(cards));
});

test("Tab reaches the cards from the search box and walks on past the rendered ones; Enter adds the focused card", async () => {
  await emptyCart();
  await scrollGridTo(0);
  await xdotool("windowfocus", "--sync", mainWindow);
  await xdotool("key", "F4");
  await until(() => driver.eval("document.activeElement === document.querySelector('.pos-search-input')"), { what: "the search box focused" });
  // Through the toolbar's buttons to the first card, one Tab at a time: each press waits until
  // the focus has left the element it was on.
  let presses = 0;
  while ((await focusedProduct()) === null && presses < 12) {
    await driver.eval("(window.__beforeTab = document.activeElement, true)");
    await xdotool("key", "Tab");
    presses += 1;
    await driver.waitFor("document.activeElement !== window.__beforeTab");
  }
  assert.equal(await focusedProduct(), "var_g0", `after ${presses} Tab presses`);

  const firstRendered = await rendered();
  const steps = firstRendered.length + 25;
  await xdotool("key", "--delay", "25", ...Array.from({ length: steps }, () => "Tab"));
  await until(async () => (await focusedProduct()) === `var_g${steps}`, { what: `the focus on product ${steps}` });
  await until(() => inView(`var_g${steps}`), { what: `product ${steps} scrolled into view` });
  assert.ok(!firstRendered.includes(steps), `product ${steps} was not rendered at first`);
  await xdotool("key", "shift+Tab");
  await until(async () => (await focusedProduct()) === `var_g${steps - 1}`, { what: "Shift+Tab one card back" });
  await xdotool("key", "Return");
  await until(async () => (await cartLines()).length === 1, { what: "the focused card's product in the cart" });
  assert.deepEqual(await cartLines(), [`var_g${steps - 1}x1`]);
  await emptyCart();
});

test("a scanner burst with a card focused adds exactly the scanned product", async () => {
  await scrollGridTo(0);
  await until(() => inView("var_g1"), { what: "the second card in view" });
  for (let attempt = 0; ; attempt += 1) {
    await emptyCart();
    await clickCard("var_g1");
    await until(async () => JSON.stringify(await cartLines()) === '["var_g1x1"]', { what: "the clicked card's product" });
    assert.equal(await focusedProduct(), "var_g1");
    store.clearRequests();
    const scans = await typeScannerBurst(driver, display.display, "6290000000005");
    // Keys that a loaded machine slowed down are typed keys, not a scan (their Enter rightly
    // adds the focused card): try again from a fresh cart.
    if (scans === 0 && attempt < 3) continue;
    assert.equal(scans, 1, "the burst never came as one scan");
    break;
  }
  await until(async () => (await cartLines()).length >= 2, { what: "the scanned product in the cart" });
  await until(() => store.requests().some((r) => r.method === "POST" && r.path.endsWith("/scan")), { what: "the scan's request" });
  await sleep(300); // proves that nothing more is added: the card took no Enter of its own
  assert.deepEqual(await cartLines(), ["var_g1x1", "var_g5x1"]);
  assert.equal(await focusedProduct(), "var_g1");
  await emptyCart();
});
