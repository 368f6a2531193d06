// Start-up, memory and size figures of the workstation against the floor: a bare
// WebKitGTK window loading a static page, measured in the same run.
//
//   cold start   exec to the frame on the screen (on_screen.mjs: X damage events and the
//                screen read back, never a mark of the page) of the floor's static page, the
//                boot screen (no address yet), the signed-in cashier screen with the store
//                server's products (against the store-server fixture) and the same built web
//                app in a Chromium app window with the same store data (chromium_app.mjs); each
//                run launches all four back to back and prints its own ratios to its floor,
//                then their lowest, median and highest
//   memory       PSS of the process and all its WebKit child processes, with the main
//                window alone and with the customer display open (the floor opens a
//                second window in the same web process); also their private memory (USS),
//                which, unlike PSS, does not move with the other WebKit processes on the machine
//   sizes        decoded and stored (Brotli) bytes of the scripts and of the whole table
//
// Each launch gets the harness's private runtime directory, so a workstation already
// running for the user is neither reached nor disturbed.
//
//   node bench/startup_memory.mjs [runs] [--no-chromium]
//
// QUELLOR_BENCH_DRIVER and QUELLOR_BENCH_TABLE name another build's driver and generated
// asset table, to measure a before/after pair against the same floor.

import { copyFileSync, mkdirSync, readFileSync } from "node:fs";
import os from "node:os";
import path from "node:path";
import { startStoreServer } from "../tests/fixtures/store-server/server.mjs";
import { serveBuiltApp, startChromiumApp } from "./chromium_app.mjs";
import { watchScreen } from "./on_screen.mjs";
import { appEnv, freshHome, startDisplay } from "../tests/e2e/harness.mjs";
import {
  BARE,
  BARE_PAGE,
  BOOT_SCREEN,
  CASHIER_WITH_PRODUCTS,
  CUSTOMER_DISPLAY,
  DATA_DIR,
  DRIVER,
  STATIC_PAGE,
  defaultRasteriser,
  median,
  root,
  sameRasteriser,
  signIn,
  startProcess,
  workstationRasteriser,
} from "./launch.mjs";

const runs = Number(process.argv.slice(2).find((arg) => !arg.startsWith("--")) ?? 5);
const withChromium = !process.argv.includes("--no-chromium");

/** Launches with `start`, waits for the page's `selector`, then for the screen: ms from exec to the frame. */
async function onScreen(display, start, there) {
  const watch = await watchScreen(display);
  try {
    const launch = start();
    await there(launch);
    return { launch, ms: await watch.onScreenSince(launch.execAt) };
  } finally {
    await watch.stop();
  }
}

async function floorRun(display, rasteriser = sameRasteriser) {
  const { home, remove } = freshHome();
  try {
    const { launch: one, ms: coldStartMs } = await onScreen(
      display,
      () => startProcess(BARE, [STATIC_PAGE], rasteriser(appEnv(display, home))),
      (launch) => launch.renderedAfter(BARE_PAGE),
    );
    const { pss, uss } = await one.settledMemory();
    await one.stop();
    const two = startProcess(BARE, [STATIC_PAGE, STATIC_PAGE], rasteriser(appEnv(display, home)));
    await two.renderedAfter(BARE_PAGE);
    const { pss: pssTwo, uss: ussTwo } = await two.settledMemory();
    await two.stop();
    return { coldStartMs, pss, pssTwo, uss, ussTwo };
  } finally {
    remove();
  }
}

async function bootRun(display) {
  const { home, remove } = freshHome();
  try {
    const { launch: app, ms: coldStartMs } = await onScreen(
      display,
      () => startProcess(DRIVER, [], appEnv(display, home)),
      (launch) => launch.renderedAfter(BOOT_SCREEN),
    );
    await app.stop();
    return { coldStartMs };
  } finally {
    remove();
  }
}

