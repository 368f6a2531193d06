// One running workstation per user: later launches hand over to it through the
// socket in the user's runtime directory (or /tmp without one) and end at once.

import assert from "node:assert/strict";
import { execFileSync, spawn } from "node:child_process";
import { once } from "node:events";
import { chownSync, existsSync, lstatSync, mkdtempSync, renameSync, rmSync, writeFileSync } from "node:fs";
import net from "node:net";
import { tmpdir } from "node:os";
import path from "node:path";
import { after, before, test } from "node:test";
import {
  DESKTOP,
  DRIVER,
  Driver,
  RUNTIME_DIR,
  SOCKET,
  TMP_SOCKET,
  appEnv,
  freshHome,
  runToEnd,
  sleep,
  startDisplay,
  windowId,
  x11,
} from "./harness.mjs";

const START_LINE = "[INFO] quellor_desktop_lib launching native Quellor desktop workstation";

let display;
before(async () => {
  // Every instance shares the socket: a workstation left running would take our launches.
  assert.equal(await connects(SOCKET), false, `an instance is already listening on ${SOCKET}`);
  display = await startDisplay();
});
after(async () => {
  await display?.stop();
});

function connects(file) {
  return new Promise((resolve) => {
    const socket = net.connect(file);
    socket.on("connect", () => {
      socket.destroy();
      resolve(true);
    });
    socket.on("error", () => resolve(false));
  });
}

function startLines(stderr) {
  return stderr.split("\n").filter((line) => line.includes("launching native Quellor desktop workstation"));
}

function otherDirectory() {
  const dir = mkdtempSync(path.join(tmpdir(), "quellor-cwd-"));
  return { dir, remove: () => rmSync(dir, { recursive: true, force: true }) };
}

const xdotool = (...args) => x11(display.display, "xdotool", args);

const mainWindowId = () => windowId(display.display, "Quellor");

async function rootWindowId() {
  const info = await x11(display.display, "xwininfo", ["-root"]);
  return String(parseInt(info.match(/Window id: (0x[0-9a-f]+)/)[1], 16));
}

async function waitForFocus(id, timeoutMs = 5000) {
  const deadline = Date.now() + timeoutMs;
  let focused;
  while (Date.now() < deadline) {
    focused = await xdotool("getwindowfocus", "-f");
    if (focused === id) return;
    await sleep(50);
  }
  assert.fail(`the focus is on ${focused}, not on window ${id}`);
}

// Decodes the hand-over message: "FWSI", body length, then the working directory
// and the arguments, each with a 32-bit big-endian length.
function decodeLaunch(body) {
  let at = 0;
  const u32 = () => {
    const value = body.readUInt32BE(at);
    at += 4;
    return value;
  };
  const text = () => {
    const size = u32();
    const value = body.subarray(at, at + size).toString("utf8");
    at += size;
    return value;
  };
  const cwd = text();
  const args = Array.from({ length: u32() }, text);
  assert.equal(at, body.length, "the message has trailing bytes");
  return { cwd, args };
}

/** A stand-in for a running instance on the real socket path, speaking the hand-over protocol. */
async function fakeInstance({ acknowledge }) {
  rmSync(SOCKET, { force: true });
  const launches = [];
  const server = net.createServer((socket) => {
    let data = Buffer.alloc(0);
    socket.on("error", () => {});
    socket.on("data", (chunk) => {
      data = Buffer.concat([data, chunk]);
      if (data.length < 8) return;
      assert.equal(data.subarray(0, 4).toString("latin1"), "FWSI");
      const size = data.readUInt32BE(4);
      if (data.length < 8 + size) return;
      launches.push(decodeLaunch(data.subarray(8, 8 + size)));
      if (acknowledge) socket.end(Buffer.from([0x06]));
      else socket.destroy();
    });
  });
  server.listen(SOCKET);
  await once(server, "listening");
  return {
    launches,
    async close() {
      server.close();
      await once(server, "close");
      rmSync(SOCKET, { force: true });
    },
  };
}

