// Where the cold start goes: for the bare window (the floor), the workstation's boot
// screen and the signed-in workstation, the medians over the runs of
//
//   exec -> navigation start     native start-up and the web process's launch
//   navigation -> page fetched   the page served (the asset table, for the workstation)
//   each script and stylesheet   fetched (scheme handler and decoding) by this time
//   DOM interactive / loaded     the entry script parsed and run
//   quellor:* marks              the page's own steps (platform, the start's reads)
//   asked / fetched <request>    each store-server request sent and its reply read
//   first paint                  the engine's first paint of content
//   rendered                     the selector is there and two frames have passed (signed in:
//                                the cashier screen with the store server's first product)
//   on the screen                the frame on the screen, from the X server's side (the figure
//                                that startup_memory.mjs compares; on_screen.mjs)
//
// all in milliseconds from exec.
//
//   node bench/startup_profile.mjs [runs]

import { copyFileSync, mkdirSync } from "node:fs";
import path from "node:path";
import { startStoreServer } from "../tests/fixtures/store-server/server.mjs";
import { appEnv, freshHome, startDisplay } from "../tests/e2e/harness.mjs";
import { watchScreen } from "./on_screen.mjs";
import { BARE, BARE_PAGE, BOOT_SCREEN, CASHIER_WITH_PRODUCTS, DATA_DIR, DRIVER, STATIC_PAGE, median, sameRasteriser, signIn, startProcess } from "./launch.mjs";

const runs = Number(process.argv[2] ?? 5);

const TIMELINE = `(() => {
  const nav = performance.getEntriesByType("navigation")[0];
  const steps = {};
  if (nav) {
    steps["page fetched"] = nav.responseEnd;
    steps["DOM interactive"] = nav.domInteractive;
    steps["DOM content loaded"] = nav.domContentLoadedEventEnd;
  }
  for (const entry of performance.getEntriesByType("resource")) {
    const name = entry.name.replace(/^.*\\//, "").replace(/-[\\w-]{8}\\./, ".");
    if (entry.name.includes("/api/")) steps["asked " + name] = entry.startTime;
    steps["fetched " + name] = entry.responseEnd;
  }
  for (const entry of performance.getEntriesByType("mark")) steps[entry.name] = entry.startTime;
  for (const entry of performance.getEntriesByType("paint")) steps[entry.name] = entry.startTime;
  return { origin: performance.timeOrigin, steps };
})()`;

async function profile(display, command, args, env, selector) {
  const watch = await watchScreen(display);
  const launch = startProcess(command, args, env);
  let renderedMs;
  let onScreenMs;
  let reply;
  try {
    renderedMs = await launch.renderedAfter(selector);
    onScreenMs = await watch.onScreenSince(launch.execAt);
    reply = await launch.request({ window: "main", eval: TIMELINE });
  } finally {
    await launch.stop();
    await watch.stop();
  }
  if (!reply.ok) throw new Error(reply.error);
  const { origin, steps } = reply.value;
  const offset = origin - launch.startedAt;
  const timeline = { "navigation start": offset };
  for (const [name, at] of Object.entries(steps)) timeline[name] = offset + at;
  timeline.rendered = renderedMs;
  timeline["on the screen"] = onScreenMs;
  return timeline;
}


function print(title, timelines) {
  console.log(title);
  const names = [...new Set(timelines.flatMap((t) => Object.keys(t)))];
  const rows = names.map((name) => [name, median(timelines.map((t) => t[name]).filter((v) => v !== undefined))]);
  rows.sort((a, b) => a[1] - b[1]);
  for (const [name, at] of rows) console.log(`  ${at.toFixed(0).padStart(6)} ms  ${name}`);
}

const display = await startDisplay();
const store = await startStoreServer();
const keep = freshHome();
try {
  const signedInFiles = await signIn(display.display, store, keep.home);
  const results = { floor: [], boot: [], signedIn: [] };
  for (let i = 0; i < runs; i += 1) {
    for (const [key, command, args, selector, files] of [
      ["floor", BARE, [STATIC_PAGE], BARE_PAGE, []],
      ["boot", DRIVER, [], BOOT_SCREEN, []],
      ["signedIn", DRIVER, [], CASHIER_WITH_PRODUCTS(store.data.stock[0].variant_id), signedInFiles],
    ]) {
      const { home, remove } = freshHome();
      try {
        mkdirSync(path.join(home, DATA_DIR), { recursive: true, mode: 0o700 });
        for (const file of files) copyFileSync(file, path.join(home, DATA_DIR, path.basename(file)));
        results[key].push(await profile(display.display, command, args, sameRasteriser(appEnv(display.display, home)), selector));
      } finally {
        remove();
      }
    }
  }
  console.log(`runs: ${runs} (medians, ms from exec)`);
  print("floor (bare window, static page)", results.floor);
  print("boot screen", results.boot);
  print("signed-in cashier screen with the server's products", results.signedIn);
} finally {
  await store.close();
  await display.stop();
  keep.remove();
}