async function signedInRun(display, signedInFiles, firstProduct) {
  const { home, remove } = freshHome();
  try {
    mkdirSync(path.join(home, DATA_DIR), { recursive: true, mode: 0o700 });
    for (const file of signedInFiles) copyFileSync(file, path.join(home, DATA_DIR, path.basename(file)));
    const { launch: app, ms: coldStartMs } = await onScreen(
      display,
      () => startProcess(DRIVER, [], appEnv(display, home)),
      (launch) => launch.renderedAfter(CASHIER_WITH_PRODUCTS(firstProduct)),
    );
    const { pss, uss } = await app.settledMemory();
    const opened = await app.request({ window: "main", invoke: "open_customer_display" });
    if (!opened.ok) throw new Error(`open_customer_display: ${opened.error}`);
    await app.renderedAfter(CUSTOMER_DISPLAY, "customer_display");
    const { pss: pssTwo, uss: ussTwo } = await app.settledMemory();
    await app.stop();
    return { coldStartMs, pss, pssTwo, uss, ussTwo };
  } finally {
    remove();
  }
}

async function chromiumRun(display, builtApp) {
  const { launch, ms } = await onScreen(
    display,
    () => startChromiumApp(display, builtApp.url),
    (launch) => withTimeout(builtApp.nextThere(), 30000, "the Chromium app window never showed the cashier screen").catch(async (error) => {
      await launch.stop();
      throw error;
    }),
  );
  await launch.stop();
  return { coldStartMs: ms };
}

function withTimeout(promise, ms, message) {
  let timer;
  return Promise.race([promise, new Promise((_, reject) => (timer = setTimeout(() => reject(new Error(message)), ms)))]).finally(() => clearTimeout(timer));
}

/** Decoded and stored sizes per built-in file, as the asset packer recorded them. */
function assetSizes() {
  const table = readFileSync(process.env.QUELLOR_BENCH_TABLE ?? path.join(root, "build/generated/asset_table.cpp"), "utf8");
  return [...table.matchAll(/^\/\/ (\/\S+): (\d+) bytes, (\d+) stored$/gm)].map(([, key, decoded, stored]) => ({
    key,
    decoded: Number(decoded),
    stored: Number(stored),
  }));
}

const ms = (value) => `${value.toFixed(0).padStart(5)} ms`;
const mib = (kib) => `${(kib / 1024).toFixed(1).padStart(6)} MiB`;
const ratio = (a, b) => `${(a / b).toFixed(2)}x`;
const kb = (bytes) => `${(bytes / 1024).toFixed(1).padStart(7)} KiB`;

