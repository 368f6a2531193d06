// Cashier screen figures in the real workstation against the store-server fixture, with a
// catalogue of 1,000 and one of 10,000 products:
//   1. search cleared: a search that narrows the grid to one product (the store server's reply
//      included), then "مسح": from the click to the painted frame that shows the empty search,
//      and to the one that shows the whole catalogue again from its first product; and the
//      frames between the click and that one that showed the empty search over another grid
//      (a stale grid: the old search's results);
//   2. scan: from the page taking a scanner burst's closing Enter (real keys through the X
//      server) to the painted cart, the store server's scan call included;
//   3. "+" in a cart of 5,000 lines (10,000 products only): from the press to the painted
//      quantity;
//   4. the same press with the customer display open: to the new total painted on the display
//      (times of the two pages compared on the wall clock: performance.timeOrigin + now()).
// Each run prints its medians and the ratio of 10,000 to 1,000 products; several runs print
// the spread of the medians at the end. QUELLOR_BENCH_DRIVER names another build's driver,
// for before/after pairs; --no-cart leaves out 3 and 4 (filling the long cart takes minutes
// on a loaded machine).
//   node bench/cashier.mjs [runs] [--no-cart]

import { spawn } from "node:child_process";
import { startStoreServer } from "../tests/fixtures/store-server/server.mjs";
import { appEnv, Driver, freshHome, setField, sleep, startDisplay, windowId, x11 } from "../tests/e2e/harness.mjs";
import { signInHome } from "../tests/e2e/pos-support.mjs";
import { DRIVER } from "./launch.mjs";

const args = process.argv.slice(2);
const WITH_CART = !args.includes("--no-cart");
const RUNS = Number(args.find((arg) => arg !== "--no-cart") ?? 1);
const SIZES = [1000, 10000];
const CLEARS = 10;
const SCANS = 30;
const LINES = 5000;
const PRESSES = 30;
const DISPLAY_PRESSES = 20;

const median = (values) => {
  if (values.length === 0) return NaN;
  const sorted = [...values].sort((a, b) => a - b);
  const middle = Math.floor(sorted.length / 2);
  return sorted.length % 2 ? sorted[middle] : (sorted[middle - 1] + sorted[middle]) / 2;
};
/** The workstation's driver (the build's own, or QUELLOR_BENCH_DRIVER) on a signed-in home,
 * on the cashier screen once its working session has started. */
async function startCashier({ display, home, store }) {
  const driver = new Driver(spawn(DRIVER, [], { env: appEnv(display, home), cwd: home, stdio: ["pipe", "pipe", "pipe"] }));
  await driver.waitFor("document.querySelector('.pos-layout')", { timeoutMs: 30000 });
  while (!store.requests().some((r) => /\/working-session$/.test(r.path))) await sleep(50);
  return driver;
}

/** An evaluation that may wait long (a frozen page, a loaded machine). */
async function evalLong(driver, expression, window = "main") {
  const reply = await driver.request({ window, eval: expression }, 180000);
  if (!reply.ok) throw new Error(reply.error);
  return reply.value;
}

const ms = (value) => (Number.isFinite(value) ? `${value.toFixed(1)} ms` : "-");
const frames = (value) => (Number.isFinite(value) ? `${value} fr` : "-");

// In a page: `__painted(check)` resolves with the time just after the first frame painted
// with `check()` true (checked at each frame; the timer queued in that frame's callback runs
// once the frame is painted). A key is timed when the page takes it: its event's time stamp
// comes from the X server's clock, whose offset differs from one display to the next.
const INSTRUMENT = `(() => {
  window.__bench = { enterAt: 0 };
  addEventListener("keydown", (e) => { if (e.key === "Enter") __bench.enterAt = performance.now(); }, true);
  window.__painted = (check) => new Promise((resolve) => {
    const frame = () => (check() ? setTimeout(() => resolve(performance.now()), 0) : requestAnimationFrame(frame));
    requestAnimationFrame(frame);
  });
  window.__idle = () => new Promise((resolve) => requestAnimationFrame(() => setTimeout(() => resolve(true), 0)));
  return true;
})()`;

const CARDS = "document.querySelectorAll('.pos-grid .pos-product-card')";
const FIRST_CARD = "document.querySelector('.pos-grid .pos-product-card')?.dataset.product";
// The cart's count in its header (every product is added once, so it counts the lines): a
// long cart need not render all its lines.
const LINE_COUNT = "Number(document.querySelector('.pos-cart__header span').textContent.match(/\\d+/)[0])";

