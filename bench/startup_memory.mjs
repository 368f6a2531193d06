// Cold start (exec to the page's first rendered frame) and memory (PSS of the process
// and all its WebKit child processes) of the workstation against a bare WebKitGTK
// window loading a static page. Prints the figures and their ratios. Each launch gets
// the harness's private runtime directory, so a workstation already running for the
// user is neither reached nor disturbed.
//   node bench/startup_memory.mjs [runs]

import { spawn } from "node:child_process";
import { readFileSync, readdirSync } from "node:fs";
import path from "node:path";
import readline from "node:readline";
import { fileURLToPath } from "node:url";
import { freshHome, appEnv, startDisplay, sleep } from "../tests/e2e/harness.mjs";

const root = path.resolve(path.dirname(fileURLToPath(import.meta.url)), "..");
const runs = Number(process.argv[2] ?? 5);

// The page has rendered once #root has content and two animation frames have passed.
const RENDERED = `new Promise((resolve) => {
  const root = document.getElementById("root");
  if (document.readyState === "loading" || !root || root.childElementCount === 0) { resolve(false); return; }
  requestAnimationFrame(() => requestAnimationFrame(() => resolve(true)));
})`;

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

async function measure(command, args, env) {
  const started = process.hrtime.bigint();
  const child = spawn(command, args, { env, stdio: ["pipe", "pipe", "ignore"] });
  const replies = new Map();
  readline.createInterface({ input: child.stdout }).on("line", (line) => {
    const reply = JSON.parse(line);
    replies.get(reply.id)?.(reply);
  });
  let id = 0;
  const ask = (expression) =>
    new Promise((resolve) => {
      id += 1;
      replies.set(id, resolve);
      child.stdin.write(`${JSON.stringify({ id, window: "main", eval: expression })}\n`);
    });
  let renderedMs = null;
  const deadline = Date.now() + 30000;
  while (renderedMs === null && Date.now() < deadline) {
    const reply = await Promise.race([ask(RENDERED), sleep(200).then(() => null)]);
    if (reply?.ok && reply.value === true) renderedMs = Number(process.hrtime.bigint() - started) / 1e6;
    else await sleep(5);
  }
  await sleep(1500); // let the web process settle before reading memory
  const pss = pssKiB(child.pid);
  child.stdin.end();
  const timer = setTimeout(() => child.kill("SIGKILL"), 5000);
  await new Promise((resolve) => child.once("exit", resolve));
  clearTimeout(timer);
  if (renderedMs === null) throw new Error(`${command} never rendered its page`);
  return { renderedMs, pss };
}

const median = (values) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];

const display = await startDisplay();
try {
  const results = { workstation: [], bare: [] };
  for (let i = 0; i < runs; i += 1) {
    for (const [name, command, args] of [
      ["workstation", path.join(root, "build/bin/quellor-driver"), []],
      ["bare", path.join(root, "build/bin/bare_webview"), [path.join(root, "bench/static_page.html")]],
    ]) {
      const { home, remove } = freshHome();
      results[name].push(await measure(command, args, appEnv(display.display, home)));
      remove();
    }
  }
  const summary = Object.fromEntries(
    Object.entries(results).map(([name, list]) => [
      name,
      { coldStartMs: median(list.map((r) => r.renderedMs)), pssMiB: median(list.map((r) => r.pss)) / 1024 },
    ]),
  );
  console.log(`runs: ${runs} (medians)`);
  for (const [name, s] of Object.entries(summary)) {
    console.log(`${name.padEnd(12)} cold start ${s.coldStartMs.toFixed(0).padStart(5)} ms   PSS ${s.pssMiB.toFixed(1).padStart(6)} MiB`);
  }
  console.log(`ratio        cold start ${(summary.workstation.coldStartMs / summary.bare.coldStartMs).toFixed(2)}x   PSS ${(summary.workstation.pssMiB / summary.bare.pssMiB).toFixed(2)}x`);
} finally {
  await display.stop();
}
