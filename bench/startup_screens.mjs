// What the cashier sees at start, from two builds: the boot screen (no address yet), the sign-in
// (an address, no session) and the signed-in cashier screen with the store server's products,
// each captured from the X server once the page has settled (its focused field blurred, so no
// caret is drawn), and the count of pixels that differ between the builds (ImageMagick's
// `compare -metric AE`; 0 is the same picture). A change meant to leave the screens alone, such
// as one to the font set-up, should print 0 for all three; the pictures stay in OUT_DIR to look at.
//
//   node bench/startup_screens.mjs OUT_DIR DRIVER_A DRIVER_B

import { execFileSync, spawnSync } from "node:child_process";
import { copyFileSync, mkdirSync } from "node:fs";
import path from "node:path";
import { startStoreServer } from "../tests/fixtures/store-server/server.mjs";
import { appEnv, freshHome, sleep, startDisplay } from "../tests/e2e/harness.mjs";
import { BOOT_SCREEN, CASHIER_WITH_PRODUCTS, DATA_DIR, signIn, startProcess } from "./launch.mjs";

const [out, ...drivers] = process.argv.slice(2);
if (!out || drivers.length !== 2) {
  console.error("usage: node bench/startup_screens.mjs OUT_DIR DRIVER_A DRIVER_B");
  process.exit(2);
}
mkdirSync(out, { recursive: true });

async function capture(display, driver, files, selector, file) {
  const { home, remove } = freshHome();
  try {
    mkdirSync(path.join(home, DATA_DIR), { recursive: true, mode: 0o700 });
    for (const one of files) copyFileSync(one, path.join(home, DATA_DIR, path.basename(one)));
    const app = startProcess(driver, [], appEnv(display, home));
    try {
      await app.renderedAfter(selector);
      await app.request({ window: "main", eval: "(document.activeElement?.blur(), true)" });
      // A benchmark, not a test: the late replies and the engine's last paint are given time.
      await sleep(3000);
      execFileSync("import", ["-display", display, "-window", "root", file]);
    } finally {
      await app.stop();
    }
  } finally {
    remove();
  }
}

const display = await startDisplay();
const store = await startStoreServer();
const keep = freshHome();
try {
  const [settings, session] = await signIn(display.display, store, keep.home);
  const screens = [
    ["boot", BOOT_SCREEN, []],
    ["signin", "#email", [settings]],
    ["cashier", CASHIER_WITH_PRODUCTS(store.data.stock[0].variant_id), [settings, session]],
  ];
  for (const [name, selector, files] of screens) {
    const pictures = [];
    for (const [i, driver] of drivers.entries()) {
      pictures.push(path.join(out, `${name}-${"ab"[i]}.png`));
      await capture(display.display, driver, files, selector, pictures[i]);
    }
    // compare exits with 1 when the pictures differ; the count is on its standard error.
    const compared = spawnSync("compare", ["-metric", "AE", ...pictures, path.join(out, `${name}-diff.png`)], { encoding: "utf8" });
    console.log(`${name.padEnd(8)} pixels that differ: ${compared.stderr.trim()}`);
  }
} finally {
  await store.close();
  await display.stop();
  keep.remove();
}
