// Sales-outbox figures in the real workstation against the store-server fixture, with N sales
// waiting (400 by default) after an outage:
//   1. the list opened: from the click on the waiting count to the painted list of N entries;
//   2. delivery once the outage ends, with the list open and with it closed: from the end of
//      the outage to the painted empty outbox, and the longest and the median gap between
//      the page's animation frames meanwhile (how long the page was held by the outbox's
//      counting and the list's drawing, sale after sale).
// The sales are written into the outbox's database before the workstation starts, as an
// earlier run of it would have left them.
//   node bench/outbox.mjs [sales] [runs]

import { spawn } from "node:child_process";
import { startStoreServer } from "../tests/fixtures/store-server/server.mjs";
import { appEnv, Driver, freshHome, sleep, startDisplay } from "../tests/e2e/harness.mjs";
import { signInHome } from "../tests/e2e/pos-support.mjs";
import { DRIVER } from "./launch.mjs";

const SALES = Number(process.argv[2] ?? 400);
const RUNS = Number(process.argv[3] ?? 1);
const SALES_PATH = "/api/v1/pos/registers/reg_south_1/sales";
const GIVE_UP_MS = 300_000;

const median = (values) => {
  if (values.length === 0) return NaN;
  const sorted = [...values].sort((a, b) => a - b);
  const middle = Math.floor(sorted.length / 2);
  return sorted.length % 2 ? sorted[middle] : (sorted[middle - 1] + sorted[middle]) / 2;
};
const ms = (value) => (Number.isFinite(value) ? `${value.toFixed(1)} ms` : "-");

async function startCashier({ display, home, store }) {
  const driver = new Driver(spawn(DRIVER, [], { env: appEnv(display, home), cwd: home, stdio: ["pipe", "pipe", "pipe"] }));
  await driver.waitFor("document.querySelector('.pos-layout')", { timeoutMs: 60000 });
  while (!store.requests().some((r) => /\/working-session$/.test(r.path))) await sleep(50);
  return driver;
}

async function evalLong(driver, expression) {
  const reply = await driver.request({ window: "main", eval: expression }, 600000);
  if (!reply.ok) throw new Error(reply.error);
  return reply.value;
}

/** Writes `count` waiting sales of the south store into the outbox's database. */
const FILL = (count) => `new Promise((resolve, reject) => {
  const open = indexedDB.open("quellor-sales", 1);
  open.onupgradeneeded = () => open.result.createObjectStore("outbox", { keyPath: "key" });
  open.onerror = () => reject(open.error);
  open.onsuccess = () => {
    const tx = open.result.transaction("outbox", "readwrite");
    const store = tx.objectStore("outbox");
    const start = Date.now() - ${count} * 1000;
    for (let n = 0; n < ${count}; n += 1) {
      store.put({
        key: "pos_sale_" + (start + n * 1000) + "_" + n,
        tenantId: "t_south",
        registerId: "reg_south_1",
        body: { items: [{ variant_id: "var_water_12", quantity: 1 + (n % 3) }], payments: [{ method: n % 2 ? "cash" : "card", amount: (15 * (1 + (n % 3))).toFixed(2) }] },
        createdAt: start + n * 1000,
        status: "pending",
        attempts: 1,
        lastError: "TypeError: Load failed",
        lastErrorCode: null,
        lastStatus: null,
      });
    }
    tx.oncomplete = () => { open.result.close(); resolve(true); };
    tx.onerror = () => reject(tx.error);
  };
})`;

// In the page: frame gaps from now on, and the time just after the first painted frame with `check()` true.
const INSTRUMENT = `(() => {
  window.__painted = (check) => new Promise((resolve) => {
    const frame = () => (check() ? setTimeout(() => resolve(performance.now()), 0) : requestAnimationFrame(frame));
    requestAnimationFrame(frame);
  });
  window.__gaps = (until) => new Promise((resolve) => {
    const gaps = [];
    let last = performance.now();
    const frame = (now) => {
      gaps.push(now - last);
      last = now;
      if (until()) resolve(gaps);
      else requestAnimationFrame(frame);
    };
    requestAnimationFrame(frame);
  });
  return true;
})()`;

