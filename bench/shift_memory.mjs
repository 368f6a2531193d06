// Memory over a shift: the cashier's cart work in the real workstation against the
// store-server fixture, and comparable DOM churn in the floor (the bare WebKitGTK window),
// with private dirty memory (Private_Dirty of /proc/<pid>/smaps_rollup) of the web process,
// the UI process and the network process, apart. Private dirty memory is the process's own:
// unlike "private" or PSS it does not move with the other WebKit processes on the machine.
//
// Each run has two parts, each measured before, at its peak and after an idle minute:
//   1. the main window alone: customers, each with lines added, quantities changed up and
//      down, lines removed, and a checkout paid in cash;
//   2. the same with the customer display open (its window opened and settled first, so that
//      its own page is in "before").
// The floor does the same count of changes on a list of lines with Arabic amounts and three
// totals in one window, then in two windows of one web process, each change painted.
//
//   node bench/shift_memory.mjs [runs] [customers per part]
//
// QUELLOR_BENCH_DRIVER names another build's driver, for before/after pairs.

import { spawn } from "node:child_process";
import os from "node:os";
import { startStoreServer } from "../tests/fixtures/store-server/server.mjs";
import { appEnv, Driver, freshHome, sleep, startDisplay, until } from "../tests/e2e/harness.mjs";
import { signInHome } from "../tests/e2e/pos-support.mjs";
import { BARE, BARE_PAGE, CUSTOMER_DISPLAY, DRIVER, STATIC_PAGE, median, sameRasteriser, startProcess } from "./launch.mjs";
import { privateDirtyByKind, privateDirtyKiB, webProcesses } from "./memory_probe.mjs";

const RUNS = Number(process.argv[2] ?? 1);
const CUSTOMERS = Number(process.argv[3] ?? 20);
const LINES_PER_CUSTOMER = 8;
const CHANGES_PER_CUSTOMER = 40;
const REMOVED_PER_CUSTOMER = 2;
/** Time for the engine to settle after a page or window has come up, before "before". */
const SETTLE_MS = 10000;
/** The idle time after the work, before "after". */
const IDLE_MS = 60000;
const SAMPLE_MS = 250;

/** Samples the tree's private dirty memory while `work` runs; resolves with the highest web figure's sample. */
async function withPeak(pid, work) {
  let peak = privateDirtyKiB(pid);
  const timer = setInterval(() => {
    const now = privateDirtyKiB(pid);
    if (now.web > peak.web) peak = now;
  }, SAMPLE_MS);
  try {
    await work();
  } finally {
    clearInterval(timer);
  }
  const last = privateDirtyKiB(pid);
  return last.web > peak.web ? last : peak;
}

/** The web process's private dirty memory by kind of mapping (the first web process). */
const webKinds = (pid) => privateDirtyByKind(webProcesses(pid)[0]);

/** One part: before, the work with its peak, after the idle time. */
async function part(pid, work) {
  await sleep(SETTLE_MS);
  const before = privateDirtyKiB(pid);
  const kindsBefore = webKinds(pid);
  const started = Date.now();
  const peak = await withPeak(pid, work);
  const workMs = Date.now() - started;
  await sleep(IDLE_MS);
  return { before, peak, after: privateDirtyKiB(pid), workMs, kinds: { before: kindsBefore, after: webKinds(pid) } };
}

// In a page: `__frame()` resolves once a frame has been painted after the call.
const FRAME = `window.__frame = () => new Promise((resolve) => requestAnimationFrame(() => setTimeout(resolve, 0)));`;

