import { spawn } from "node:child_process";
import readline from "node:readline";
import path from "node:path";
import { appEnv, freshHome, sleep, startDisplay } from "../tests/e2e/harness.mjs";
const root = path.resolve(path.dirname(new URL(import.meta.url).pathname), "..");
const display = await startDisplay();
for (let run = 0; run < 3; run++) {
for (const [name, cmd, args, sel] of [["ws", path.join(root,"build/bin/quellor-driver"), [], "main.boot"], ["bare", path.join(root,"build/bin/bare_webview"), [path.join(root,"bench/static_page.html")], "#root main"]]) {
  const { home, remove } = freshHome();
  const t0 = Date.now();
  const child = spawn(cmd, args, { env: appEnv(display.display, home), cwd: home, stdio: ["pipe", "pipe", "pipe"] });
  let err = ""; child.stderr.on("data", d => err += d);
  const replies = new Map(); let id = 0;
  readline.createInterface({ input: child.stdout }).on("line", (l) => { const r = JSON.parse(l); replies.get(r.id)?.(r); });
  const ask = (e) => new Promise((res) => { id++; replies.set(id, res); child.stdin.write(JSON.stringify({ id, window: "main", eval: e }) + "\n"); });
  let firstAnswer = null, done = null;
  while (Date.now() - t0 < 20000) {
    const r = await Promise.race([ask(`new Promise(r => { if (!document.querySelector(${JSON.stringify(sel)})) { r(false); return; } requestAnimationFrame(() => requestAnimationFrame(() => r(true))); })`), sleep(200).then(() => null)]);
    if (r && firstAnswer === null) firstAnswer = Date.now() - t0;
    if (r?.ok && r.value === true) { done = Date.now() - t0; break; }
    await sleep(5);
  }
  const info = await ask(`(() => { const n = performance.getEntriesByType("navigation")[0]; return { origin: performance.timeOrigin, nav: n && { fetchStart: n.fetchStart, responseEnd: n.responseEnd, domInteractive: n.domInteractive, dcl: n.domContentLoadedEventEnd, load: n.loadEventEnd }, res: performance.getEntriesByType("resource").map(e => [e.name.split("/").pop(), Math.round(e.startTime), Math.round(e.responseEnd)]), paint: performance.getEntriesByType("paint").map(e => [e.name, Math.round(e.startTime)]), marks: performance.getEntriesByType("mark").map(e => [e.name, Math.round(e.startTime)]) }; })()`);
  const v = info.value;
  console.log(name, "rendered", done, "firstAnswer", firstAnswer, "originAfterSpawn", Math.round(v.origin - t0), JSON.stringify(v.nav), JSON.stringify(v.res), JSON.stringify(v.paint));
  child.stdin.end(); await new Promise(r => child.once("exit", r)); remove();
}}
await display.stop();
