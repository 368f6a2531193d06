// The shell under faults a shop meets, in the real workstation: a web process that dies (as
// the kernel's out-of-memory killer or an engine crash kills it), a stop signal (a desktop
// logout, `kill`, Ctrl-C) and a data folder whose lock file is not a lock.
//
//   node --test --test-concurrency=1 tests/e2e/shell_faults.test.mjs

import assert from "node:assert/strict";
import { execFileSync, spawn } from "node:child_process";
import { chmodSync, mkdirSync, readFileSync, symlinkSync, writeFileSync } from "node:fs";
import path from "node:path";
import { after, before, test } from "node:test";
import { DATA_DIR, DESKTOP, DRIVER, Driver, appEnv, click, descendants, freshHome, processEnded, runToEnd, tearDown, until } from "./harness.mjs";
import { signInHome, startCashier, startStoreRig } from "./pos-support.mjs";

const SALES = "/api/v1/pos/registers/reg_south_1/sales";
const LOCAL_BANNER = "تم إتمام البيع محلياً (";

let display;
let store;
let home;

before(async () => {
  ({ display, store, home } = await startStoreRig());
});

after(() => tearDown({ display, store, home }));

/** Runs `work` with a workstation signed in to the south store in a home of its own, prepared by `prepare`. */
async function withCashier(work, prepare = () => undefined) {
  const own = freshHome();
  try {
    await signInHome(store, own.home);
    prepare(own.home);
    const driver = await startCashier({ display: display.display, home: own.home, store });
    try {
      await driver.waitFor("document.querySelector('[data-product=\"var_water_12\"]')");
      await work(driver, own.home);
    } finally {
      if (!driver.ended()) await driver.stop();
    }
  } finally {
    own.remove();
  }
}

/** Makes the engine's storage folders files in the home `own`: its web storage refuses every sale. */
function blockWebStorage(own) {
  const web = path.join(own, DATA_DIR, "webview");
  mkdirSync(web, { recursive: true });
  for (const folder of ["databases", "storage"]) writeFileSync(path.join(web, folder), "not a folder\n");
}

const banner = (driver) => driver.eval("document.querySelector('[role=status]')?.textContent ?? null");
const saleKeys = () => [...new Set(store.requests().filter((r) => r.method === "POST" && r.path === SALES).map((r) => r.headers["idempotency-key"]))];
const onServer = (key) => store.sales().some((s) => s.key === key);

/** Rings up one bottle of water paid in cash; resolves with its idempotency key once its first send reached the server. */
async function sellWater(driver) {
  const before = await banner(driver);
  const earlier = saleKeys();
  await click(driver, '[data-product="var_water_12"]');
  await click(driver, ".pos-btn-checkout");
  await click(driver, '[data-method="1"]');
  await driver.waitFor(`(document.querySelector('[role=status]')?.textContent ?? null) !== ${JSON.stringify(before)}`);
  assert.ok((await banner(driver)).startsWith(LOCAL_BANNER), await banner(driver));
  return until(() => saleKeys().find((key) => !earlier.includes(key)), { what: "the sale's first send" });
}

/** The workstation's web content processes, found among its descendants. */
function webProcesses(driver) {
  return descendants(driver.child.pid).filter((pid) => {
    try {
      return readFileSync(`/proc/${pid}/cmdline`, "utf8").split("\0")[0].endsWith("/WebKitWebProcess");
    } catch {
      return false;
    }
  });
}

/** Kills the web content processes as the out-of-memory killer does; resolves once each window named in `windows` has logged its death. */
async function killWebProcesses(driver, windows = ["main"]) {
  const linesBefore = (label) => deathLines(driver, label).length;
  const counts = Object.fromEntries(windows.map((label) => [label, linesBefore(label)]));
  const pids = webProcesses(driver);
  assert.ok(pids.length >= 1, "a web process to kill");
  for (const pid of pids) process.kill(pid, "SIGKILL");
  await until(() => windows.every((label) => deathLines(driver, label).length > counts[label]), { what: `the deaths logged for ${windows}` });
}

const deathLines = (driver, label) => driver.stderr.split("\n").filter((line) => line.startsWith(`[ERROR] fw::window window \`${label}\`: its web process `));

/** Marks the document of a window, so that a test can tell a new one from it. */
const markDocument = (driver, window = "main") => driver.eval("(window.__before = true, true)", window);