test("a second launch hands over to the running instance and ends at once, silently", async () => {
  const { home, remove } = freshHome();
  const elsewhere = otherDirectory();
  const driver = await Driver.start({ display: display.display, home });
  try {
    await driver.eval("(window.__marker = 1, true)");
    const main = await mainWindowId();
    const root = await rootWindowId();
    const socket = lstatSync(SOCKET);
    assert.ok(socket.isSocket());
    assert.equal(socket.mode & 0o777, 0o600, "the socket is for its owner only");

    // Each hand-over runs the callback once: the focus comes back every time.
    for (const args of [["--open", "two words", "نص"], ["again"]]) {
      await xdotool("windowfocus", "--sync", root);
      await sleep(300);
      assert.equal(await xdotool("getwindowfocus", "-f"), root, "nothing else moves the focus to the window");

      const started = Date.now();
      const second = await runToEnd(DESKTOP, { env: appEnv(display.display, home), cwd: elsewhere.dir, args });
      const took = Date.now() - started;
      assert.deepEqual(second, { code: 0, signal: null, stdout: "", stderr: "" });
      assert.ok(took < 5000, `the second launch took ${took} ms`);

      await waitForFocus(main);
      assert.equal(await xdotool("getwindowfocus", "-f", "getwindowname"), "Quellor");
    }

    assert.equal(await driver.eval("window.__marker"), 1, "the page was reloaded");
    assert.deepEqual(await driver.windows(), ["main"]);
    assert.equal(await mainWindowId(), main);
    assert.deepEqual(startLines(driver.stderr), [START_LINE]);
  } finally {
    assert.equal(await driver.stop(), 0);
    elsewhere.remove();
    remove();
  }
});

test("the launch hands over its own arguments and working directory", async () => {
  const { home, remove } = freshHome();
  const elsewhere = otherDirectory();
  const instance = await fakeInstance({ acknowledge: true });
  try {
    const args = ["--flag", "", "two words", "نص عربي"];
    const second = await runToEnd(DESKTOP, { env: appEnv(display.display, home), cwd: elsewhere.dir, args });
    assert.deepEqual(second, { code: 0, signal: null, stdout: "", stderr: "" });
    assert.deepEqual(instance.launches, [{ cwd: elsewhere.dir, args: [DESKTOP, ...args] }]);
  } finally {
    await instance.close();
    elsewhere.remove();
    remove();
  }
});

test("a hand-over without acknowledgement leaves the launch an ordinary instance that does not listen", async () => {
  const { home, remove } = freshHome();
  const instance = await fakeInstance({ acknowledge: false });
  const before = lstatSync(SOCKET);
  const child = spawn(DESKTOP, [], { env: appEnv(display.display, home), cwd: home, stdio: ["ignore", "pipe", "pipe"] });
  let stderr = "";
  child.stderr.on("data", (d) => (stderr += d));
  try {
    const deadline = Date.now() + 15000;
    while (!stderr.includes("launching") && Date.now() < deadline && child.exitCode === null) await sleep(50);
    await sleep(500);
    assert.equal(child.exitCode, null, `the launch ended:\n${stderr}`);
    assert.deepEqual(startLines(stderr), [START_LINE]);
    assert.equal(instance.launches.length, 1);
    const now = lstatSync(SOCKET);
    assert.equal(now.ino, before.ino, "the launch replaced the socket of the instance it could not reach");
  } finally {
    child.kill("SIGTERM");
    if (child.exitCode === null && child.signalCode === null) await once(child, "exit");
    await instance.close();
    remove();
  }
});