async function searchCleared(driver, store, size) {
  const shown = [];
  const whole = [];
  const stale = [];
  for (let i = 0; i < CLEARS; i += 1) {
    const wanted = store.data.stock[Math.floor(size * 0.7) + i];
    const asked = () => store.requests().filter((r) => r.path.endsWith(`term=${wanted.barcode}`)).length > 0;
    await setField(driver, ".pos-search-input", wanted.barcode);
    await driver.waitFor(`${CARDS}.length === 1 && ${FIRST_CARD} === ${JSON.stringify(wanted.variant_id)}`, { timeoutMs: 120000 });
    while (!asked()) await sleep(20);
    await sleep(300);
    await evalLong(driver, "__idle()");
    const before = store.requests().length;
    const times = await evalLong(
      driver,
      `(() => {
        const input = document.querySelector('.pos-search-input');
        const cleared = __painted(() => input.value === "" && ![...document.querySelectorAll('.pos-search-bar button')].some((b) => b.textContent.trim() === "مسح"));
        const isWhole = () => ${FIRST_CARD} === "var_g0" && ${CARDS}.length > 1;
        const all = __painted(isWhole);
        // Every frame from the click on until the whole catalogue, checked as it is drawn.
        let staleFrames = 0;
        const count = () => {
          if (isWhole()) return;
          if (input.value === "") staleFrames += 1;
          requestAnimationFrame(count);
        };
        const clear = [...document.querySelectorAll('.pos-search-bar button')].find((b) => b.textContent.trim() === "مسح");
        const start = performance.now();
        clear.click();
        requestAnimationFrame(count);
        return Promise.all([cleared, all]).then(([a, b]) => [a - start, b - start, staleFrames]);
      })()`,
    );
    shown.push(times[0]);
    whole.push(times[1]);
    stale.push(times[2]);
    // The catalogue query that follows the cleared search, and what it renders, before the next try.
    while (!store.requests().slice(before).some((r) => r.path === "/api/v1/pos/stock")) await sleep(20);
    await sleep(300);
    await evalLong(driver, "__idle()");
  }
  return { shown, whole, stale };
}

async function scans(driver, display, store) {
  await driver.eval("(document.activeElement?.blur(), true)");
  await x11(display, "xdotool", ["windowfocus", "--sync", await windowId(display, "Quellor")]);
  const times = [];
  let attempts = 0;
  while (times.length < SCANS && attempts < SCANS * 3) {
    attempts += 1;
    const lines = await driver.eval(LINE_COUNT);
    const code = store.data.stock[lines].barcode;
    await driver.eval(`(window.__scanned = __painted(() => ${LINE_COUNT} === ${lines + 1}), __bench.enterAt = 0, true)`);
    // The code's keys and the Return in one run: a second xdotool process may start too late.
    await x11(display, "xdotool", ["key", "--delay", "10", ...code.split(""), "Return"]);
    const result = await evalLong(
      driver,
      "Promise.race([__scanned.then((at) => at - __bench.enterAt), new Promise((r) => setTimeout(() => r(null), 5000))])",
    ).catch(() => null);
    // A burst that a loaded machine stretched past the bridge's pace is no scan: type again.
    if (result !== null && result >= 0) times.push(result);
    await evalLong(driver, `(${LINE_COUNT} === ${lines} || __idle())`);
    await sleep(50);
  }
  return times;
}

/** Clicks cards not yet in the cart, scrolling the grid down, until the cart holds `lines`
 * lines: products 0, 1, 2, ... in this order, the scanned ones first. */
async function fillCart(driver, lines) {
  await evalLong(driver, `(async () => {
    const grid = document.querySelector('.pos-grid');
    const count = () => ${LINE_COUNT};
    const have = new Set(Array.from({ length: count() }, (_, n) => "var_g" + n));
    grid.scrollTop = 0;
    await __idle();
    while (have.size < ${lines}) {
      for (const card of grid.querySelectorAll('.pos-product-card')) {
        if (have.size >= ${lines}) break;
        if (!have.has(card.dataset.product)) { card.click(); have.add(card.dataset.product); }
      }
      const before = grid.scrollTop;
      grid.scrollTop += grid.clientHeight;
      await __idle();
      await __idle();
      if (grid.scrollTop === before) break;
    }
    grid.scrollTop = 0;
    return have.size;
  })()`);
  await driver.waitFor(`${LINE_COUNT} === ${lines}`, { timeoutMs: 120000 });
  await evalLong(driver, "__idle()");
}

/** Scrolls the cart until line `line` (from 1: product line - 1) is rendered, in the middle of the view. */
const showLine = (line) => `(async () => {
  const items = document.querySelector('.pos-cart__items');
  const find = () => items.querySelector('[data-line="var_g${line - 1}"]');
  if (!find()) {
    const first = items.querySelector('.pos-cart__item');
    const pitch = first.getBoundingClientRect().height + (parseFloat(getComputedStyle(items).rowGap) || 0);
    items.scrollTop = ${line - 1} * pitch - items.clientHeight / 2;
    for (let i = 0; i < 10 && !find(); i += 1) await __idle();
  }
  find().scrollIntoView({ block: "center" });
  await __idle();
  await __idle();
  return true;
})()`;

/** One "+" press on a line of the cart (shown first); the press to the painted quantity in
 * the main window. The press's wall-clock time is kept for the display. */
const pressPlus = (line) => `(() => {
  const quantity = () => document.querySelector('[data-line="var_g${line - 1}"] [data-quantity]').textContent;
  const want = String(Number(quantity()) + 1);
  const painted = __painted(() => quantity() === want);
  const start = performance.now();
  window.__pressedAt = performance.timeOrigin + start;
  document.querySelector('[data-line="var_g${line - 1}"] [aria-label="زيادة"]').click();
  return painted.then((at) => ({ main: at - start, want }));
})()`;

