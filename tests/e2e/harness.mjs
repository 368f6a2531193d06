// Starts the real workstation binaries under a virtual X display and talks to the
// end-to-end driver over its line protocol.

import { execFile, spawn } from "node:child_process";
import { once } from "node:events";
import { existsSync, mkdirSync, mkdtempSync, readFileSync, readdirSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import path from "node:path";
import readline from "node:readline";
import { fileURLToPath } from "node:url";
import { afterEach, beforeEach } from "node:test";
import { isDeepStrictEqual } from "node:util";

const here = path.dirname(fileURLToPath(import.meta.url));
export const ROOT = path.resolve(here, "../..");
export const BIN = path.join(ROOT, "build/bin");
export const DESKTOP = path.join(BIN, "quellor-desktop");
export const DRIVER = path.join(BIN, "quellor-driver");

/** The runtime directory ($XDG_RUNTIME_DIR) that `appEnv` gives every launch of this
 * test process: private to it, so its instances meet only each other. */
export const RUNTIME_DIR = mkdtempSync(path.join(tmpdir(), "quellor-runtime-"));
process.on("exit", () => rmSync(RUNTIME_DIR, { recursive: true, force: true }));
/** The single-instance socket of launches with `appEnv`. */
export const SOCKET = path.join(RUNTIME_DIR, "com.quellor.desktop_si.sock");
/** Where the socket goes for a launch without a runtime directory. */
export const TMP_SOCKET = "/tmp/com.quellor.desktop_si.sock";

export const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

/** A value as a failure message shows it: JSON where it can be, cut to a readable length. */
function describe(value) {
  let text;
  try {
    text = JSON.stringify(value) ?? String(value);
  } catch {
    text = String(value);
  }
  return text.length > 2000 ? `${text.slice(0, 2000)}... (${text.length} characters)` : text;
}

/** Polls `read` until what it gives deep-equals `expected`; resolves with it. On time-out the
 * message shows the last value read beside the one expected. */
export async function untilEqual(read, expected, { what = "a value", timeoutMs } = {}) {
  let last;
  try {
    await until(async () => isDeepStrictEqual((last = await read()), expected), { what, timeoutMs });
  } catch (error) {
    throw new Error(`${error.message}\n  read:     ${describe(last)}\n  expected: ${describe(expected)}`);
  }
  return last;
}

/** Polls `check` (sync or async) until it gives a truthy value, and resolves with that value.
 * A check that throws is tried again: the error is remembered for the failure message. On
 * time-out it fails naming `what` and the last value or error seen. `bail`, when given, is
 * asked before every try: a reason it returns (say, the process being watched has ended)
 * fails at once, since waiting longer cannot help. */
export async function until(check, { what = "a condition", timeoutMs = 30000, intervalMs = 50, bail } = {}) {
  const deadline = Date.now() + timeoutMs;
  let last;
  let failure;
  for (;;) {
    const reason = bail?.();
    if (reason) throw new Error(`gave up waiting for ${what}: ${reason}`);
    try {
      last = await check();
      failure = undefined;
      if (last) return last;
    } catch (error) {
      failure = error;
    }
    if (Date.now() >= deadline) {
      const seen = failure ? `last error: ${failure?.message ?? failure}` : `last value: ${describe(last)}`;
      throw new Error(`timed out after ${timeoutMs} ms waiting for ${what}; ${seen}`);
    }
    await sleep(intervalMs);
  }
}

/** True when the machine has a GPU render node, the one thing the workstation's choice of
 * rasteriser looks at. */
export const gpuRenderNode = () => existsSync("/dev/dri") && readdirSync("/dev/dri").some((name) => name.startsWith("renderD"));

/** A private X server for one test file. Xvfb picks a free display number and
 * writes it to the pipe once it accepts connections. `screen` is its size, "WIDTHxHEIGHT". */
export async function startDisplay({ screen = "1600x1000" } = {}) {
  // -noreset: by default the server resets when its last client leaves, and a launch that
  // connects during the reset fails with "cannot open display".
  const server = spawn("Xvfb", ["-displayfd", "3", "-screen", "0", `${screen}x24`, "-nolisten", "tcp", "-noreset"], {
    stdio: ["ignore", "ignore", "ignore", "pipe"],
  });
  let announced = "";
  const number = await new Promise((resolve, reject) => {
    // A loaded machine can take tens of seconds to start it; the limit only catches a hang.
    const timer = setTimeout(() => reject(new Error("Xvfb did not start within 60 s")), 60000);
    server.stdio[3].on("data", (chunk) => {
      announced += chunk;
      if (announced.includes("\n")) {
        clearTimeout(timer);
        resolve(announced.trim());
      }
    });
    server.once("exit", (code) => {
      clearTimeout(timer);
      reject(new Error(`Xvfb ended with status ${code}`));
    });
  }).catch(async (error) => {
    // A server left running would keep the test file from ever ending.
    if (server.exitCode === null && server.signalCode === null) {
      server.kill("SIGKILL");
      await once(server, "exit");
    }
    throw error;
  });
  const display = {
    display: `:${number}`,
    async stop() {
      liveDisplays.delete(display);
      if (server.exitCode !== null || server.signalCode !== null) return;
      server.kill("SIGTERM");
      await once(server, "exit");
    },
  };
  liveDisplays.add(display);
  server.once("exit", () => liveDisplays.delete(display));
  return display;
}

/** The displays of this test file that still run: a failing test leaves a picture of each. */
const liveDisplays = new Set();

/** This test file's own folder for pictures of the screen, made on the first one: two runs, or
 * two files, never write over each other's. */
let screenshotDir;
let screenshotCount = 0;

/** The path of the next picture in this test file's folder, named after `name`. */
function pictureFile(name) {
  screenshotDir ??= mkdtempSync(path.join(tmpdir(), `quellor-screenshots-${path.basename(process.argv[1] ?? "", ".test.mjs")}-`));
  screenshotCount += 1;
  return path.join(screenshotDir, `${String(screenshotCount).padStart(2, "0")}-${name.replace(/[^\p{L}\p{N}._-]+/gu, "-").slice(0, 80)}.png`);
}

/** A picture of the whole screen of `display` (its X name, ":N"), as a PNG named after `name` in
 * this test file's folder; resolves with its path. ImageMagick's `import` may take long on a
 * loaded machine (one thread of its own, a wide limit); it fails only when it cannot take it. */
export async function screenshot(display, name) {
  const file = pictureFile(name);
  await x11(display, "import", ["-window", "root", file], { timeoutMs: 60000 });
  return file;
}

/** Whether this process runs a test file; the benchmarks load this module too. */
const inTestFile = /\.test\.mjs$/.test(process.argv[1] ?? "");

/** Whether a test runs now, between its beforeEach and afterEach. */
let testRunning = false;
/** Pictures of screens taken while the running test stopped a workstation, the last one per
 * display, in X's own dump format: a test usually stops its workstation in its own `finally`,
 * before `afterEach` can see whether it failed, and its window is gone by then. */
const picturesAtStop = new Map();
/** Where those pictures wait, made on the first one and removed when the process ends. */
let dumpDir;

/** Takes the picture of `display` that stands for it if the running test fails, replacing an earlier one. */
async function keepPictureAtStop(display) {
  if (!dumpDir) {
    dumpDir = mkdtempSync(path.join(tmpdir(), "quellor-pictures-at-stop-"));
    const made = dumpDir;
    process.on("exit", () => rmSync(made, { recursive: true, force: true }));
  }
  const file = path.join(dumpDir, `${display.replace(/\W/g, "")}.xwd`);
  try {
    // The dump alone, not a PNG: it is quick, and it is only turned into a PNG when the test fails.
    await x11(display, "import", ["-silent", "-window", "root", file], { timeoutMs: 60000 });
    picturesAtStop.set(display, file);
  } catch {
    /* the display has gone: nothing to keep */
  }
}

// A test that fails leaves a picture of every screen its file still runs, and one of each
// screen as it was when the test stopped a workstation on it, and names them in its report.
if (inTestFile) {
  beforeEach(() => {
    testRunning = true;
  });
  afterEach(async (t) => {
    testRunning = false;
    const atStop = [...picturesAtStop];
    picturesAtStop.clear();
    try {
      if (t.passed) return;
      for (const [display, dump] of atStop) {
        const file = pictureFile(`${t.name.slice(0, 60)} at the stop`);
        try {
          await x11(display, "convert", [dump, file], { timeoutMs: 60000 });
          t.diagnostic(`screen ${display} when the test stopped its workstation: ${file}`);
        } catch (error) {
          t.diagnostic(`no picture of screen ${display} at the workstation's stop: ${error.message}`);
        }
      }
      for (const { display } of liveDisplays) {
        try {
          t.diagnostic(`screen ${display} when it failed: ${await screenshot(display, t.name)}`);
        } catch (error) {
          t.diagnostic(`no picture of screen ${display}: ${error.message}`);
        }
      }
    } finally {
      for (const [, dump] of atStop) rmSync(dump, { force: true });
    }
  });
}

/** A fresh home directory, so every run starts with no settings, session or web storage. */
export function freshHome() {
  const home = mkdtempSync(path.join(tmpdir(), "quellor-home-"));
  // The web engine's helper processes may still be finishing a write when the workstation
  // has ended, for seconds on a busy machine: retry while the folder refills (about 30 s in
  // all), and leave a temporary folder behind rather than fail the test over its removal.
  const remove = () => {
    try {
      rmSync(home, { recursive: true, force: true, maxRetries: 24, retryDelay: 100 });
    } catch (error) {
      if (error?.code !== "ENOTEMPTY" && error?.code !== "EBUSY") throw error;
      console.warn(`left ${home} behind: ${error.message}`);
    }
  };
  return { home, remove };
}

/** Where the workstation keeps its address and session files, below a home. */
export const DATA_DIR = ".local/share/com.quellor.desktop";

/** Writes the address and session files into `home` as a sign-in leaves them, so the
 * workstation starts signed in; gives their folder. */
export function writeSignedIn(home, { address, session }) {
  const dir = path.join(home, DATA_DIR);
  mkdirSync(dir, { recursive: true, mode: 0o700 });
  writeFileSync(path.join(dir, "quellor-desktop.json"), JSON.stringify({ web_app_url: address }));
  writeFileSync(path.join(dir, "quellor-session.json"), JSON.stringify(session));
  return dir;
}

/** Ends what a test file started, the workstation's driver first; the rest goes even when
 * that fails, and a part that never started is passed over. Resolves with the driver's
 * exit status. */
export async function tearDown({ driver, store, home, display }) {
  try {
    return await driver?.stop();
  } finally {
    await store?.close();
    home?.remove();
    await display?.stop();
  }
}

export function appEnv(display, home, extra = {}) {
  const env = { ...process.env, DISPLAY: display, HOME: home, XDG_RUNTIME_DIR: RUNTIME_DIR, ...extra };
  delete env.XDG_DATA_HOME;
  delete env.XDG_CACHE_HOME;
  delete env.WAYLAND_DISPLAY;
  for (const [key, value] of Object.entries(extra)) if (value === undefined) delete env[key];
  return env;
}

/** Whether a process has ended: gone, or a zombie that nobody has reaped yet. */
export function processEnded(pid) {
  try {
    const stat = readFileSync(`/proc/${pid}/stat`, "utf8");
    return stat.slice(stat.lastIndexOf(")") + 2).startsWith("Z");
  } catch {
    return true;
  }
}

/** A process and all processes below it (the workstation and its WebKit processes). */
export function descendants(pid) {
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

/** Runs a binary to its end and collects what it wrote. One still running after `timeoutMs` (a
 * limit for a hang: a start alone can take seconds on a loaded machine) is killed. */
export async function runToEnd(file, { env, cwd, args = [], timeoutMs = 60000, input } = {}) {
  const child = spawn(file, args, { env, cwd, stdio: ["pipe", "pipe", "pipe"] });
  let stdout = "";
  let stderr = "";
  child.stdout.on("data", (d) => (stdout += d));
  child.stderr.on("data", (d) => (stderr += d));
  if (input !== undefined) child.stdin.end(input);
  const timer = setTimeout(() => child.kill("SIGKILL"), timeoutMs);
  const [code, signal] = await once(child, "exit");
  clearTimeout(timer);
  return { code, signal, stdout, stderr };
}

/** An expression that hands a call to the command bridge's relay by hand, as a script of the
 * page could: the event text after its id is `detail` (a JavaScript expression). It resolves
 * with the parsed reply, or "not taken" when no relay took the call. */
export const relayCall = (detail) => `new Promise((resolve) => {
  const id = "7" + Math.floor(Math.random() * 1e9);
  const onReply = (event) => {
    if (!event.detail.startsWith(id + "\\n")) return;
    removeEventListener("__quellorBridgeReply", onReply);
    resolve(JSON.parse(event.detail.slice(id.length + 1)));
  };
  addEventListener("__quellorBridgeReply", onReply);
  if (dispatchEvent(new CustomEvent("__quellorBridgeCall", { cancelable: true, detail: id + "\\n" + (${detail}) }))) resolve("not taken");
})`;

/** The driver: the workstation plus a JSON line protocol on stdin/stdout. */
export class Driver {
  static async start({ display, home, cwd, env: extraEnv } = {}) {
    const child = spawn(DRIVER, [], {
      env: appEnv(display, home, extraEnv),
      cwd: cwd ?? home,
      stdio: ["pipe", "pipe", "pipe"],
    });
    const driver = new Driver(child);
    driver.display = display;
    try {
      // A first start on a busy machine (other builds, other workstations) can take a while.
      await driver.waitFor("document.readyState === 'complete' && !!document.getElementById('root')", { timeoutMs: 120000 });
    } catch (error) {
      // Nobody else holds this driver: left running, it would keep the test file from ending
      // and take the hand-over of the file's next launch.
      if (!driver.ended()) {
        child.kill("SIGKILL");
        await driver.exited;
      }
      throw error;
    }
    return driver;
  }

  constructor(child) {
    this.child = child;
    this.nextId = 1;
    this.pending = new Map();
    this.stderr = "";
    child.stderr.on("data", (d) => (this.stderr += d));
    readline.createInterface({ input: child.stdout }).on("line", (line) => {
      const reply = JSON.parse(line);
      const waiter = this.pending.get(reply.id);
      if (waiter) {
        this.pending.delete(reply.id);
        waiter(reply);
      }
    });
    this.exited = once(child, "exit");
    // Requests still waiting when the driver's output has closed get no reply: fail them now.
    child.on("close", () => {
      for (const [id, waiter] of this.pending) waiter({ id, ok: false, error: this.ended() ?? "the driver has ended" });
      this.pending.clear();
    });
  }

  /** Why the driver can no longer answer, or null while it runs. */
  ended() {
    const { exitCode, signalCode } = this.child;
    if (exitCode === null && signalCode === null) return null;
    // Status 0 right after start: it handed over to a workstation that was already running.
    return `the driver has ended (status ${exitCode ?? signalCode}); is another workstation instance running?\n${this.stderr}`;
  }

  // A page that builds large values (a 64 MiB download) can take half a minute on a loaded
  // machine; the limit only catches a request that is never answered.
  request(body, timeoutMs = 60000) {
    const id = this.nextId++;
    const ended = this.ended();
    if (ended) return Promise.reject(new Error(ended));
    return new Promise((resolve, reject) => {
      const timer = setTimeout(() => {
        this.pending.delete(id);
        reject(new Error(`driver request timed out: ${JSON.stringify(body)}\n${this.stderr}`));
      }, timeoutMs);
      this.pending.set(id, (reply) => {
        clearTimeout(timer);
        resolve(reply);
      });
      this.child.stdin.write(`${JSON.stringify({ id, ...body })}\n`);
    });
  }

  /** Calls a native command as the window's page would; resolves with { value } or { error }.
   * `bytes` (an array of byte values) sends a byte body in place of `args`. */
  async invoke(name, args, { window = "main", bytes, timeoutMs } = {}) {
    const body = { window, invoke: name };
    if (args !== undefined) body.args = args;
    if (bytes !== undefined) body.bytes = bytes;
    const reply = await this.request(body, timeoutMs);
    return reply.ok ? { value: reply.value } : { error: reply.error };
  }

  /** Evaluates in a window's page and returns the value, or throws the page's error. */
  async eval(expression, window = "main") {
    const reply = await this.request({ window, eval: expression });
    if (!reply.ok) throw new Error(reply.error);
    return reply.value;
  }

  async windows() {
    return (await this.request({ windows: true })).value;
  }

  /** The text of the native notice that a window shows now (over its page), or null. */
  async notice(window = "main") {
    const reply = await this.request({ window, notice: true });
    if (!reply.ok) throw new Error(reply.error);
    return reply.value;
  }

  /** The native command calls the shell received since the previous `calls()`, in order:
   * [{ window, name, args }], a byte body as its array of byte values. Reading empties the record. */
  async calls() {
    const reply = await this.request({ calls: true });
    if (!reply.ok) throw new Error(reply.error);
    return reply.value;
  }

  /** Polls the call record until `predicate(callsSoFar)` holds; returns every call gathered. */
  async waitForCalls(predicate, { timeoutMs = 30000, what = "command calls" } = {}) {
    const gathered = [];
    await until(
      async () => {
        gathered.push(...(await this.calls()));
        return predicate(gathered) ? gathered : null;
      },
      { what, timeoutMs, bail: () => this.ended() },
    ).catch((error) => {
      throw new Error(`${error.message}; gathered ${describe(gathered)}`);
    });
    return gathered;
  }

  /** Polls an expression in a window's page until it is truthy. */
  async waitFor(expression, { window = "main", timeoutMs = 30000 } = {}) {
    await until(
      async () => {
        const reply = await this.request({ window, eval: `!!(${expression})` });
        if (!reply.ok) throw new Error(reply.error);
        return reply.value === true;
      },
      { what: `${expression} (window ${window})`, timeoutMs, intervalMs: 100, bail: () => this.ended() },
    ).catch((error) => {
      throw new Error(error.message.includes(this.stderr) ? error.message : `${error.message}\n${this.stderr}`);
    });
  }

  /** Ends the driver by closing its input; resolves with its exit code. Stopped during a test,
   * it first takes a picture of its screen, which the test's report gives if the test fails. */
  async stop() {
    if (this.child.exitCode === null) {
      if (testRunning && this.display && this.child.signalCode === null) await keepPictureAtStop(this.display);
      this.child.stdin.end();
      const timer = setTimeout(() => this.child.kill("SIGKILL"), 10000);
      await this.exited;
      clearTimeout(timer);
    }
    return this.child.exitCode;
  }
}

/** Sets a field's value as typing does: the element's own value setter, then the event React
 * listens for (change on a select, input otherwise). Resolves with the value the field took. */
export function setField(driver, selector, value) {
  return driver.eval(`(() => {
    const field = document.querySelector(${JSON.stringify(selector)});
    const setter = Object.getOwnPropertyDescriptor(Object.getPrototypeOf(field), "value").set;
    setter.call(field, ${JSON.stringify(value)});
    field.dispatchEvent(new Event(field instanceof HTMLSelectElement ? "change" : "input", { bubbles: true }));
    return field.value;
  })()`);
}

/** Clicks the first element that matches `selector`. */
export const click = (driver, selector) => driver.eval(`(document.querySelector(${JSON.stringify(selector)}).click(), true)`);

/** Types the store server's address into the boot screen and waits for the sign-in form. */
export async function enterServerAddress(driver, address) {
  await setField(driver, "#server-url-input", address);
  await click(driver, "button.boot__button");
  await driver.waitFor("document.getElementById('email')");
}

/** Fills in and sends the sign-in form; without `subdomain` the form's own is kept. */
export async function submitSignIn(driver, { subdomain, email = "layla@quellor.test", password = "quellor-demo" } = {}) {
  if (subdomain !== undefined) await setField(driver, "#subdomain", subdomain);
  await setField(driver, "#email", email);
  await setField(driver, "#password", password);
  await click(driver, "button[type=submit]");
}

/** Runs an X client tool (xdotool, setxkbmap, xwininfo...) on `display`; resolves with its trimmed
 * output. The limit catches a tool that hangs; a loaded machine can take seconds to run one. */
export async function x11(display, file, args, { timeoutMs = 30000 } = {}) {
  // ImageMagick's tools otherwise start a thread per core, which crawl on a loaded machine.
  const env = { ...process.env, DISPLAY: display, MAGICK_THREAD_LIMIT: "1" };
  return new Promise((resolve, reject) => {
    execFile(file, args, { env, timeout: timeoutMs }, (error, stdout, stderr) => {
      if (error) reject(new Error(`${file} ${args.join(" ")}: ${error.message}\n${stderr}`));
      else resolve(stdout.trim());
    });
  });
}

/** The X window id of the one window titled `name`. */
export async function windowId(display, name) {
  const ids = (await x11(display, "xdotool", ["search", "--name", `^${name}$`])).split("\n").filter(Boolean);
  if (ids.length !== 1) throw new Error(`windows named ${name}: ${ids}`);
  return ids[0];
}

/** Resizes the main window and waits until its page has the new size. */
export async function resizeMainWindow(driver, display, width, height) {
  await x11(display, "xdotool", ["windowsize", "--sync", await windowId(display, "Quellor"), String(width), String(height)]);
  await driver.waitFor(`window.innerWidth === ${width} && window.innerHeight === ${height}`);
}
