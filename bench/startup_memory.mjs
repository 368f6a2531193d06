// Start-up, memory and size figures of the workstation against the floor: a bare
// WebKitGTK window loading a static page, measured in the same run.
//
//   cold start   exec to the first rendered frame of the boot screen (no address yet) and
//                of the signed-in workstation (against the store-server fixture)
//   memory       PSS of the process and all its WebKit child processes, with the main
//                window alone and with the customer display open (the floor opens a
//                second window in the same web process)
//   sizes        decoded and stored (Brotli) bytes of the scripts and of the whole table
//
// Each launch gets the harness's private runtime directory, so a workstation already
// running for the user is neither reached nor disturbed.
//
//   node bench/startup_memory.mjs [runs]

import { spawn } from "node:child_process";
import { copyFileSync, mkdirSync, readFileSync, readdirSync } from "node:fs";
import os from "node:os";
import path from "node:path";
import readline from "node:readline";
import { fileURLToPath } from "node:url";
import { startStoreServer } from "../tests/fixtures/store-server/server.mjs";
import { Driver, appEnv, freshHome, sleep, startDisplay } from "../tests/e2e/harness.mjs";

const root = path.resolve(path.dirname(fileURLToPath(import.meta.url)), "..");
const runs = Number(process.argv[2] ?? 5);
const DRIVER = path.join(root, "build/bin/quellor-driver");
const BARE = path.join(root, "build/bin/bare_webview");
const STATIC_PAGE = path.join(root, "bench/static_page.html");
const DATA_DIR = ".local/share/com.quellor.desktop";

// Rendered: the element is there and two animation frames have passed since.
const rendered = (selector) => `new Promise((resolve) => {
  if (document.readyState === "loading" || !document.querySelector(${JSON.stringify(selector)})) { resolve(false); return; }
  requestAnimationFrame(() => requestAnimationFrame(() => resolve(true)));
})`;
const BARE_PAGE = "#root main";
const BOOT_SCREEN = "main.boot";
const WORKSTATION = ".workstation .workstation__nav-item";
const CUSTOMER_DISPLAY = "[dir=rtl]";

function descendants(pid) {
  const children = new Map();
  for (const entry of readdirSync("/proc")) {
    if (!/^\d+$/.test(entry)) continue;
    try {
      const stat = readFileSync(`/proc/${entry}/stat`, "utf8");
      const ppid = Number(stat.slice(stat.lastIndexOf(")") + 2).split(" ")[1]);
      if (!children.has(ppid)) children.set(ppid, []);
      children.get(ppid).push(Number(entry));
    } catch {
      /* the process ended meanwhile */
    }
  }
  const all = [pid];
  for (let i = 0; i < all.length; i += 1) all.push(...(children.get(all[i]) ?? []));
  return all;
}

function pssKiB(pid) {
  return descendants(pid).reduce((sum, p) => {
    try {
      const match = /^Pss:\s+(\d+) kB/m.exec(readFileSync(`/proc/${p}/smaps_rollup`, "utf8"));
      return sum + (match ? Number(match[1]) : 0);
    } catch {
      return sum;
    }
  }, 0);
}

/** A process that answers the driver's line protocol (the workstation's driver or the bare window). */
function startProcess(command, args, env) {
  const started = process.hrtime.bigint();
  const child = spawn(command, args, { env, cwd: env.HOME, stdio: ["pipe", "pipe", "ignore"] });
  const replies = new Map();
  readline.createInterface({ input: child.stdout }).on("line", (line) => {
    const reply = JSON.parse(line);
    replies.get(reply.id)?.(reply);
  });
  let id = 0;
  const request = (body) =>
    new Promise((resolve) => {
      id += 1;
      replies.set(id, resolve);
      child.stdin.write(`${JSON.stringify({ id, ...body })}\n`);
    });
  return {
    child,
    request,
    /** Milliseconds from exec until `selector` has rendered in `window`. */
    async renderedAfter(selector, window = "main") {
      const deadline = Date.now() + 30000;
      while (Date.now() < deadline) {
        const reply = await Promise.race([request({ window, eval: rendered(selector) }), sleep(200).then(() => null)]);
        if (reply?.ok && reply.value === true) return Number(process.hrtime.bigint() - started) / 1e6;
        await sleep(5);
      }
      throw new Error(`${path.basename(command)}: ${selector} never rendered in ${window}`);
    },
    /** PSS once the web processes have settled. */
    async settledPss() {
      await sleep(1500);
      return pssKiB(child.pid);
    },
    async stop() {
      child.stdin.end();
      const timer = setTimeout(() => child.kill("SIGKILL"), 5000);
      if (child.exitCode === null) await new Promise((resolve) => child.once("exit", resolve));
      clearTimeout(timer);
    },
  };
}

async function floorRun(display) {
  const { home, remove } = freshHome();
  try {
    const one = startProcess(BARE, [STATIC_PAGE], appEnv(display, home));
    const coldStartMs = await one.renderedAfter(BARE_PAGE);
    const pss = await one.settledPss();
    await one.stop();
    const two = startProcess(BARE, [STATIC_PAGE, STATIC_PAGE], appEnv(display, home));
    await two.renderedAfter(BARE_PAGE);
    const pssTwo = await two.settledPss();
    await two.stop();
    return { coldStartMs, pss, pssTwo };
  } finally {
    remove();
  }
}

