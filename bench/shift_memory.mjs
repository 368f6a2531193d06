// Memory over a shift: rounds of the cashier's cart work in the real workstation against the
// store-server fixture, and the same count of DOM changes in the floor (the bare WebKitGTK
// window), with private dirty memory (Private_Dirty of /proc/<pid>/smaps_rollup) of the web
// process, the UI process and the network process, apart, read after every round. Private
// dirty memory is the process's own: unlike "private" or PSS it does not move with the other
// WebKit processes on the machine.
//
// One round is a number of customers (50 by default), each with four lines added from the
// grid, thirteen quantity changes up and down, the first line taken out with "-" (22 cart
// changes) and a checkout paid in cash. After each round the page idles a while and the
// figures are read: the first round takes the engine up to its working size, and a leak shows
// as a climb over the later rounds, which should stay level.
//
//   node bench/shift_memory.mjs [rounds] [customers per round]
//
// QUELLOR_BENCH_DRIVER names another build's driver, for before/after pairs.

import { spawn } from "node:child_process";
import os from "node:os";
import { startStoreServer } from "../tests/fixtures/store-server/server.mjs";
import { appEnv, Driver, freshHome, sleep, startDisplay } from "../tests/e2e/harness.mjs";
import { signInHome } from "../tests/e2e/pos-support.mjs";
import { BARE, BARE_PAGE, DRIVER, STATIC_PAGE, sameRasteriser, startProcess } from "./launch.mjs";
import { privateDirtyByKind, privateDirtyKiB, webProcesses } from "./memory_probe.mjs";

const ROUNDS = Number(process.argv[2] ?? 4);
const CUSTOMERS = Number(process.argv[3] ?? 50);
const LINES_PER_CUSTOMER = 4;
const CHANGES_PER_CUSTOMER = 13;
/** Time for the engine to settle after the page has come up, before the first reading. */
const SETTLE_MS = 10000;
/** The idle time after each round, before its reading. */
const IDLE_MS = 30000;
const SAMPLE_MS = 250;

if (!(ROUNDS >= 1 && CUSTOMERS >= 1)) {
  console.error("usage: node bench/shift_memory.mjs [rounds >= 1] [customers per round >= 1]");
  process.exit(2);
}

/** The web process's private dirty memory by kind of mapping (the first web process). */
const webKinds = (pid) => privateDirtyByKind(webProcesses(pid)[0]);

/** Samples the tree's private dirty memory while `work` runs; resolves with the highest web figure. */
async function webPeak(pid, work) {
  let peak = privateDirtyKiB(pid).web;
  const timer = setInterval(() => (peak = Math.max(peak, privateDirtyKiB(pid).web)), SAMPLE_MS);
  try {
    await work();
  } finally {
    clearInterval(timer);
  }
  return Math.max(peak, privateDirtyKiB(pid).web);
}

/**
 * The start reading, then `ROUNDS` rounds of `round()` (which resolves with its counts), each
 * read after the idle time: { start, rounds: [{ ...counts, workMs, peak, after, kinds }] }.
 */
async function measureRounds(pid, round) {
  await sleep(SETTLE_MS);
  const start = { ...privateDirtyKiB(pid), kinds: webKinds(pid) };
  const rounds = [];
  for (let index = 0; index < ROUNDS; index += 1) {
    const started = Date.now();
    let counts;
    const peak = await webPeak(pid, async () => (counts = await round()));
    const workMs = Date.now() - started;
    await sleep(IDLE_MS);
    rounds.push({ ...counts, workMs, peak, after: privateDirtyKiB(pid), kinds: webKinds(pid) });
    console.log(`  ${round.label} round ${index + 1} of ${ROUNDS} done; load average ${load()}`);
  }
  return { start, rounds };
}

// In a page: `__frame()` resolves once a frame has been painted after the call.
const FRAME = `window.__frame = () => new Promise((resolve) => requestAnimationFrame(() => setTimeout(resolve, 0)));`;

/**
 * One customer at the cashier screen, as a quick cashier does it, each step after the
 * previous one has painted: lines added from the grid's cards, quantities changed up and
 * down on the lines, the first line taken out with "-", and a checkout paid in cash.
 * Resolves with the number of cart changes (the checkout not counted).
 */