const WAITING = ".workstation__topbar [data-outbox='waiting']";
const ENTRIES = "document.querySelectorAll('[data-outbox-entry]').length";

async function deliver(driver, store, listOpen) {
  const empty = listOpen ? `${ENTRIES} === 0 && !document.querySelector("${WAITING}")` : `!document.querySelector("${WAITING}")`;
  await driver.eval(`(window.__delivered = Promise.all([__gaps(() => ${empty}), __painted(() => ${empty})]).then(([gaps, at]) => ({ gaps, at })), window.__outageEnd = performance.now(), true)`);
  store.endFailures();
  // A build that never ends the delivery (a sale left behind, or too slow) is reported, not waited for.
  const delivered = await evalLong(
    driver,
    `Promise.race([window.__delivered, new Promise((resolve) => setTimeout(() => resolve(null), ${GIVE_UP_MS}))]).then((d) => d && ({ gaps: d.gaps, at: d.at - window.__outageEnd }))`,
  );
  if (!delivered) {
    console.log(`delivery with the list ${listOpen ? "open" : "closed"} had not ended after ${GIVE_UP_MS / 1000} s: ${await driver.eval(`document.querySelector("${WAITING}")?.textContent`)}`);
    return { total: NaN, longest: NaN, medianGap: NaN };
  }
  const { gaps, at } = delivered;
  return { total: at, longest: Math.max(...gaps), medianGap: median(gaps) };
}

async function measure() {
  const display = await startDisplay();
  const store = await startStoreServer();
  const figures = {};
  try {
    for (const listOpen of [true, false]) {
      const home = freshHome();
      let driver;
      try {
        await signInHome(store, home.home);
        store.fail({ path: SALES_PATH, method: "POST", drop: true });
        driver = await startCashier({ display: display.display, home: home.home, store });
        await evalLong(driver, FILL(SALES));
        await driver.stop();
        driver = await startCashier({ display: display.display, home: home.home, store });
        await driver.waitFor(`document.querySelector("${WAITING}")?.textContent.includes("${SALES}")`, { timeoutMs: 120000 });
        await driver.eval(INSTRUMENT);
        if (listOpen) {
          figures.open = await evalLong(
            driver,
            `(() => {
              const shown = __painted(() => ${ENTRIES} === ${SALES});
              const start = performance.now();
              document.querySelector("${WAITING}").click();
              return shown.then((at) => at - start);
            })()`,
          );
        }
        const delivered = await deliver(driver, store, listOpen);
        const key = listOpen ? "open" : "closed";
        figures[`${key}Total`] = delivered.total;
        figures[`${key}Longest`] = delivered.longest;
        figures[`${key}Median`] = delivered.medianGap;
      } finally {
        store.endFailures();
        await driver?.stop();
        home.remove();
      }
    }
  } finally {
    await store.close();
    await display.stop();
  }
  return figures;
}

const ROWS = [
  ["open", `list opened with ${SALES} sales, click to painted`],
  ["openTotal", "delivery, list open: end of outage to painted empty list"],
  ["openLongest", "delivery, list open: longest frame gap"],
  ["openMedian", "delivery, list open: median frame gap"],
  ["closedTotal", "delivery, list closed: end of outage to no waiting count"],
  ["closedLongest", "delivery, list closed: longest frame gap"],
  ["closedMedian", "delivery, list closed: median frame gap"],
];

const runs = [];
for (let run = 1; run <= RUNS; run += 1) {
  const figures = await measure();
  runs.push(figures);
  console.log(`run ${run} of ${RUNS}`);
  for (const [key, label] of ROWS) console.log(`${label.padEnd(62)}${ms(figures[key]).padStart(14)}`);
}
if (RUNS > 1) {
  console.log(`spread over ${RUNS} runs (median, lowest to highest)`);
  for (const [key, label] of ROWS) {
    const values = runs.map((r) => r[key]).filter(Number.isFinite);
    console.log(`${label.padEnd(62)}${`${median(values).toFixed(1)} (${Math.min(...values).toFixed(1)}-${Math.max(...values).toFixed(1)})`.padStart(26)}`);
  }
}
