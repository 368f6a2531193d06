// One running workstation per user: later launches hand over to it through the
// socket in the user's runtime directory and end at once. The launches without a runtime
// directory, whose socket is the machine's one path in /tmp, are in single_instance_tmp.

import assert from "node:assert/strict";
import { spawn } from "node:child_process";
import { once } from "node:events";
import { lstatSync, mkdtempSync, readdirSync, rmSync, writeFileSync } from "node:fs";
import net from "node:net";
import { tmpdir } from "node:os";
import path from "node:path";
import { after, before, test } from "node:test";
import {
  DATA_DIR,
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
  until,
  untilEqual,
  windowId,
  x11,
} from "./harness.mjs";
import { START_LINE, socketHolder, startLines } from "./single-instance-support.mjs";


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

const waitForFocus = (id) => untilEqual(() => xdotool("getwindowfocus", "-f"), id, { what: `the focus on window ${id}` });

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
      await sleep(300); // fixed wait: room for a focus change that must not come
      assert.equal(await xdotool("getwindowfocus", "-f"), root, "nothing else moves the focus to the window");

      const started = Date.now();
      const second = await runToEnd(DESKTOP, { env: appEnv(display.display, home), cwd: elsewhere.dir, args });
      // It ends by itself (runToEnd kills one that does not, and the signal shows); how soon is
      // a figure, not a check: on a loaded machine a start alone can take seconds.
      console.log(`# the second launch ended after ${Date.now() - started} ms`);
      assert.deepEqual(second, { code: 0, signal: null, stdout: "", stderr: "" });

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
    await until(() => stderr.includes("launching"), { what: "the start-up line", bail: () => child.exitCode !== null && `ended:\n${stderr}` });
    await sleep(500); // fixed wait: room for an end that must not come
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
    await until(() => connects(SOCKET), { what: "the first instance listening" });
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
    await untilEqual(() => driver.windows(), ["customer_display"], { what: "the main window closed" });

    const second = await runToEnd(DESKTOP, { env: appEnv(display.display, home), cwd: cwd.dir, args: ["--again"] });
    assert.equal(second.code, 0);
    assert.equal(second.stdout + second.stderr, "");
    await sleep(300); // fixed wait: room for a window that must not open
    assert.deepEqual(await driver.windows(), ["customer_display"]);
    assert.equal(await driver.eval("window.__marker", "customer_display"), "kept");
    assert.deepEqual(startLines(driver.stderr), [START_LINE]);
  } finally {
    await driver.stop();
    cwd.remove();
    remove();
  }
});

test("the socket is in the runtime directory, owner-only, and not in /tmp", async () => {
  const { home, remove } = freshHome();
  try {
    const driver = await Driver.start({ display: display.display, home });
    try {
      assert.equal(path.dirname(SOCKET), RUNTIME_DIR);
      assert.ok(lstatSync(SOCKET).isSocket());
      assert.equal(lstatSync(SOCKET).mode & 0o777, 0o600);
      // Other runs on this machine may use the /tmp socket meanwhile: this instance's own
      // socket is told by the process that holds it.
      assert.equal(socketHolder(TMP_SOCKET, driver.child.pid), false, "the instance also used /tmp");
    } finally {
      assert.equal(await driver.stop(), 0);
    }
  } finally {
    remove();
  }
});

// A desktop session and a terminal over SSH have different runtime directories: their launches
// never meet on the socket, and the data folder's own lock keeps the second off the data.
const inUseLine = (home) =>
  `Quellor is already running on the data folder ${path.join(home, DATA_DIR)}, started from another session or terminal; ` +
  "this launch ends. Close that workstation to start one here.\n";

test("a launch with another runtime directory on the same data folder ends with status 1 and one line naming the folder, opening nothing", async () => {
  const { home, remove } = freshHome();
  const runtime = otherDirectory();
  const driver = await Driver.start({ display: display.display, home });
  try {
    const lock = lstatSync(path.join(home, DATA_DIR, "instance.lock"));
    assert.ok(lock.isFile());
    assert.equal(lock.mode & 0o777, 0o600, "the lock file is for its owner only");
    for (const binary of [DESKTOP, DRIVER]) {
      const second = await runToEnd(binary, { env: appEnv(display.display, home, { XDG_RUNTIME_DIR: runtime.dir }), cwd: home, input: "" });
      assert.deepEqual(second, { code: 1, signal: null, stdout: "", stderr: inUseLine(home) }, binary);
    }
    assert.deepEqual(readdirSync(runtime.dir).filter((name) => name.endsWith(".sock")), [], "the refused launches left a socket behind");
    assert.ok(await mainWindowId(), "one window named Quellor"); // windowId fails on any other count

    // The same runtime directory still hands over, silently.
    const third = await runToEnd(DESKTOP, { env: appEnv(display.display, home), cwd: runtime.dir, args: ["again"] });
    assert.deepEqual(third, { code: 0, signal: null, stdout: "", stderr: "" });
    assert.deepEqual(await driver.windows(), ["main"]);
    assert.deepEqual(startLines(driver.stderr), [START_LINE]);
  } finally {
    assert.equal(await driver.stop(), 0);
    runtime.remove();
    remove();
  }
});

test("the data folder's lock ends with an instance killed with SIGKILL: the next start, from another runtime directory, runs", async () => {
  const { home, remove } = freshHome();
  const runtime = otherDirectory();
  try {
    const crashed = spawn(DRIVER, [], { env: appEnv(display.display, home), cwd: home, stdio: ["pipe", "ignore", "ignore"] });
    // The data folder is locked before the socket listens.
    await until(() => connects(SOCKET), { what: "the first instance listening" });
    const refused = await runToEnd(DESKTOP, { env: appEnv(display.display, home, { XDG_RUNTIME_DIR: runtime.dir }), cwd: home });
    assert.deepEqual(refused, { code: 1, signal: null, stdout: "", stderr: inUseLine(home) });
    crashed.kill("SIGKILL");
    await once(crashed, "exit");

    // Its engine processes may outlive it for a while; none of them holds the lock.
    const driver = await Driver.start({ display: display.display, home, env: { XDG_RUNTIME_DIR: runtime.dir } });
    try {
      assert.deepEqual(startLines(driver.stderr), [START_LINE]);
      assert.deepEqual(await driver.windows(), ["main"]);
    } finally {
      assert.equal(await driver.stop(), 0);
    }
  } finally {
    runtime.remove();
    remove();
  }
});