test("a socket left behind by an instance that died does not stop the next one", async () => {
  const { home, remove } = freshHome();
  try {
    const crashed = spawn(DRIVER, [], { env: appEnv(display.display, home), cwd: home, stdio: ["pipe", "ignore", "ignore"] });
    const deadline = Date.now() + 15000;
    while (Date.now() < deadline && !(await connects(SOCKET))) await sleep(50);
    assert.ok(await connects(SOCKET), "the first instance never listened");
    crashed.kill("SIGKILL");
    await once(crashed, "exit");
    assert.ok(lstatSync(SOCKET).isSocket(), "the dead instance's socket file is gone");
    assert.equal(await connects(SOCKET), false);

    const driver = await Driver.start({ display: display.display, home });
    try {
      assert.deepEqual(startLines(driver.stderr), [START_LINE]);
      // The new instance listens: a later launch hands over to it.
      const second = await runToEnd(DESKTOP, { env: appEnv(display.display, home), cwd: home, args: ["x"] });
      assert.deepEqual(second, { code: 0, signal: null, stdout: "", stderr: "" });
      assert.deepEqual(await driver.windows(), ["main"]);
    } finally {
      assert.equal(await driver.stop(), 0);
    }
  } finally {
    remove();
  }
});

test("a plain file in the socket's place does not stop a new instance", async () => {
  const { home, remove } = freshHome();
  rmSync(SOCKET, { force: true });
  writeFileSync(SOCKET, "left over");
  try {
    const driver = await Driver.start({ display: display.display, home });
    try {
      assert.deepEqual(startLines(driver.stderr), [START_LINE]);
      const socket = lstatSync(SOCKET);
      assert.ok(socket.isSocket());
      assert.equal(socket.mode & 0o777, 0o600);
      const second = await runToEnd(DESKTOP, { env: appEnv(display.display, home), cwd: home });
      assert.deepEqual(second, { code: 0, signal: null, stdout: "", stderr: "" });
    } finally {
      assert.equal(await driver.stop(), 0);
    }
  } finally {
    remove();
  }
});

test("a launch after the main window was closed hands over and changes nothing", async () => {
  const { home, remove } = freshHome();
  const cwd = otherDirectory();
  const driver = await Driver.start({ display: display.display, home });
  try {
    await driver.request({ window: "main", invoke: "open_customer_display" });
    await driver.waitFor("location.protocol === 'app:' && document.readyState === 'complete'", { window: "customer_display" });
    await driver.eval("window.__marker = 'kept'", "customer_display");
    await driver.request({ window: "main", close: true });
    const deadline = Date.now() + 5000;
    while ((await driver.windows()).includes("main") && Date.now() < deadline) await sleep(50);
    assert.deepEqual(await driver.windows(), ["customer_display"]);

    const second = await runToEnd(DESKTOP, { env: appEnv(display.display, home), cwd: cwd.dir, args: ["--again"] });
    assert.equal(second.code, 0);
    assert.equal(second.stdout + second.stderr, "");
    await sleep(300);
    assert.deepEqual(await driver.windows(), ["customer_display"]);
    assert.equal(await driver.eval("window.__marker", "customer_display"), "kept");
    assert.deepEqual(startLines(driver.stderr), [START_LINE]);
  } finally {
    await driver.stop();
    cwd.remove();
    remove();
  }
});

test("the socket is in the runtime directory, owner-only; without a runtime directory it is in /tmp", async () => {
  const { home, remove } = freshHome();
  rmSync(TMP_SOCKET, { force: true });
  try {
    const driver = await Driver.start({ display: display.display, home });
    try {
      assert.equal(path.dirname(SOCKET), RUNTIME_DIR);
      assert.ok(lstatSync(SOCKET).isSocket());
      assert.equal(lstatSync(SOCKET).mode & 0o777, 0o600);
      assert.equal(existsSync(TMP_SOCKET), false, "the instance also used /tmp");
    } finally {
      assert.equal(await driver.stop(), 0);
    }

    const withoutRuntime = { XDG_RUNTIME_DIR: undefined };
    const fallback = await Driver.start({ display: display.display, home, env: withoutRuntime });
    try {
      assert.ok(lstatSync(TMP_SOCKET).isSocket());
      assert.equal(lstatSync(TMP_SOCKET).mode & 0o777, 0o600);
      const second = await runToEnd(DESKTOP, { env: appEnv(display.display, home, withoutRuntime), cwd: home, args: ["x"] });
      assert.deepEqual(second, { code: 0, signal: null, stdout: "", stderr: "" });
    } finally {
      assert.equal(await fallback.stop(), 0);
    }
  } finally {
    rmSync(TMP_SOCKET, { force: true });
    remove();
  }
});