const display = await startDisplay();
const store = await startStoreServer();
const keep = freshHome();
try {
  const signedInFiles = await signIn(display.display, store, keep.home);
  const builtApp = withChromium ? await serveBuiltApp(signedInFiles, CASHIER_WITH_PRODUCTS(store.data.stock[0].variant_id)) : null;
  const results = { floor: [], engineDefault: [], boot: [], signedIn: [], chromium: [] };
  const loads = [];
  const launchRatios = (i) => {
    const floorMs = results.floor[i].coldStartMs;
    const part = (name, list) => (list[i] ? `   ${name} ${ms(list[i].coldStartMs)} (${ratio(list[i].coldStartMs, floorMs)})` : "");
    return `floor ${ms(floorMs)}${part("boot screen", results.boot)}${part("signed-in cashier", results.signedIn)}${part("Chromium app window", results.chromium)}`;
  };
  console.log(`machine: ${os.cpus().length} x ${os.cpus()[0]?.model.trim()}, ${(os.totalmem() / 2 ** 30).toFixed(0)} GiB; runs: ${runs}`);
  console.log(`rasteriser: ${workstationRasteriser()} (the workstation's choice here; the floor uses the same)`);
  console.log("cold start, exec to the frame on the screen, each run's launches back to back (ratio to that run's floor):");
  try {
    for (let i = 0; i < runs; i += 1) {
      const loadBefore = os.loadavg()[0];
      results.floor.push(await floorRun(display.display));
      results.boot.push(await bootRun(display.display));
      results.signedIn.push(await signedInRun(display.display, signedInFiles, store.data.stock[0].variant_id));
      if (builtApp) results.chromium.push(await chromiumRun(display.display, builtApp));
      results.engineDefault.push(await floorRun(display.display, defaultRasteriser));
      loads.push(loadBefore, os.loadavg()[0]);
      console.log(`  run ${String(i + 1).padStart(2)}: ${launchRatios(i)}   load ${loadBefore.toFixed(0)}-${os.loadavg()[0].toFixed(0)}`);
    }
  } finally {
    await builtApp?.close();
  }
  const pick = (list, key) => median(list.map((r) => r[key]));
  const memory = (list) => ({ pss: pick(list, "pss"), pssTwo: pick(list, "pssTwo"), uss: pick(list, "uss"), ussTwo: pick(list, "ussTwo") });
  const floor = { start: pick(results.floor, "coldStartMs"), ...memory(results.floor) };
  const engineDefault = { start: pick(results.engineDefault, "coldStartMs"), ...memory(results.engineDefault) };
  const signed = memory(results.signedIn);

  // Each run's own ratio, its launches taken back to back: on a busy machine the load drifts
  // between runs more than within one.
  const spread = (list) => {
    const ratios = list.map((r, i) => r.coldStartMs / results.floor[i].coldStartMs);
    return `${Math.min(...ratios).toFixed(2)}x / ${median(ratios).toFixed(2)}x / ${Math.max(...ratios).toFixed(2)}x`;
  };
  const times = (list) => `${ms(Math.min(...list.map((r) => r.coldStartMs)))} / ${ms(median(list.map((r) => r.coldStartMs)))} / ${ms(Math.max(...list.map((r) => r.coldStartMs)))}`;
  console.log(`cold start, lowest / median / highest of the runs (load ${Math.min(...loads).toFixed(0)}-${Math.max(...loads).toFixed(0)}):`);
  console.log(`  floor                 ${times(results.floor)}`);
  console.log(`  boot screen           ${times(results.boot)}   to the floor ${spread(results.boot)}`);
  console.log(`  signed-in cashier     ${times(results.signedIn)}   to the floor ${spread(results.signedIn)}`);
  if (results.chromium.length > 0) {
    console.log(`  Chromium app window   ${times(results.chromium)}   to the floor ${spread(results.chromium)}`);
    const ahead = results.signedIn.map((r, i) => r.coldStartMs / results.chromium[i].coldStartMs);
    console.log(`  signed-in cashier to the Chromium app window, each run: ${Math.min(...ahead).toFixed(2)}x / ${median(ahead).toFixed(2)}x / ${Math.max(...ahead).toFixed(2)}x`);
  }
  console.log(`PSS, 1 window   floor ${mib(floor.pss)}   workstation ${mib(signed.pss)} (${ratio(signed.pss, floor.pss)})`);
  console.log(`PSS, 2 windows  floor ${mib(floor.pssTwo)}   workstation ${mib(signed.pssTwo)} (${ratio(signed.pssTwo, floor.pssTwo)})`);
  console.log(`private, 1 window   floor ${mib(floor.uss)}   workstation ${mib(signed.uss)} (${ratio(signed.uss, floor.uss)})`);
  console.log(`private, 2 windows  floor ${mib(floor.ussTwo)}   workstation ${mib(signed.ussTwo)} (${ratio(signed.ussTwo, floor.ussTwo)})`);
  console.log(
    `floor with the engine's default rasteriser: cold start ${ms(engineDefault.start)}, PSS ${mib(engineDefault.pss)} / ${mib(engineDefault.pssTwo)}, private ${mib(engineDefault.uss)} / ${mib(engineDefault.ussTwo)} (1 / 2 windows)`,
  );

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
