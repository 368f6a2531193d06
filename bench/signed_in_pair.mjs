// The signed-in start of two or more builds side by side, against the floor: each round launches
// the bare window, then each build back to back (the order turning by one each round), each to its
// frame on the screen (on_screen.mjs): the floor its static page, a workstation its cashier screen
// with the store server's first product (against the store-server fixture). On a busy machine the
// load drifts between rounds more than within one, so each round's own ratios are kept: each
// build / floor and each build / the first build, printed per round and as medians with their
// spread.
//
//   node bench/signed_in_pair.mjs RUNS [NAME=]DRIVER_A [NAME=]DRIVER_B [...]

import { copyFileSync, mkdirSync } from "node:fs";
import path from "node:path";
import { startStoreServer } from "../tests/fixtures/store-server/server.mjs";
import { appEnv, freshHome, startDisplay } from "../tests/e2e/harness.mjs";
import { watchScreen } from "./on_screen.mjs";
import { BARE, BARE_PAGE, CASHIER_WITH_PRODUCTS, DATA_DIR, STATIC_PAGE, median, sameRasteriser, signIn, startProcess } from "./launch.mjs";

const [runsText, ...driverArgs] = process.argv.slice(2);
const runs = Number(runsText);
if (!(runs > 0) || driverArgs.length < 2) {
  console.error("usage: node bench/signed_in_pair.mjs RUNS [NAME=]DRIVER_A [NAME=]DRIVER_B [...]");
  process.exit(2);
}
const builds = driverArgs.map((arg, i) => {
  const named = /^(\w+)=(.+)$/.exec(arg);
  return named ? { name: named[1], driver: named[2] } : { name: "ABCDEFGH"[i], driver: arg };
});

async function launch(display, command, args, selector, files) {
  const { home, remove } = freshHome();
  try {
    mkdirSync(path.join(home, DATA_DIR), { recursive: true, mode: 0o700 });
    for (const file of files) copyFileSync(file, path.join(home, DATA_DIR, path.basename(file)));
    const watch = await watchScreen(display);
    const app = startProcess(command, args, sameRasteriser(appEnv(display, home)));
    try {
      await app.renderedAfter(selector);
      return await watch.onScreenSince(app.execAt);
    } finally {
      await app.stop();
      await watch.stop();
    }
  } finally {
    remove();
  }
}

const spread = (values, digits = 2) =>
  `${median(values).toFixed(digits)} (${Math.min(...values).toFixed(digits)}-${Math.max(...values).toFixed(digits)})`;

const display = await startDisplay();
const store = await startStoreServer();
const keep = freshHome();
try {
  const files = await signIn(display.display, store, keep.home);
  const cashier = CASHIER_WITH_PRODUCTS(store.data.stock[0].variant_id);
  const rounds = [];
  for (let i = 0; i < runs; i += 1) {
    const round = { floor: await launch(display.display, BARE, [STATIC_PAGE], BARE_PAGE, []) };
    for (let k = 0; k < builds.length; k += 1) {
      const build = builds[(k + i) % builds.length];
      round[build.name] = await launch(display.display, build.driver, [], cashier, files);
    }
    rounds.push(round);
    const parts = builds.map(({ name }) => `${name} ${round[name].toFixed(0)} ms (${(round[name] / round.floor).toFixed(2)})`);
    console.log(`round ${i + 1}: floor ${round.floor.toFixed(0)} ms   ${parts.join("   ")}`);
  }
  const first = builds[0].name;
  console.log(`runs: ${runs}; medians (lowest-highest)`);
  console.log(`floor ${spread(rounds.map((r) => r.floor), 0)} ms`);
  for (const { name } of builds) {
    const toFirst = name === first ? "" : `   / ${first} ${spread(rounds.map((r) => r[name] / r[first]))}`;
    console.log(`${name} ${spread(rounds.map((r) => r[name]), 0)} ms   / floor ${spread(rounds.map((r) => r[name] / r.floor))}${toFirst}`);
  }
} finally {
  await store.close();
  await display.stop();
  keep.remove();
}