const INTRUDER = "quellor-intruder";

/** Another local account, made for the test when it does not exist yet. */
function intruderAccount() {
  let created = false;
  try {
    execFileSync("id", ["-u", INTRUDER], { stdio: "ignore" });
  } catch {
    execFileSync("useradd", ["--system", "--no-create-home", "--shell", "/usr/sbin/nologin", INTRUDER]);
    created = true;
  }
  const uid = Number(execFileSync("id", ["-u", INTRUDER], { encoding: "utf8" }));
  const gid = Number(execFileSync("id", ["-g", INTRUDER], { encoding: "utf8" }));
  return { uid, gid, remove: () => created && execFileSync("userdel", [INTRUDER]) };
}

/** A socket that the other account listens on, moved to `target`; it reports every connection. */
async function plantSocket(account, target) {
  const dir = mkdtempSync(path.join(tmpdir(), "quellor-intruder-"));
  chownSync(dir, account.uid, account.gid);
  const script = `
    const server = require("node:net").createServer((socket) => { console.log("connection"); socket.on("error", () => {}); });
    server.listen(process.argv[1], () => console.log("listening"));`;
  const child = spawn(process.execPath, ["-e", script, path.join(dir, "s.sock")], {
    uid: account.uid,
    gid: account.gid,
    stdio: ["ignore", "pipe", "inherit"],
  });
  let output = "";
  child.stdout.on("data", (d) => (output += d));
  const deadline = Date.now() + 10000;
  while (!output.includes("listening") && Date.now() < deadline && child.exitCode === null) await sleep(20);
  assert.ok(output.includes("listening"), "the other account's process did not listen");
  rmSync(target, { force: true });
  renameSync(path.join(dir, "s.sock"), target);
  return {
    connections: () => output.split("\n").filter((line) => line === "connection").length,
    async kill() {
      if (child.exitCode === null && child.signalCode === null) {
        child.kill("SIGKILL"); // dies without removing its socket file
        await once(child, "exit");
      }
    },
    remove: () => rmSync(dir, { recursive: true, force: true }),
  };
}

test(
  "a socket that another account planted in /tmp, listening or dead, does not defeat single instance",
  { skip: process.getuid() !== 0 ? "needs root to create another account (useradd)" : false },
  async () => {
    const account = intruderAccount();
    const planted = await plantSocket(account, TMP_SOCKET);
    const { home, remove } = freshHome();
    try {
      const plantedFile = lstatSync(TMP_SOCKET);
      assert.equal(plantedFile.uid, account.uid);
      for (const state of ["listening", "dead"]) {
        if (state === "dead") await planted.kill();
        const driver = await Driver.start({ display: display.display, home });
        try {
          assert.deepEqual(startLines(driver.stderr), [START_LINE], state);
          assert.ok(lstatSync(SOCKET).isSocket(), state);
          const second = await runToEnd(DESKTOP, { env: appEnv(display.display, home), cwd: home, args: ["again"] });
          assert.deepEqual(second, { code: 0, signal: null, stdout: "", stderr: "" }, state);
          assert.deepEqual(await driver.windows(), ["main"], state);
        } finally {
          assert.equal(await driver.stop(), 0);
        }
        // The other account's socket is neither reached nor replaced.
        const now = lstatSync(TMP_SOCKET);
        assert.equal(now.ino, plantedFile.ino, state);
        assert.equal(now.uid, account.uid, state);
        assert.equal(planted.connections(), 0, state);
      }
    } finally {
      await planted.kill();
      planted.remove();
      rmSync(TMP_SOCKET, { force: true });
      remove();
      account.remove();
    }
  },
);
