// The README's first command on a fresh home without a display: `scripts/run.sh --demo`
// starts its own virtual display, the stand-in store server and the workstation with data
// files of its own; the demo sign-in it prints, typed with real keys, reaches the workstation.
// Beside a workstation the user already runs, the demo opens a window of its own.

import assert from "node:assert/strict";
import { spawn } from "node:child_process";
import { once } from "node:events";
import { existsSync, lstatSync, readFileSync } from "node:fs";
import path from "node:path";
import { test } from "node:test";
import { DATA_DIR, Driver, ROOT, RUNTIME_DIR, SOCKET, freshHome, startDisplay, tearDown, until, x11 } from "./harness.mjs";

const SIDEBAR = [24, 28, 36]; // #181c24, the workstation's sidebar

/** The colour of one screen pixel, as [r, g, b]. */
async function pixel(display, x, y) {
  const text = await x11(display, "convert", [`x:root[1x1+${x}+${y}]`, "-depth", "8", "txt:-"]);
  const match = /\((\d+),(\d+),(\d+)/.exec(text.split("\n")[1] ?? "");
  return match ? match.slice(1, 4).map(Number) : null;
}

/**
 * Starts `scripts/run.sh --demo` in a process group of its own with `env` minus the variables
 * that would point it at the user's display or folders; `output()` is all it has printed.
 */
function startDemo(env, unset) {
  for (const name of unset) delete env[name];
  const run = spawn(path.join(ROOT, "scripts/run.sh"), ["--demo"], { env, detached: true, stdio: ["ignore", "pipe", "pipe"] });
  let output = "";
  run.stdout.on("data", (d) => (output += d));
  run.stderr.on("data", (d) => (output += d));
  return { run, output: () => output, exited: once(run, "exit") };
}

/** Ends a demo's whole process group if it is still running. */
function killDemo(run) {
  if (run.exitCode !== null || run.signalCode !== null) return;
  try {
    process.kill(-run.pid, "SIGKILL");
  } catch {}
}

test("run.sh --demo from a fresh home reaches the signed-in workstation and leaves nothing behind", { timeout: 300000 }, async () => {
  const home = freshHome();
  // The test process's own runtime directory: the demo cannot hand over to a user's workstation.
  const { run, output, exited } = startDemo(
    { ...process.env, HOME: home.home, TMPDIR: home.home, XDG_RUNTIME_DIR: RUNTIME_DIR },
    ["DISPLAY", "WAYLAND_DISPLAY", "XDG_DATA_HOME", "XDG_CACHE_HOME", "XDG_CONFIG_HOME"],
  );
  try {
    const display = await until(async () => /\(Xvfb (:\d+)\)/.exec(output())?.[1], { what: "the virtual display", timeoutMs: 240000, intervalMs: 200 });
    const demoDir = await until(async () => /demo data in (\S+)/.exec(output())?.[1], { what: "the demo data folder", timeoutMs: 30000, intervalMs: 200 });
    assert.match(output(), /sign in with e-mail layla@quellor\.test and password quellor-demo/);
    assert.ok(demoDir.startsWith(home.home), output());

    const id = await until(() => x11(display, "xdotool", ["search", "--name", "^Quellor$"]), { what: "the main window", timeoutMs: 30000, intervalMs: 200 });
    // The sign-in view has been drawn once the window holds more than a blank page's colours.
    await until(async () => Number(await x11(display, "convert", ["x:root", "-format", "%k", "info:"])) > 64, { what: "the sign-in view", timeoutMs: 30000, intervalMs: 200 });

    // Store field empty, then e-mail and password, as a cashier types them.
    await x11(display, "xdotool", ["windowfocus", "--sync", id]);
    await x11(display, "xdotool", ["key", "--delay", "150", "Tab", "Tab"]);
    await x11(display, "xdotool", ["type", "--delay", "120", "layla@quellor.test"]);
    await x11(display, "xdotool", ["key", "--delay", "150", "Tab"]);
    await x11(display, "xdotool", ["type", "--delay", "120", "quellor-demo"]);
    await x11(display, "xdotool", ["key", "Return"]);

    const sessionFile = path.join(demoDir, "data/com.quellor.desktop/quellor-session.json");
    const session = await until(async () => existsSync(sessionFile) && JSON.parse(readFileSync(sessionFile, "utf8")), { what: "the session file", timeoutMs: 30000, intervalMs: 200 });
    assert.equal(session.user.email, "layla@quellor.test");
    assert.equal(session.tenant.subdomain, "north");

    // The workstation is on screen: its dark sidebar along the window's right (start) edge.
    const geometry = Object.fromEntries(
      (await x11(display, "xdotool", ["getwindowgeometry", "--shell", id])).split("\n").map((line) => line.split("=")),
    );
    const [x, y] = [Number(geometry.X) + Number(geometry.WIDTH) - 12, Number(geometry.Y) + Number(geometry.HEIGHT) - 200];
    await until(async () => JSON.stringify(await pixel(display, x, y)) === JSON.stringify(SIDEBAR), { what: "the sidebar", timeoutMs: 15000, intervalMs: 200 });

    // The real data folder was never touched.
    assert.equal(existsSync(path.join(home.home, DATA_DIR)), false);

    process.kill(-run.pid, "SIGTERM");
    await exited;
    assert.equal(existsSync(demoDir), false, "the demo data folder is removed at the end");
  } catch (error) {
    error.message += `\nrun.sh output:\n${output()}`;
    throw error;
  } finally {
    killDemo(run);
    home.remove();
  }
});

test("run.sh --demo beside a running workstation of the same user opens its own window and leaves that one alone", { timeout: 300000 }, async () => {
  const display = await startDisplay();
  const home = freshHome();
  // The user's own workstation, holding the single-instance socket of the runtime folder.
  const driver = await Driver.start({ display: display.display, home: home.home });
  const socket = lstatSync(SOCKET);
  const { run, output, exited } = startDemo(
    { ...process.env, DISPLAY: display.display, HOME: home.home, TMPDIR: home.home, XDG_RUNTIME_DIR: RUNTIME_DIR },
    ["WAYLAND_DISPLAY", "XDG_DATA_HOME", "XDG_CACHE_HOME", "XDG_CONFIG_HOME"],
  );
  const ended = () => run.exitCode !== null && `run.sh ended with status ${run.exitCode}`;
  try {
    const demoDir = await until(async () => /demo data in (\S+)/.exec(output())?.[1], { what: "the demo data folder", timeoutMs: 240000, intervalMs: 200, bail: ended });
    const runtime = path.join(demoDir, "runtime");
    const folder = lstatSync(runtime);
    assert.ok(folder.isDirectory());
    assert.equal(folder.mode & 0o777, 0o700);

    // Had the demo handed over, its launch would have ended at once with no window of its own.
    const windows = async () => (await x11(display.display, "xdotool", ["search", "--name", "^Quellor$"]).catch(() => "")).split("\n").filter(Boolean);
    await until(async () => (await windows()).length === 2, { what: "a second main window", timeoutMs: 60000, intervalMs: 200, bail: ended });
    assert.ok(lstatSync(path.join(runtime, "com.quellor.desktop_si.sock")).isSocket(), "the demo's socket is in its own runtime folder");
    assert.deepEqual(await driver.windows(), ["main"]);
    assert.equal(lstatSync(SOCKET).ino, socket.ino, "the user's socket was replaced");

    process.kill(-run.pid, "SIGTERM");
    await exited;
    assert.equal(existsSync(demoDir), false, "the demo's folders are removed at the end");
    // The user's workstation runs on, still listening.
    assert.deepEqual(await driver.windows(), ["main"]);
    assert.equal(lstatSync(SOCKET).ino, socket.ino);
  } catch (error) {
    error.message += `\nrun.sh output:\n${output()}`;
    throw error;
  } finally {
    killDemo(run);
    assert.equal(await tearDown({ driver, display, home }), 0);
  }
});