test("a killed web process: the till comes back signed in with its waiting sale, which reaches the server; the customer display comes back on its own", async () => {
  store.clearRequests();
  store.fail({ path: SALES, method: "POST", status: 503, html: true });
  try {
    await withCashier(async (driver) => {
      await click(driver, '[data-action="customer-display"]');
      await until(async () => (await driver.windows()).includes("customer_display"), { what: "the customer display window" });
      await driver.waitFor("document.readyState === 'complete' && !!document.querySelector('.customer-display')", { window: "customer_display" });
      const key = await sellWater(driver);
      await driver.waitFor("document.querySelector('.workstation__topbar [data-outbox=\"waiting\"]')?.textContent === '⏳ 1 بانتظار الإرسال'");
      await markDocument(driver);
      await markDocument(driver, "customer_display");

      // Both windows share the one web process: each logs its death and loads its page again.
      await killWebProcesses(driver, ["main", "customer_display"]);
      for (const label of ["main", "customer_display"]) {
        assert.deepEqual(deathLines(driver, label), [`[ERROR] fw::window window \`${label}\`: its web process crashed; its page is loaded again`]);
      }
      // A new document, signed in from the session file, with the waiting sale read from the disk.
      await driver.waitFor("!window.__before && !!document.querySelector('.pos-layout')", { timeoutMs: 60000 });
      await driver.waitFor("document.querySelector('.workstation__topbar [data-outbox=\"waiting\"]')?.textContent === '⏳ 1 بانتظار الإرسال'");
      await driver.waitFor("!window.__before && !!document.querySelector('.customer-display')", { window: "customer_display", timeoutMs: 60000 });
      assert.equal(onServer(key), false);

      store.endFailures();
      await until(() => onServer(key), { what: "the waiting sale on the server", timeoutMs: 60000 });
      await driver.waitFor("!document.querySelector('[data-outbox=\"waiting\"]')");
      assert.equal(store.sales().filter((s) => s.key === key).length, 1);
    });
  } finally {
    store.endFailures();
  }
});

test("a web process killed three times within a minute: the window stops loading the page and shows the Arabic restart page", async () => {
  await withCashier(async (driver) => {
    // Each page killed as soon as its new document answers: the three deaths fall within a
    // minute even on a loaded machine.
    for (const death of [1, 2]) {
      await markDocument(driver);
      await killWebProcesses(driver);
      await driver.waitFor("!window.__before && document.readyState !== 'loading'", { timeoutMs: 60000 });
      assert.equal(deathLines(driver, "main").length, death);
    }
    await markDocument(driver);
    await killWebProcesses(driver);
    await driver.waitFor("!window.__before && !!document.querySelector('[data-crash-page]')", { timeoutMs: 60000 });
    const page = await driver.eval("({ lang: document.documentElement.lang, dir: document.documentElement.dir, text: document.body.innerText, app: !!document.getElementById('root') })");
    assert.deepEqual([page.lang, page.dir, page.app], ["ar", "rtl", false]);
    assert.match(page.text, /يجب إعادة تشغيل المحطة/);
    assert.match(page.text, /standard error/);
    assert.equal(deathLines(driver, "main").at(-1), "[ERROR] fw::window window `main`: its web process crashed; it died 3 times within a minute, so its page is not loaded again and the window asks for a restart");
  });
});

test("SIGTERM with a sale kept in memory only: one error line names it, and the workstation ends with status 0 without asking", async () => {
  store.clearRequests();
  // The server never takes the sale and the web storage refuses it: it lives in memory only.
  store.fail({ path: SALES, method: "POST", sameKey: true, drop: true });
  try {
    await withCashier(async (driver) => {
      const key = await sellWater(driver);
      await driver.waitFor("document.querySelector('[role=alert][data-outbox=\"not-on-disk\"] strong')?.textContent === '1'");
      driver.child.kill("SIGTERM");
      await driver.exited;
      assert.deepEqual([driver.child.exitCode, driver.child.signalCode], [0, null]);
      const lines = driver.stderr.split("\n");
      assert.deepEqual(
        lines.filter((line) => line.includes("kept in memory only")),
        [`[ERROR] quellor_desktop_lib SIGTERM: 1 sale was kept in memory only and is lost with this workstation: ${key}`],
      );
      assert.ok(lines.includes("[INFO] fw::app SIGTERM: closing without asking the pages"));
      assert.ok(!driver.stderr.includes("did not finish within"), driver.stderr);
      assert.ok(!driver.stderr.includes("did not answer the close request"), driver.stderr);
    }, blockWebStorage);
  } finally {
    store.endFailures();
  }
});

