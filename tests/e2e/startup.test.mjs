// Start-up of the real workstation binary under a virtual display.

import assert from "node:assert/strict";
import { spawn } from "node:child_process";
import { once } from "node:events";
import { readFileSync } from "node:fs";
import { after, before, test } from "node:test";
import path from "node:path";
import { BIN, DESKTOP, Driver, appEnv, descendants, freshHome, gpuRenderNode, processEnded, runToEnd, sleep, startDisplay, until } from "./harness.mjs";

let display;
before(async () => {
  display = await startDisplay();
});
after(async () => {
  await display?.stop();
});

test("the workstation writes the start-up line exactly once and keeps running", async () => {
  const { home, remove } = freshHome();
  const child = spawn(DESKTOP, [], { env: appEnv(display.display, home), cwd: home, stdio: ["ignore", "pipe", "pipe"] });
  let stderr = "";
  let stdout = "";
  child.stderr.on("data", (d) => (stderr += d));
  child.stdout.on("data", (d) => (stdout += d));
  await until(() => stderr.includes("launching"), { what: "the start-up line", bail: () => child.exitCode !== null && `ended:\n${stderr}` });
  await sleep(1500); // fixed wait: time for a stray second line that must not show up
  const running = child.exitCode === null;
  // Its home goes only once the workstation and its engine processes have ended: a process
  // still running may write into it while it is removed.
  const family = descendants(child.pid);
  if (running) {
    const exited = once(child, "exit");
    child.kill("SIGTERM");
    await exited;
  }
  await until(() => family.every(processEnded), { what: "the workstation's processes to end" });
  remove();
  assert.ok(running, `the workstation ended early:\n${stderr}`);
  const startLines = stderr.split("\n").filter((line) => line.includes("launching native Quellor desktop workstation"));
  assert.deepEqual(startLines, ["[INFO] quellor_desktop_lib launching native Quellor desktop workstation"]);
  assert.equal(stdout, "");
});

test("without a display the application cannot be built: one line and status 2", async () => {
  const { home, remove } = freshHome();
  const env = appEnv("", home);
  delete env.DISPLAY;
  const result = await runToEnd(DESKTOP, { env, cwd: home });
  remove();
  assert.equal(result.code, 2, `signal ${result.signal}, standard error:\n${result.stderr}`);
  assert.equal(result.stdout, "");
  const lines = result.stderr.split("\n");
  assert.equal(lines.length, 2, result.stderr);
  assert.match(lines[0], /^Quellor exited with an error: \S/);
  assert.equal(lines[1], "");
});

test("the built-in page is served from the binary alone and renders under the policy", async () => {
  const { home, remove } = freshHome();
  const driver = await Driver.start({ display: display.display, home });
  try {
    assert.deepEqual(await driver.windows(), ["main"]);
    assert.equal(await driver.eval("location.href"), "app://localhost/index.html");
    assert.equal(await driver.eval("document.title"), "Quellor");
    await driver.waitFor("document.getElementById('root').childElementCount > 0");
    assert.deepEqual(await driver.eval("[document.documentElement.lang, document.documentElement.dir]"), ["ar", "rtl"]);
    const policy = await driver.eval("fetch('/cashier').then(r => r.headers.get('content-security-policy'))");
    // One hash per built-in script: the entry, the preloaded and the on-demand chunks.
    assert.match(policy, /^default-src 'self'; script-src 'self'( 'sha256-[A-Za-z0-9+/]{43}='){4,}; /);
    // The policy is in force: the page may not evaluate strings as code.
    assert.match(await driver.eval("(() => { try { eval('1'); return 'ran'; } catch (e) { return e.name; } })()"), /EvalError/);
    // The stylesheet is applied.
    assert.notEqual(await driver.eval("getComputedStyle(document.body).margin"), "8px");
  } finally {
    assert.equal(await driver.stop(), 0);
    remove();
  }
});

test("driver replies carry the id, ok and the value or the page's error", async () => {
  const { home, remove } = freshHome();
  const driver = await Driver.start({ display: display.display, home });
  try {
    assert.deepEqual(await driver.request({ window: "main", eval: "Promise.resolve({a: [1, 'x']})" }), {
      id: 1 + (driver.nextId - 2),
      ok: true,
      value: { a: [1, "x"] },
    });
    const failed = await driver.request({ window: "main", eval: "Promise.reject(new Error('nope'))" });
    assert.equal(failed.ok, false);
    assert.match(failed.error, /nope/);
    const missing = await driver.request({ window: "nowhere", eval: "1" });
    assert.equal(missing.ok, false);
    assert.equal(await driver.eval("undefined"), null);
  } finally {
    await driver.stop();
    remove();
  }
});

test("a failing setup hook is fatal: the framework's message and status 101", async () => {
  const { home, remove } = freshHome();
  const result = await runToEnd(path.join(BIN, "setup-failure-probe"), { env: appEnv(display.display, home), cwd: home });
  remove();
  assert.equal(result.code, 101);
  assert.equal(result.stderr, "Failed to setup app: error encountered during setup hook: the window could not be built\n");
});

// Without a GPU the engine's GPU rasteriser would run on a software GL driver; the
// workstation asks for the processor rasteriser there, and a setting of the user's stays.
const webProcessSetting = (driver) => {
  for (const pid of descendants(driver.child.pid)) {
    try {
      if (!readFileSync(`/proc/${pid}/comm`, "utf8").startsWith("WebKitWebProces")) continue;
      const entry = readFileSync(`/proc/${pid}/environ`, "utf8")
        .split("\0")
        .find((line) => line.startsWith("WEBKIT_SKIA_ENABLE_CPU_RENDERING="));
      return entry === undefined ? null : entry.slice(entry.indexOf("=") + 1);
    } catch {
      /* the process ended meanwhile */
    }
  }
  throw new Error("no web process below the workstation");
};

test("the web process rasterises on the processor when the machine has no GPU render node; a user's setting is kept", async () => {
  const gpu = gpuRenderNode();
  for (const [userSetting, expected] of [
    [undefined, gpu ? null : "1"],
    ["0", "0"],
  ]) {
    const { home, remove } = freshHome();
    const driver = await Driver.start({ display: display.display, home, env: { WEBKIT_SKIA_ENABLE_CPU_RENDERING: userSetting } });
    try {
      assert.equal(webProcessSetting(driver), expected, `user setting ${userSetting}`);
      // The page still renders and runs scripts under the chosen rasteriser.
      assert.equal(await driver.eval("document.fonts.ready.then(() => document.body.getBoundingClientRect().width > 0)"), true);
    } finally {
      await driver.stop();
      remove();
    }
  }
});
