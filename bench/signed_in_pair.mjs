// The signed-in start of two builds side by side, against the floor: each round launches the
// bare window, build A and build B back to back (in turn A first, then B first), each to its
// frame on the screen (on_screen.mjs): the floor its static page, a workstation its cashier screen with the
// store server's first product (against the store-server fixture). On a busy machine the load
// drifts between rounds more than within one, so each round's own ratios are kept: A / floor,
// B / floor and A / B, printed as medians with their spread.
//
//   node bench/signed_in_pair.mjs RUNS DRIVER_A DRIVER_B

import { copyFileSync, mkdirSync } from "node:fs";
import path from "node:path";
import { startStoreServer } from "../tests/fixtures/store-server/server.mjs";
import { appEnv, freshHome, startDisplay } from "../tests/e2e/harness.mjs";
import { watchScreen } from "./on_screen.mjs";
import { BARE, BARE_PAGE, CASHIER_WITH_PRODUCTS, DATA_DIR, STATIC_PAGE, median, sameRasteriser, signIn, startProcess } from "./launch.mjs";

const [runsText, driverA, driverB] = process.argv.slice(2);
const runs = Number(runsText);
if (!(runs > 0) || !driverA || !driverB) {
  console.error("usage: node bench/signed_in_pair.mjs RUNS DRIVER_A DRIVER_B");
  process.exit(2);
}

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
    const floor = await launch(display.display, BARE, [STATIC_PAGE], BARE_PAGE, []);
    const order = i % 2 === 0 ? ["a", "b"] : ["b", "a"];
    const round = { floor };
    for (const which of order) round[which] = await launch(display.display, which === "a" ? driverA : driverB, [], cashier, files);
    rounds.push(round);
  }
  const pick = (key) => rounds.map((round) => round[key]);
  console.log(`runs: ${runs}; medians (lowest-highest)`);
  console.log(`floor ${spread(pick("floor"), 0)} ms   A ${spread(pick("a"), 0)} ms   B ${spread(pick("b"), 0)} ms`);
  console.log(
    `each round's ratios: A / floor ${spread(rounds.map((r) => r.a / r.floor))}   B / floor ${spread(rounds.map((r) => r.b / r.floor))}   A / B ${spread(rounds.map((r) => r.a / r.b))}`,
  );
} finally {
  await store.close();
  await display.stop();
  keep.remove();
}