test("Ctrl-C in a terminal, which ends the engine's processes too: the sale only memory held is named as the page last reported it; status 0", async () => {
  store.clearRequests();
  store.fail({ path: SALES, method: "POST", sameKey: true, drop: true });
  const own = freshHome();
  let driver;
  try {
    await signInHome(store, own.home);
    blockWebStorage(own.home);
    // A process group of its own, as a terminal gives the command it runs.
    driver = new Driver(spawn(DRIVER, [], { env: appEnv(display.display, own.home), cwd: own.home, stdio: ["pipe", "pipe", "pipe"], detached: true }));
    await driver.waitFor("document.querySelector('[data-product=\"var_water_12\"]')", { timeoutMs: 120000 });
    const key = await sellWater(driver);
    await driver.waitFor("document.querySelector('[role=alert][data-outbox=\"not-on-disk\"] strong')?.textContent === '1'");
    await driver.waitForCalls((calls) => calls.some((c) => c.name === "note_memory_only_sales" && c.args.keys.includes(key)), { what: "the page's report of the sale in memory" });
    const engine = webProcesses(driver);
    process.kill(-driver.child.pid, "SIGINT");
    await driver.exited;
    assert.deepEqual([driver.child.exitCode, driver.child.signalCode], [0, null]);
    const lines = driver.stderr.split("\n").filter((line) => line.includes("kept in memory only"));
    assert.equal(lines.length, 1, driver.stderr);
    assert.match(lines[0], new RegExp(`^\\[ERROR\\] quellor_desktop_lib SIGINT: the page could not answer \\(.+\\); as it last said, 1 sale was kept in memory only and is lost with this workstation: ${key}$`));
    assert.ok(engine.length >= 1 && engine.every((pid) => processEnded(pid)), "the engine's web process ended with the group");
  } finally {
    if (driver && !driver.ended()) {
      driver.child.kill("SIGKILL");
      await driver.exited;
    }
    store.endFailures();
    own.remove();
  }
});

for (const signal of ["SIGINT", "SIGHUP"]) {
  test(`${signal} with nothing at risk closes the workstation with status 0 and no error`, async () => {
    await withCashier(async (driver) => {
      driver.child.kill(signal);
      await driver.exited;
      assert.deepEqual([driver.child.exitCode, driver.child.signalCode], [0, null]);
      assert.ok(driver.stderr.split("\n").includes(`[INFO] fw::app ${signal}: closing without asking the pages`), driver.stderr);
      assert.ok(!driver.stderr.includes("[ERROR]"), driver.stderr);
    });
  });
}

test("a second SIGTERM while the first one waits for the page ends the workstation at once, by that signal", async () => {
  await withCashier(async (driver) => {
    // A page that never answers: the first signal would wait for it.
    await driver.eval("(window.__quellorMemoryOnlySales = () => new Promise(() => {}), true)");
    driver.child.kill("SIGTERM");
    await until(() => driver.stderr.includes("[INFO] fw::app SIGTERM: closing without asking the pages"), { what: "the first signal taken" });
    driver.child.kill("SIGTERM");
    await driver.exited;
    assert.deepEqual([driver.child.exitCode, driver.child.signalCode], [null, "SIGTERM"]);
    assert.ok(driver.stderr.includes("[WARN] fw::app SIGTERM again while closing: ending at once"), driver.stderr);
    assert.ok(!driver.stderr.includes("did not finish within"), driver.stderr);
  });
});

/** Makes `file` a file that cannot be opened for writing: read-only, and immutable for root, whom modes do not stop. */
function unopenable(file) {
  writeFileSync(file, "");
  chmodSync(file, 0o400);
  if (process.getuid() === 0) execFileSync("chattr", ["+i", file]);
}

for (const [kind, plant, problem, cleanUp] of [
  ["a symbolic link", (file) => symlinkSync("/etc/hostname", file), "is a symbolic link"],
  ["a folder", (file) => mkdirSync(file), "is a folder"],
  ["a named pipe", (file) => execFileSync("mkfifo", [file]), "is a named pipe"],
  ["a file that cannot be opened", unopenable, process.getuid() === 0 ? "cannot be opened: Operation not permitted (os error 1)" : "cannot be opened: Permission denied (os error 13)", (file) => process.getuid() === 0 && execFileSync("chattr", ["-i", file])],
]) {
  test(`a lock file that is ${kind}: the launch ends with status 1 and one line naming the data folder, before any window`, async () => {
    const own = freshHome();
    const dataDir = path.join(own.home, DATA_DIR);
    const lockFile = path.join(dataDir, "instance.lock");
    try {
      mkdirSync(dataDir, { recursive: true, mode: 0o700 });
      plant(lockFile);
      const launch = await runToEnd(DESKTOP, { env: appEnv(display.display, own.home), cwd: own.home, input: "" });
      assert.deepEqual(launch, {
        code: 1,
        signal: null,
        stdout: "",
        stderr: `Quellor cannot start on the data folder ${dataDir}: its lock file instance.lock ${problem}; this launch ends, since another workstation could be using the same folder unseen.\n`,
      });
    } finally {
      cleanUp?.(lockFile);
      own.remove();
    }
  });
}