const customerAtCashier = (customer) => `(async () => {
  ${FRAME}
  const lines = () => [...document.querySelectorAll('.pos-cart__item')];
  const press = async (line, label) => { line.querySelector('[aria-label="' + label + '"]').click(); await __frame(); };
  let changes = 0;
  const cards = [...document.querySelectorAll('.pos-grid .pos-product-card')];
  for (let k = 0; k < ${LINES_PER_CUSTOMER}; k += 1) {
    cards[(${customer} * ${LINES_PER_CUSTOMER} + k) % cards.length].click();
    await __frame();
    changes += 1;
  }
  for (let k = 0; k < ${CHANGES_PER_CUSTOMER}; k += 1) {
    const all = lines();
    const line = all[(k * 5) % all.length];
    await press(line, k % 4 === 3 && line.querySelector('[data-quantity]').textContent !== '1' ? 'إنقاص' : 'زيادة');
    changes += 1;
  }
  const first = lines()[0];
  while (first.isConnected) { await press(first, 'إنقاص'); changes += 1; }
  document.querySelector('.pos-btn-checkout').click();
  await __frame();
  document.querySelector('[data-method="1"]').click();
  const deadline = Date.now() + 60000;
  while (lines().length > 0 || document.querySelector('[data-method]')) {
    if (Date.now() > deadline) throw new Error('the checkout did not empty the cart');
    await __frame();
  }
  return changes;
})()`;

/**
 * The floor's churn: a cart-like list of lines in the static page, each with an Arabic name,
 * a price times its quantity and a quantity, three totals and a count above them, changed
 * in the same steps as one customer at the cashier, each step painted; the list is emptied
 * where the cashier's checkout empties the cart.
 */
const customerAtFloor = (customer) => `(async () => {
  ${FRAME}
  const money = new Intl.NumberFormat("ar-SA", { style: "currency", currency: "SAR" });
  if (!window.__cart) {
    const main = document.querySelector('#root main');
    main.insertAdjacentHTML('beforeend', '<section><p class="count"></p><div class="lines"></div><p class="sub"></p><p class="vat"></p><p class="total"></p></section>');
    window.__cart = { lines: [], box: main.querySelector('.lines') };
  }
  const cart = window.__cart;
  const totals = () => {
    const gross = cart.lines.reduce((sum, line) => sum + line.price * line.quantity, 0);
    document.querySelector('.count').textContent = 'سلة المبيعات (' + cart.lines.length + ')';
    document.querySelector('.sub').textContent = money.format(gross - gross * 15 / 115);
    document.querySelector('.vat').textContent = money.format(gross * 15 / 115);
    document.querySelector('.total').textContent = money.format(gross);
  };
  const show = (line) => {
    line.text.textContent = money.format(line.price) + ' × ' + line.quantity;
    line.qty.textContent = String(line.quantity);
  };
  const change = async (line, delta) => {
    line.quantity += delta;
    if (line.quantity <= 0) { line.row.remove(); cart.lines.splice(cart.lines.indexOf(line), 1); }
    else show(line);
    totals();
    await __frame();
  };
  let changes = 0;
  for (let k = 0; k < ${LINES_PER_CUSTOMER}; k += 1) {
    const row = document.createElement('div');
    row.innerHTML = '<div>دهن عود ' + (${customer} * ${LINES_PER_CUSTOMER} + k) + '</div><div class="text"></div><span class="qty"></span>';
    const line = { row, text: row.querySelector('.text'), qty: row.querySelector('.qty'), price: 10 + k * 7.25, quantity: 1 };
    cart.box.append(row);
    cart.lines.push(line);
    show(line);
    totals();
    await __frame();
    changes += 1;
  }
  for (let k = 0; k < ${CHANGES_PER_CUSTOMER}; k += 1) {
    const line = cart.lines[(k * 5) % cart.lines.length];
    await change(line, k % 4 === 3 && line.quantity > 1 ? -1 : 1);
    changes += 1;
  }
  const first = cart.lines[0];
  while (cart.lines.includes(first)) { await change(first, -1); changes += 1; }
  for (const line of cart.lines) line.row.remove();
  cart.lines = [];
  totals();
  await __frame();
  return changes;
})()`;