async function plusPresses(driver) {
  const times = [];
  for (let i = 0; i < PRESSES; i += 1) {
    const line = 1 + ((i * 37) % LINES);
    await evalLong(driver, showLine(line));
    times.push((await evalLong(driver, pressPlus(line))).main);
    await evalLong(driver, "__idle()");
  }
  return times;
}

// The display's total, which a change of any line changes; the line itself may be out of the
// display's view in a long cart.
const DISPLAY_TOTAL = "document.querySelector('.customer-display__due-figure')?.textContent ?? ''";
const CASHIER_TOTAL = "document.querySelector('[data-total=\"total\"] span:last-child').textContent";

async function displayPresses(driver) {
  await driver.eval(`(document.querySelector('[data-action="customer-display"]').click(), true)`);
  const total = await driver.eval(CASHIER_TOTAL);
  await driver.waitFor(`(${DISPLAY_TOTAL}).includes(${JSON.stringify(total)})`, { window: "customer_display", timeoutMs: 120000 });
  await driver.eval(INSTRUMENT, "customer_display");
  await sleep(500);
  const times = [];
  for (let i = 0; i < DISPLAY_PRESSES; i += 1) {
    const line = 1 + ((i * 53) % LINES);
    await evalLong(driver, showLine(line));
    const before = await driver.eval(DISPLAY_TOTAL, "customer_display");
    await driver.eval(
      `(window.__shown = __painted(() => (${DISPLAY_TOTAL}) !== ${JSON.stringify(before)}).then((at) => performance.timeOrigin + at), true)`,
      "customer_display",
    );
    await evalLong(driver, pressPlus(line));
    const shownAt = await evalLong(driver, "__shown", "customer_display");
    const pressedAt = await driver.eval("window.__pressedAt");
    times.push(shownAt - pressedAt);
    await evalLong(driver, "__idle()", "customer_display");
  }
  return times;
}

async function measure(size) {
  const display = await startDisplay();
  const store = await startStoreServer({ products: size });
  const home = freshHome();
  let driver;
  const figures = {};
  try {
    await signInHome(store, home.home);
    driver = await startCashier({ display: display.display, home: home.home, store });
    await driver.waitFor(`${FIRST_CARD} === "var_g0"`, { timeoutMs: 300000 });
    await driver.eval(INSTRUMENT);
    await evalLong(driver, "__idle()");
    const cleared = await searchCleared(driver, store, size);
    figures.clear = median(cleared.shown);
    figures.whole = median(cleared.whole);
    figures.stale = Math.max(...cleared.stale);
    figures.scan = median(await scans(driver, display.display, store));
    if (WITH_CART && size >= 2 * LINES) {
      await fillCart(driver, LINES);
      figures.plus = median(await plusPresses(driver));
      figures.display = median(await displayPresses(driver));
    }
  } finally {
    await driver?.stop();
    await store.close();
    home.remove();
    await display.stop();
  }
  return figures;
}

const ROWS = [
  ["clear", "search cleared, click to the painted empty search"],
  ["whole", "search cleared, click to the whole catalogue painted"],
  ["stale", "search cleared, most frames of a stale grid (of all clears)", frames],
  ["scan", "scan, Enter to painted cart line"],
  ["plus", `"+" in a ${LINES.toLocaleString("en")}-line cart, to painted`],
  ["display", `"+" with the display open, to the display's painted total`],
];

function table(bySize) {
  const [small, large] = SIZES;
  const head = `${"products".padEnd(62)}${small.toLocaleString("en").padStart(12)}${large.toLocaleString("en").padStart(12)}${"ratio".padStart(8)}`;
  const lines = ROWS.map(([key, label, unit = ms]) => {
    const a = bySize[small][key];
    const b = bySize[large][key];
    const ratio = unit === ms && Number.isFinite(a) && Number.isFinite(b) ? (b / a).toFixed(2) : "";
    return `${label.padEnd(62)}${unit(a).padStart(12)}${unit(b).padStart(12)}${ratio.padStart(8)}`;
  });
  return [head, ...lines].join("\n");
}

const runs = [];
for (let run = 1; run <= RUNS; run += 1) {
  const bySize = {};
  for (const size of SIZES) bySize[size] = await measure(size);
  runs.push(bySize);
  console.log(`run ${run} of ${RUNS} (medians: ${CLEARS} clears, ${SCANS} scans, ${PRESSES} presses, ${DISPLAY_PRESSES} on the display)`);
  console.log(table(bySize));
}
if (RUNS > 1) {
  console.log(`spread over ${RUNS} runs (median of the medians, lowest to highest)`);
  for (const [key, label] of ROWS) {
    const cells = SIZES.map((size) => {
      const values = runs.map((r) => r[size][key]).filter(Number.isFinite);
      return values.length ? `${median(values).toFixed(1)} (${Math.min(...values).toFixed(1)}-${Math.max(...values).toFixed(1)})` : "-";
    });
    console.log(`${label.padEnd(62)}${cells.map((c) => c.padStart(22)).join("")}`);
  }
}