/**
 * One customer at the cashier screen, as a quick cashier does it, each step after the
 * previous one has painted: lines added from the grid's cards, quantities changed up and
 * down on the lines, lines taken out with "-", and a checkout paid in cash. Resolves with
 * the number of cart changes.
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
  for (let k = 0; k < ${REMOVED_PER_CUSTOMER}; k += 1) {
    const line = lines()[0];
    while (line.isConnected) { await press(line, 'إنقاص'); changes += 1; }
  }
  document.querySelector('.pos-btn-checkout').click();
  await __frame();
  document.querySelector('[data-method="1"]').click();
  const deadline = Date.now() + 60000;
  while (lines().length > 0 || document.querySelector('[data-method]')) {
    if (Date.now() > deadline) throw new Error('the checkout did not empty the cart');
    await __frame();
  }
  return changes + 1;
})()`;

/**
 * The floor's churn: a cart-like list of lines in the static page, each with an Arabic name,
 * a price times its quantity and a quantity, three totals and a count above them, changed
 * in the same steps as one customer at the cashier, each step painted.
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
  for (let k = 0; k < ${REMOVED_PER_CUSTOMER}; k += 1) {
    const line = cart.lines[0];
    while (cart.lines.includes(line)) { await change(line, -1); changes += 1; }
  }
  for (const line of cart.lines) line.row.remove();
  cart.lines = [];
  totals();
  await __frame();
  return changes + 1;
})()`;

async function workstationRun(display) {
  const store = await startStoreServer({ products: 200 });
  const home = freshHome();
  let driver;
  try {
    await signInHome(store, home.home);
    driver = new Driver(spawn(DRIVER, [], { env: appEnv(display, home.home), cwd: home.home, stdio: ["pipe", "pipe", "pipe"] }));
    await driver.waitFor("document.querySelectorAll('.pos-grid .pos-product-card').length > 8", { timeoutMs: 120000 });
    await driver.waitFor("document.querySelector('.pos-btn-checkout')?.textContent.startsWith('دفع')", { timeoutMs: 120000 });
    const pid = driver.child.pid;
    let course = [];
    const shift = async () => {
      let changes = 0;
      course = [];
      for (let customer = 0; customer < CUSTOMERS; customer += 1) {
        const reply = await driver.request({ window: "main", eval: customerAtCashier(customer) }, 300000);
        if (!reply.ok) throw new Error(reply.error);
        changes += reply.value;
        course.push(privateDirtyKiB(pid).web);
      }
      return changes;
    };
    let changes = 0;
    const alone = await part(pid, async () => (changes = await shift()));
    alone.course = course;
    await driver.eval(`(document.querySelector('[data-action="customer-display"]').click(), true)`);
    await until(
      async () => (await driver.request({ window: "customer_display", eval: `!!document.querySelector(${JSON.stringify(CUSTOMER_DISPLAY)})` })).value === true,
      { what: "the customer display", timeoutMs: 120000 },
    );
    const withDisplay = await part(pid, shift);
    withDisplay.course = course;
    return { alone: { ...alone, changes }, withDisplay: { ...withDisplay, changes } };
  } finally {
    await driver?.stop();
    await store.close();
    home.remove();
  }
}

async function floorRun(display) {
  const { home, remove } = freshHome();
  try {
    const churn = async (bare, windows) => {
      let changes = 0;
      for (let customer = 0; customer < CUSTOMERS; customer += 1) {
        for (const window of windows) {
          const reply = await bare.request({ window, eval: customerAtFloor(customer) });
          if (!reply.ok) throw new Error(reply.error);
          if (window === "main") changes += reply.value;
        }
      }
      return changes;
    };
    const one = startProcess(BARE, [STATIC_PAGE], sameRasteriser(appEnv(display, home)));
    let alone;
    try {
      await one.renderedAfter(BARE_PAGE);
      let changes = 0;
      alone = { ...(await part(one.child.pid, async () => (changes = await churn(one, ["main"])))) };
      alone.changes = changes;
    } finally {
      await one.stop();
    }
    const two = startProcess(BARE, [STATIC_PAGE, STATIC_PAGE], sameRasteriser(appEnv(display, home)));
    let withDisplay;
    try {
      await two.renderedAfter(BARE_PAGE);
      await two.renderedAfter(BARE_PAGE, "customer_display");
      let changes = 0;
      withDisplay = await part(two.child.pid, async () => (changes = await churn(two, ["main", "customer_display"])));
      withDisplay.changes = changes;
    } finally {
      await two.stop();
    }
    return { alone, withDisplay };
  } finally {
    remove();
  }
}

const mib = (kib) => (kib / 1024).toFixed(1);
const spread = (values) => (values.length > 1 ? ` (${mib(Math.min(...values))}-${mib(Math.max(...values))})` : "");
const load = () => os.loadavg().map((value) => value.toFixed(1)).join(" ");

function report(label, parts) {
  const pick = (stage, role) => parts.map((p) => p[stage][role]);
  const cell = (stage, role) => `${mib(median(pick(stage, role)))}${spread(pick(stage, role))}`;
  const growth = (role) => parts.map((p) => p.after[role] - p.before[role]);
  console.log(`${label}: ${parts[0].changes} changes, work ${(median(parts.map((p) => p.workMs)) / 1000).toFixed(0)} s`);
  const courses = parts.filter((p) => p.course);
  if (courses.length > 0) {
    const every = Math.max(1, Math.round(courses[0].course.length / 10));
    const points = courses[0].course.map((_, i) => i).filter((i) => (i + 1) % every === 0);
    console.log(`  web process after every ${every} customers: ${points.map((i) => mib(median(courses.map((p) => p.course[i])))).join(" ")}`);
  }
  const kinds = ["heap", "anon-arena", "anon", "file"];
  const kindGrowth = (kind) => median(parts.map((p) => (p.kinds.after[kind] ?? 0) - (p.kinds.before[kind] ?? 0)));
  console.log(`  web process, after - before by mapping: ${kinds.map((kind) => `${kind} ${mib(kindGrowth(kind))}`).join(", ")}`);
  for (const role of ["web", "ui", "network"]) {
    console.log(
      `  ${role.padEnd(8)} before ${cell("before", role).padEnd(20)} peak ${cell("peak", role).padEnd(20)} after idle ${cell("after", role).padEnd(20)} after - before ${mib(median(growth(role)))}${spread(growth(role))}`,
    );
  }
}

console.log(`machine: ${os.cpus().length} x ${os.cpus()[0]?.model.trim()}, ${(os.totalmem() / 2 ** 30).toFixed(0)} GiB; load average at start ${load()}`);
console.log(
  `runs: ${RUNS}; per part ${CUSTOMERS} customers of ${LINES_PER_CUSTOMER} lines, ${CHANGES_PER_CUSTOMER} quantity changes, ${REMOVED_PER_CUSTOMER} lines removed, a checkout; idle ${IDLE_MS / 1000} s`,
);
console.log("private dirty memory in MiB (medians, the upper of an even count; lowest-highest over the runs)");
const display = await startDisplay();
const results = { workstation: [], floor: [] };
try {
  for (let run = 0; run < RUNS; run += 1) {
    results.workstation.push(await workstationRun(display.display));
    results.floor.push(await floorRun(display.display));
    console.log(`run ${run + 1} of ${RUNS} done; load average ${load()}`);
  }
} finally {
  await display.stop();
}
report("workstation, main window alone", results.workstation.map((r) => r.alone));
report("workstation, customer display open", results.workstation.map((r) => r.withDisplay));
report("floor, one window", results.floor.map((r) => r.alone));
report("floor, two windows", results.floor.map((r) => r.withDisplay));
console.log(`load average at end ${load()}`);