async function bootRun(display) {
  const { home, remove } = freshHome();
  try {
    const app = startProcess(DRIVER, [], appEnv(display, home));
    const coldStartMs = await app.renderedAfter(BOOT_SCREEN);
    await app.stop();
    return { coldStartMs };
  } finally {
    remove();
  }
}

async function signedInRun(display, signedInFiles) {
  const { home, remove } = freshHome();
  try {
    mkdirSync(path.join(home, DATA_DIR), { recursive: true, mode: 0o700 });
    for (const file of signedInFiles) copyFileSync(file, path.join(home, DATA_DIR, path.basename(file)));
    const app = startProcess(DRIVER, [], appEnv(display, home));
    const coldStartMs = await app.renderedAfter(WORKSTATION);
    const pss = await app.settledPss();
    const opened = await app.request({ window: "main", invoke: "open_customer_display" });
    if (!opened.ok) throw new Error(`open_customer_display: ${opened.error}`);
    await app.renderedAfter(CUSTOMER_DISPLAY, "customer_display");
    const pssTwo = await app.settledPss();
    await app.stop();
    return { coldStartMs, pss, pssTwo };
  } finally {
    remove();
  }
}

/** Signs in once through the real boot screen and sign-in form; returns the two files it left. */
async function signIn(display, store, keep) {
  const driver = await Driver.start({ display, home: keep });
  const set = (selector, value) =>
    driver.eval(`(() => {
      const input = document.querySelector(${JSON.stringify(selector)});
      Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, "value").set.call(input, ${JSON.stringify(value)});
      input.dispatchEvent(new Event("input", { bubbles: true }));
      return true;
    })()`);
  const click = (selector) => driver.eval(`(document.querySelector(${JSON.stringify(selector)}).click(), true)`);
  try {
    await driver.waitFor("document.querySelector('#server-url-input')");
    await set("#server-url-input", store.url);
    await click("button.boot__button");
    await driver.waitFor("document.getElementById('email')");
    await set("#email", "layla@quellor.test");
    await set("#password", "quellor-demo");
    await click("button[type=submit]");
    await driver.waitFor("document.querySelector('.workstation')");
  } finally {
    await driver.stop();
  }
  return ["quellor-desktop.json", "quellor-session.json"].map((name) => path.join(keep, DATA_DIR, name));
}

/** Decoded and stored sizes per built-in file, as the asset packer recorded them. */
function assetSizes() {
  const table = readFileSync(path.join(root, "build/generated/asset_table.cpp"), "utf8");
  return [...table.matchAll(/^\/\/ (\/\S+): (\d+) bytes, (\d+) stored$/gm)].map(([, key, decoded, stored]) => ({
    key,
    decoded: Number(decoded),
    stored: Number(stored),
  }));
}

const median = (values) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];
const ms = (value) => `${value.toFixed(0).padStart(5)} ms`;
const mib = (kib) => `${(kib / 1024).toFixed(1).padStart(6)} MiB`;
const ratio = (a, b) => `${(a / b).toFixed(2)}x`;
const kb = (bytes) => `${(bytes / 1024).toFixed(1).padStart(7)} KiB`;

const display = await startDisplay();
const store = await startStoreServer();
const keep = freshHome();
try {
  const signedInFiles = await signIn(display.display, store, keep.home);
  const results = { floor: [], boot: [], signedIn: [] };
  for (let i = 0; i < runs; i += 1) {
    results.floor.push(await floorRun(display.display));
    results.boot.push(await bootRun(display.display));
    results.signedIn.push(await signedInRun(display.display, signedInFiles));
  }
  const pick = (list, key) => median(list.map((r) => r[key]));
  const floor = { start: pick(results.floor, "coldStartMs"), pss: pick(results.floor, "pss"), pssTwo: pick(results.floor, "pssTwo") };
  const boot = pick(results.boot, "coldStartMs");
  const signed = { start: pick(results.signedIn, "coldStartMs"), pss: pick(results.signedIn, "pss"), pssTwo: pick(results.signedIn, "pssTwo") };

  console.log(`machine: ${os.cpus().length} x ${os.cpus()[0]?.model.trim()}, ${(os.totalmem() / 2 ** 30).toFixed(0)} GiB; runs: ${runs} (medians)`);
  console.log(`cold start   floor ${ms(floor.start)}   boot screen ${ms(boot)} (${ratio(boot, floor.start)})   signed-in workstation ${ms(signed.start)} (${ratio(signed.start, floor.start)})`);
  console.log(`PSS, 1 window   floor ${mib(floor.pss)}   workstation ${mib(signed.pss)} (${ratio(signed.pss, floor.pss)})`);
  console.log(`PSS, 2 windows  floor ${mib(floor.pssTwo)}   workstation ${mib(signed.pssTwo)} (${ratio(signed.pssTwo, floor.pssTwo)})`);

  const sizes = assetSizes();
  const scripts = sizes.filter((file) => /\.m?js$/.test(file.key));
  for (const file of scripts) console.log(`script ${file.key.padEnd(36)} decoded ${kb(file.decoded)}   stored ${kb(file.stored)}`);
  const sum = (list, key) => list.reduce((total, file) => total + file[key], 0);
  console.log(`scripts (${scripts.length})`.padEnd(44) + ` decoded ${kb(sum(scripts, "decoded"))}   stored ${kb(sum(scripts, "stored"))}`);
  console.log(`asset table (${sizes.length} files)`.padEnd(44) + ` decoded ${kb(sum(sizes, "decoded"))}   stored ${kb(sum(sizes, "stored"))}`);
} finally {
  await store.close();
  await display.stop();
  keep.remove();
}