async function workstationRounds(display) {
  const store = await startStoreServer({ products: 200 });
  const home = freshHome();
  let driver;
  try {
    await signInHome(store, home.home);
    driver = new Driver(spawn(DRIVER, [], { env: appEnv(display, home.home), cwd: home.home, stdio: ["pipe", "pipe", "pipe"] }));
    await driver.waitFor("document.querySelectorAll('.pos-grid .pos-product-card').length > 8", { timeoutMs: 120000 });
    await driver.waitFor("document.querySelector('.pos-btn-checkout')?.textContent.startsWith('دفع')", { timeoutMs: 120000 });
    let customer = 0;
    const round = async () => {
      const salesBefore = store.sales().length;
      let changes = 0;
      for (let k = 0; k < CUSTOMERS; k += 1, customer += 1) {
        const reply = await driver.request({ window: "main", eval: customerAtCashier(customer) }, 300000);
        if (!reply.ok) throw new Error(reply.error);
        changes += reply.value;
      }
      // The sales the store server has recorded: each checkout reached it.
      return { changes, sales: store.sales().length - salesBefore };
    };
    round.label = "workstation";
    return await measureRounds(driver.child.pid, round);
  } finally {
    await driver?.stop();
    await store.close();
    home.remove();
  }
}

async function floorRounds(display) {
  const { home, remove } = freshHome();
  const bare = startProcess(BARE, [STATIC_PAGE], sameRasteriser(appEnv(display, home)));
  try {
    await bare.renderedAfter(BARE_PAGE);
    let customer = 0;
    const round = async () => {
      let changes = 0;
      for (let k = 0; k < CUSTOMERS; k += 1, customer += 1) {
        const reply = await bare.request({ window: "main", eval: customerAtFloor(customer) });
        if (!reply.ok) throw new Error(reply.error);
        changes += reply.value;
      }
      return { changes, sales: 0 };
    };
    round.label = "floor";
    return await measureRounds(bare.child.pid, round);
  } finally {
    await bare.stop();
    remove();
  }
}

const mib = (kib) => (kib / 1024).toFixed(1);
const signed = (kib) => `${kib >= 0 ? "+" : ""}${mib(kib)}`;
const load = () => os.loadavg().map((value) => value.toFixed(1)).join(" ");
const KINDS = ["heap", "anon-arena", "anon", "file"];

function report(label, { start, rounds }) {
  console.log(`${label}: web ${mib(start.web)}, ui ${mib(start.ui)}, network ${mib(start.network)} at the start`);
  console.log("  round | changes | sales | work s | web peak | web after | web change | ui after | network after | web change by mapping");
  let previous = start;
  for (const [index, r] of rounds.entries()) {
    const byKind = KINDS.map((kind) => `${kind} ${signed((r.kinds[kind] ?? 0) - (previous.kinds[kind] ?? 0))}`).join(", ");
    console.log(
      `  ${String(index + 1).padStart(5)} | ${String(r.changes).padStart(7)} | ${String(r.sales).padStart(5)} | ${(r.workMs / 1000).toFixed(0).padStart(6)} | ${mib(r.peak).padStart(8)} | ${mib(r.after.web).padStart(9)} | ${signed(r.after.web - previous.web).padStart(10)} | ${mib(r.after.ui).padStart(8)} | ${mib(r.after.network).padStart(13)} | ${byKind}`,
    );
    previous = { ...r.after, kinds: r.kinds };
  }
  if (rounds.length > 1) {
    const later = rounds.at(-1).after.web - rounds[0].after.web;
    console.log(`  after the first round: ${signed(later)} MiB over ${rounds.length - 1} more rounds, ${signed(later / (rounds.length - 1))} a round`);
  }
}

console.log(`machine: ${os.cpus().length} x ${os.cpus()[0]?.model.trim()}, ${(os.totalmem() / 2 ** 30).toFixed(0)} GiB; load average at start ${load()}`);
console.log(
  `${ROUNDS} rounds of ${CUSTOMERS} customers, each ${LINES_PER_CUSTOMER} lines added, ${CHANGES_PER_CUSTOMER} quantity changes, the first line taken out, a checkout in cash; read after ${IDLE_MS / 1000} s idle`,
);
console.log("private dirty memory in MiB");
const display = await startDisplay();
let workstation;
let floor;
try {
  workstation = await workstationRounds(display.display);
  floor = await floorRounds(display.display);
} finally {
  await display.stop();
}
report("workstation, main window", workstation);
report("floor, one window, the same changes", floor);
console.log(`load average at end ${load()}`);
