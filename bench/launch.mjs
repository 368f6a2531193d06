// What the benchmark scripts share: launching the workstation's driver or the bare
// window with the driver's line protocol, waiting for a selector to render, PSS of a
// process tree, and one real sign-in against the store-server fixture.

import { spawn } from "node:child_process";
import { readFileSync } from "node:fs";
import path from "node:path";
import readline from "node:readline";
import { fileURLToPath } from "node:url";
import { DATA_DIR, Driver, descendants, enterServerAddress, gpuRenderNode, sleep, submitSignIn } from "../tests/e2e/harness.mjs";

export const root = path.resolve(path.dirname(fileURLToPath(import.meta.url)), "..");
// Another build of the driver can be measured against the same floor (before/after pairs).
export const DRIVER = process.env.QUELLOR_BENCH_DRIVER ?? path.join(root, "build/bin/quellor-driver");
export const BARE = path.join(root, "build/bin/bare_webview");
export const STATIC_PAGE = path.join(root, "bench/static_page.html");
export { DATA_DIR };

// Rendered: the element is there and two animation frames have passed since.
export const rendered = (selector) => `new Promise((resolve) => {
  if (document.readyState === "loading" || !document.querySelector(${JSON.stringify(selector)})) { resolve(false); return; }
  requestAnimationFrame(() => requestAnimationFrame(() => resolve(true)));
})`;
export const BARE_PAGE = "#root main";
export const BOOT_SCREEN = "main.boot";
export const WORKSTATION = ".workstation .workstation__nav-item";
/** The signed-in cashier screen with the store server's products: the card of `variantId`. */
export const CASHIER_WITH_PRODUCTS = (variantId) => `.pos-grid .pos-product-card[data-product="${variantId}"]`;
export const CUSTOMER_DISPLAY = "[dir=rtl]";

// The workstation rasterises web content on the processor when the machine has no GPU render
// node (framework/src/rasteriser.cpp). The floor is measured with the same choice, so that the
// ratios compare like with like, and once with the engine's default for reference.
/** The middle of the sorted values (the upper one of an even count). */
export const median = (values) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];

export const CPU_RASTERISER = "WEBKIT_SKIA_ENABLE_CPU_RENDERING";
export const workstationRasteriser = () =>
  process.env[CPU_RASTERISER] !== undefined ? `${CPU_RASTERISER}=${process.env[CPU_RASTERISER]}` : gpuRenderNode() ? "GPU" : "processor";
/** `env` with the rasteriser the workstation would choose here. */
export function sameRasteriser(env) {
  return env[CPU_RASTERISER] !== undefined || gpuRenderNode() ? env : { ...env, [CPU_RASTERISER]: "1" };
}
/** `env` with the engine's own default rasteriser. */
export function defaultRasteriser(env) {
  const copy = { ...env };
  delete copy[CPU_RASTERISER];
  return copy;
}

/**
 * PSS and private memory (USS) of a process tree, in KiB. PSS shares the engine's
 * libraries among every process on the machine that maps them, so it moves with what
 * else runs; the private memory is the tree's own.
 */
export function memoryKiB(pid) {
  const total = { pss: 0, uss: 0 };
  for (const p of descendants(pid)) {
    try {
      const rollup = readFileSync(`/proc/${p}/smaps_rollup`, "utf8");
      const field = (name) => Number(new RegExp(`^${name}:\\s+(\\d+) kB`, "m").exec(rollup)?.[1] ?? 0);
      total.pss += field("Pss");
      total.uss += field("Private_Clean") + field("Private_Dirty");
    } catch {
      /* the process ended meanwhile */
    }
  }
  return total;
}

/** A process that answers the driver's line protocol (the workstation's driver or the bare window). */
export function startProcess(command, args, env) {
  const started = process.hrtime.bigint();
  /** Wall-clock milliseconds (the clock of the page's performance.timeOrigin) at exec. */
  const startedAt = performance.timeOrigin + performance.now();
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
    /** process.hrtime.bigint() at exec: the clock of the screen watcher's frames. */
    execAt: started,
    startedAt,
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
    /** Memory once the web processes have settled. */
    async settledMemory() {
      await sleep(1500);
      return memoryKiB(child.pid);
    },
    async stop() {
      child.stdin.end();
      const timer = setTimeout(() => child.kill("SIGKILL"), 5000);
      if (child.exitCode === null) await new Promise((resolve) => child.once("exit", resolve));
      clearTimeout(timer);
    },
  };
}

/** Signs in once through the real boot screen and sign-in form; returns the two files it left. */
export async function signIn(display, store, keep) {
  const driver = await Driver.start({ display, home: keep });
  try {
    await driver.waitFor("document.querySelector('#server-url-input')");
    await enterServerAddress(driver, store.url);
    await submitSignIn(driver);
    await driver.waitFor("document.querySelector('.workstation')");
  } finally {
    await driver.stop();
  }
  return ["quellor-desktop.json", "quellor-session.json"].map((name) => path.join(keep, DATA_DIR, name));
}
