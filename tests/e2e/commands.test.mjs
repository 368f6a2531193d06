// The page-to-shell command channel through the real binary: the command contract,
// the access rules, the customer-display window, the files and the log lines.

import assert from "node:assert/strict";
import { readFileSync, statSync, existsSync, writeFileSync, mkdirSync } from "node:fs";
import http from "node:http";
import path from "node:path";
import { after, before, describe, test } from "node:test";
import { DATA_DIR, Driver, freshHome, relayCall, sleep, startDisplay, until, untilEqual, x11 } from "./harness.mjs";

let display;
let home;
let driver;
let remote;
let remoteUrl;

const dataDir = () => path.join(home.home, DATA_DIR);

before(async () => {
  display = await startDisplay();
  home = freshHome();
  driver = await Driver.start({ display: display.display, home: home.home });
  remote = http.createServer((_, res) => {
    res.writeHead(200, { "content-type": "text/html" });
    res.end("<!doctype html><title>remote</title><p>a page from elsewhere</p>");
  });
  await new Promise((resolve) => remote.listen(0, "127.0.0.1", resolve));
  remoteUrl = `http://127.0.0.1:${remote.address().port}/page.html`;
});

after(async () => {
  await driver?.stop();
  remote?.close();
  home?.remove();
  await display?.stop();
});

describe("command contract", () => {
  const argError = (key, command, reason) => `invalid args \`${key}\` for command \`${command}\`: ${reason}`;
  const cases = [
    ["app_info", undefined, { value: { productName: "Quellor", version: "0.2.0", identifier: "com.quellor.desktop", os: "linux" } }],
    ["app_info", { any: ["thing"] }, { value: { productName: "Quellor", version: "0.2.0", identifier: "com.quellor.desktop", os: "linux" } }],
    ["check_update", undefined, { value: { available: false, version: null, date: null, body: null } }],
    ["install_update", undefined, { value: null }],
    ["list_printers", { x: 1 }, { value: [] }],
    ["print_raw", { data: [] }, { value: null }],
    ["print_raw", { data: [0, 255] }, { value: null }],
    ["print_raw", { data: [256] }, { error: argError("data", "print_raw", "invalid value: integer `256`, expected u8") }],
    ["print_raw", { data: [-1] }, { error: argError("data", "print_raw", "invalid value: integer `-1`, expected u8") }],
    ["print_raw", { data: [1.5] }, { error: argError("data", "print_raw", "invalid type: floating point `1.5`, expected u8") }],
    ["print_raw", { data: ["1"] }, { error: argError("data", "print_raw", 'invalid type: string "1", expected u8') }],
    ["print_raw", { data: "AAE=" }, { error: argError("data", "print_raw", 'invalid type: string "AAE=", expected a sequence') }],
    ["print_raw", {}, { error: argError("data", "print_raw", "command print_raw missing required key data") }],
    ["open_cash_drawer", {}, { value: null }],
    ["open_cash_drawer", undefined, { value: null }],
    ["open_cash_drawer", { printerName: null }, { value: null }],
    ["open_cash_drawer", { printerName: "EPSON" }, { value: null }],
    ["open_cash_drawer", { printerName: 7 }, { error: argError("printerName", "open_cash_drawer", "invalid type: integer `7`, expected a string") }],
    ["write_settings", { webAppUrl: null }, { error: argError("webAppUrl", "write_settings", "invalid type: null, expected a string") }],
    ["write_settings", {}, { error: argError("webAppUrl", "write_settings", "command write_settings missing required key webAppUrl") }],
    ["write_settings", { webAppUrl: "ftp://192.0.2.10" }, { error: "Invalid" }],
    ["write_settings", { webAppUrl: "http://192.0.2.10" }, { error: "Insecure" }],
    ["write_settings", { webAppUrl: "\u3000" }, { error: "Missing" }],
    ["write_auth_session", { sessionJson: 5 }, { error: argError("sessionJson", "write_auth_session", "invalid type: integer `5`, expected a string") }],
    ["log_write", {}, { error: argError("record", "log_write", "command log_write missing required key record") }],
    ["log_write", { record: { level: "info", message: "m", fields: {} } }, { error: argError("record", "log_write", "missing field `sink`") }],
    ["log_write", { record: ["info", "m", {}] }, { error: argError("record", "log_write", "invalid length 3, expected struct LogRecordIn with 5 elements") }],
    ["app_info ", undefined, { error: "Command app_info  not found" }],
    ["APP_INFO", undefined, { error: "Command APP_INFO not found" }],
    ["no_such_command", undefined, { error: "Command no_such_command not found" }],
  ];
  for (const [name, args, expected] of cases) {
    test(`${name} ${JSON.stringify(args) ?? "(no arguments)"}`, async () => {
      assert.deepEqual(await driver.invoke(name, args), expected);
    });
  }

  test("replies keep their member order", async () => {
    const keys = await driver.eval("__quellorBridge.invoke('app_info').then(Object.keys)");
    assert.deepEqual(keys, ["productName", "version", "identifier", "os"]);
    const reply = await driver.request({ window: "main", invoke: "check_update" });
    assert.deepEqual(Object.keys(reply), ["id", "ok", "value"]);
    assert.deepEqual(Object.keys(reply.value), ["available", "version", "date", "body"]);
  });

  test("a raw byte body is refused by every argument reader and ignored by commands without arguments", async () => {
    const bytesReason = (command, key) => `command ${command} expected a value for key ${key} but the IPC call used a bytes payload`;
    assert.deepEqual(await driver.invoke("print_raw", undefined, { bytes: [1, 2] }), {
      error: `invalid args \`data\` for command \`print_raw\`: ${bytesReason("print_raw", "data")}`,
    });
    assert.deepEqual(await driver.invoke("open_cash_drawer", undefined, { bytes: [1] }), {
      error: `invalid args \`printerName\` for command \`open_cash_drawer\`: ${bytesReason("open_cash_drawer", "printerName")}`,
    });
    assert.deepEqual(await driver.invoke("app_info", undefined, { bytes: [1] }), {
      value: { productName: "Quellor", version: "0.2.0", identifier: "com.quellor.desktop", os: "linux" },
    });
  });
});

describe("the driver's record of command calls", () => {
  test("lists every call in order with its window and arguments, byte bodies as byte values, and empties on reading", async () => {
    // The page may log at any moment: only the calls made here are looked at.
    const own = (calls) => calls.filter((c) => ["print_raw", "open_cash_drawer", "no_such_command"].includes(c.name));
    await driver.calls();
    await driver.eval(`(async () => {
      await __quellorBridge.invoke("print_raw", { printerName: "front", data: [27, 64] });
      await __quellorBridge.invoke("open_cash_drawer", new Uint8Array([7, 255])).catch(() => null);
      await __quellorBridge.invoke("no_such_command", {}).catch(() => null);
      return true;
    })()`);
    assert.deepEqual(own(await driver.calls()), [
      { window: "main", name: "print_raw", args: { printerName: "front", data: [27, 64] } },
      { window: "main", name: "open_cash_drawer", args: [7, 255] },
      { window: "main", name: "no_such_command", args: {} },
    ]);
    assert.deepEqual(own(await driver.calls()), []);
  });
});

describe("bad calls do not take the window down", () => {
  test("the page cannot reach the channel past the bridge; broken calls handed to the bridge are answered", async () => {
    assert.equal(await driver.eval("typeof window.webkit"), "undefined");
    // What a script of the page could hand the bridge's relay by hand.
    const cases = [
      ['json\n"print_raw"\n{not json', "invoke: the arguments of `print_raw` are not valid JSON"],
      ['json\n"app_info"\n{}\u0000zz', "invoke: the arguments of `app_info` are not valid JSON"],
      ['bytes\n"print_raw"\n["x",{},300]', "invoke: malformed call"],
      ['bytes\n"print_raw"\n[1,256]', "invoke: malformed call"],
      ['other\n"app_info"\n{}', "invoke: malformed call"],
      ['json\n42\n{}', "invoke: malformed call"],
    ];
    for (const [detail, error] of cases) {
      assert.deepEqual(await driver.eval(relayCall(JSON.stringify(detail))), { ok: false, error }, detail);
    }
    assert.deepEqual(await driver.eval(relayCall(JSON.stringify('bytes\n"print_raw"\n[0,255]'))), {
      ok: false,
      error: "invalid args `data` for command `print_raw`: command print_raw expected a value for key data but the IPC call used a bytes payload",
    });
    assert.deepEqual(await driver.invoke("list_printers"), { value: [] });
  });

  test("a log message cut inside an emoji still reaches the log", async () => {
    const before = driver.stderr.length;
    // The page's logger cuts long texts in UTF-16 code units, which can split an emoji.
    const message = '"xxx" + String.fromCharCode(0xd83d)';
    assert.deepEqual(await driver.eval(`__quellorBridge.invoke("log_write", { record: { level: "warn", message: ${message}, fields: {}, sink: "ui" } })`), null);
    await until(() => driver.stderr.slice(before).includes("commands xxx"), { what: "the log line" });
    assert.match(driver.stderr.slice(before), /^\[WARN\] quellor_desktop_lib::commands xxx\uFFFD \{\}$/mu);
  });
});

describe("settings and session files", () => {
  test("write_settings stores the normalised address owner-only and read_settings gives it back", async () => {
    assert.deepEqual(await driver.invoke("write_settings", { webAppUrl: "  HTTPS://192.0.2.10:443/api/  " }), { value: "https://192.0.2.10/api" });
    const file = path.join(dataDir(), "quellor-desktop.json");
    assert.equal(readFileSync(file, "utf8"), '{"web_app_url":"https://192.0.2.10/api"}');
    assert.equal(statSync(file).mode & 0o777, 0o600);
    assert.equal(statSync(dataDir()).mode & 0o777, 0o700);
    assert.deepEqual(await driver.invoke("read_settings"), { value: "https://192.0.2.10/api" });

    // A refused address leaves the stored one as it was.
    assert.deepEqual(await driver.invoke("write_settings", { webAppUrl: "http://example.com" }), { error: "Insecure" });
    assert.equal(readFileSync(file, "utf8"), '{"web_app_url":"https://192.0.2.10/api"}');

    // What stands in the file is given back unchecked.
    writeFileSync(file, '{"web_app_url":" ftp://x ","other":1}');
    assert.deepEqual(await driver.invoke("read_settings"), { value: " ftp://x " });
    writeFileSync(file, '{"web_app_url":5}');
    assert.deepEqual(await driver.invoke("read_settings"), { value: null });
  });

  test("the session text is stored byte for byte, read back and cleared", async () => {
    const session = JSON.stringify({ token: "t", user: { name: "سارة" } });
    assert.deepEqual(await driver.invoke("write_auth_session", { sessionJson: session }), { value: null });
    const file = path.join(dataDir(), "quellor-session.json");
    assert.equal(readFileSync(file, "utf8"), session);
    assert.equal(statSync(file).mode & 0o777, 0o600);
    assert.deepEqual(await driver.invoke("read_auth_session"), { value: session });
    assert.deepEqual(await driver.invoke("write_auth_session", { sessionJson: "" }), { value: null });
    assert.deepEqual(await driver.invoke("read_auth_session"), { value: "" });
    assert.deepEqual(await driver.invoke("clear_auth_session"), { value: null });
    assert.equal(existsSync(file), false);
    assert.deepEqual(await driver.invoke("read_auth_session"), { value: null });
    assert.deepEqual(await driver.invoke("clear_auth_session"), { value: null });
  });

  test("a directory in place of the session file: reads give null, clearing changes nothing", async () => {
    const file = path.join(dataDir(), "quellor-session.json");
    mkdirSync(file);
    assert.deepEqual(await driver.invoke("read_auth_session"), { value: null });
    assert.deepEqual(await driver.invoke("clear_auth_session"), { value: null });
    assert.ok(statSync(file).isDirectory());
    const written = await driver.invoke("write_auth_session", { sessionJson: "{}" });
    assert.match(written.error, /\(os error \d+\)$/);
  });
});

describe("log records", () => {
  test("log_write prints one redacted line at the mapped level; debug records never", async () => {
    const before = driver.stderr.length;
    const record = (level, extra = {}) => ({ level, message: "صرف", fields: { token: "abc", amount: 5, nested: { email: "a@b.c" } }, sink: "ui", ts: "x", ...extra });
    for (const [level, extra] of [["warn", { requestId: "r-1" }], ["debug", {}], ["Error", { requestId: null }], ["error", { requestId: "" }]]) {
      assert.deepEqual(await driver.invoke("log_write", { record: record(level, extra) }), { value: null });
    }
    // Lines come out in order: once the last record's line is in, a debug line would be too.
    const linesSince = () => driver.stderr.slice(before).split("\n").filter((l) => l.includes("quellor_desktop_lib::commands"));
    await until(() => linesSince().some((l) => l.startsWith("[ERROR] quellor_desktop_lib::commands صرف request_id= ")), { what: "the last record's line" });
    assert.deepEqual(linesSince(), [
      '[WARN] quellor_desktop_lib::commands صرف request_id=r-1 {"amount":5,"nested":{"email":"[redacted]"},"token":"[redacted]"}',
      '[INFO] quellor_desktop_lib::commands صرف {"amount":5,"nested":{"email":"[redacted]"},"token":"[redacted]"}',
      '[ERROR] quellor_desktop_lib::commands صرف request_id= {"amount":5,"nested":{"email":"[redacted]"},"token":"[redacted]"}',
    ]);
  });

  test("the page's own platform.log.write ends as the shell's line, and runtime.apiBaseUrl reads what write_settings stored", async () => {
    const load = `(async () => {
      // The entry chunk names the adapter's chunk; importing it again gives the same module.
      const entry = await (await fetch(document.querySelector("script[type=module]").src)).text();
      const name = /native-[A-Za-z0-9_-]+\\.js/.exec(entry);
      if (!name) throw new Error("the entry does not refer to the native adapter");
      return (await import("/assets/" + name[0])).createNativePlatform();
    })()`;
    await driver.eval(`${load}.then((p) => { window.__platform = p; return p.kind; })`);
    const before = driver.stderr.length;
    await driver.eval(`__platform.log.write({ level: "warn", message: "from the page", fields: { password: "p", items: 2 }, requestId: "q-9", sink: "ui", ts: new Date().toISOString() })`);
    await until(() => driver.stderr.slice(before).includes("from the page"), { what: "the page's log line" });
    assert.match(driver.stderr.slice(before), /^\[WARN\] quellor_desktop_lib::commands from the page request_id=q-9 \{"items":2,"password":"\[redacted\]"\}$/m);

    await driver.invoke("write_settings", { webAppUrl: "https://pos.example.com/api/" });
    assert.equal(await driver.eval("__platform.runtime.apiBaseUrl()"), "https://pos.example.com/api");
    assert.equal(await driver.eval("__platform.runtime.saveApiBaseUrl('http://example.com')"), false);
    assert.equal(await driver.eval("__platform.runtime.saveApiBaseUrl('http://localhost:8080/')"), true);
    assert.equal(await driver.eval("__platform.runtime.apiBaseUrl()"), "http://localhost:8080");
    assert.deepEqual(await driver.eval("__platform.shell.appInfo()"), { productName: "Quellor", version: "0.2.0", identifier: "com.quellor.desktop", os: "linux" });
  });
});

describe("customer display window", () => {
  test("opens once, is shown again without reloading, and is built anew after closing", async () => {
    assert.deepEqual(await driver.invoke("open_customer_display"), { value: null });
    assert.deepEqual(await driver.windows(), ["customer_display", "main"]);
    await driver.waitFor("location.protocol === 'app:' && document.readyState === 'complete'", { window: "customer_display" });
    assert.equal(await driver.eval("location.href", "customer_display"), "app://localhost/index.html#customer-display");
    assert.deepEqual(await driver.eval("[innerWidth, innerHeight]", "customer_display"), [1024, 768]);
    assert.deepEqual(await driver.invoke("plugin:window|title", { label: "customer_display" }), { value: "Quellor - شاشة العميل" });
    // The scan bridge is for the cashier's window only; the command bridge is everywhere.
    assert.equal(await driver.eval("typeof window.__QuellorScanBridge", "customer_display"), "undefined");
    assert.equal(await driver.eval("typeof window.__quellorBridge.invoke", "customer_display"), "function");

    await driver.eval("window.__marker = 'kept'", "customer_display");
    assert.deepEqual(await driver.invoke("open_customer_display"), { value: null });
    assert.deepEqual(await driver.invoke("open_customer_display", undefined, { window: "customer_display" }), { value: null });
    // Fixed wait: room for a reload that must not come.
    await sleep(300);
    assert.equal(await driver.eval("window.__marker", "customer_display"), "kept");
    assert.deepEqual(await driver.windows(), ["customer_display", "main"]);

    await driver.request({ window: "customer_display", close: true });
    await untilEqual(() => driver.windows(), ["main"], { what: "the display window closed" });

    assert.deepEqual(await driver.invoke("open_customer_display"), { value: null });
    await driver.waitFor("location.protocol === 'app:' && document.readyState === 'complete'", { window: "customer_display" });
    assert.equal(await driver.eval("window.__marker ?? null", "customer_display"), null);
  });
});

test("the customer display is not centred and keeps its minimum inner size", async () => {
  if (!(await driver.windows()).includes("customer_display")) await driver.invoke("open_customer_display");
  await driver.waitFor("location.protocol === 'app:' && document.readyState === 'complete'", { window: "customer_display" });
  const ids = (await x11(display.display, "xdotool", ["search", "--name", "^Quellor - شاشة العميل$"])).split("\n");
  assert.equal(ids.length, 1);
  assert.doesNotMatch(await x11(display.display, "xdotool", ["getwindowgeometry", ids[0]]), /Position: 288,116/);
  await x11(display.display, "xdotool", ["windowsize", ids[0], "300", "200"]);
  await driver.waitFor("innerWidth === 640 && innerHeight === 480", { window: "customer_display" });
});

describe("access rules", () => {
  test("built-in content in customer_display reaches the application's commands but no framework command", async () => {
    if (!(await driver.windows()).includes("customer_display")) await driver.invoke("open_customer_display");
    await driver.waitFor("location.protocol === 'app:' && document.readyState === 'complete'", { window: "customer_display" });
    assert.ok("value" in (await driver.invoke("read_settings", undefined, { window: "customer_display" })));
    assert.deepEqual(await driver.invoke("plugin:window|title", undefined, { window: "customer_display" }), {
      error: "Command plugin:window|title not allowed by ACL",
    });
  });

  test("framework commands from main: the default set answers, others are refused, groups without a handler are not found", async () => {
    assert.deepEqual(await driver.invoke("plugin:window|title"), { value: "Quellor" });
    assert.deepEqual(await driver.invoke("plugin:window|inner_size"), { value: { width: 1280, height: 820 } });
    assert.deepEqual(await driver.invoke("plugin:app|version"), { value: "0.2.0" });
    assert.deepEqual(await driver.invoke("plugin:app|identifier"), { value: "com.quellor.desktop" });
    assert.deepEqual(await driver.invoke("plugin:window|close"), { error: "Command plugin:window|close not allowed by ACL" });
    assert.deepEqual(await driver.invoke("plugin:window|set_position"), { error: "Command plugin:window|set_position not allowed by ACL" });
    assert.deepEqual(await driver.invoke("plugin:menu|new"), { error: "plugin menu not found" });
    assert.deepEqual(await driver.invoke("plugin:nothing|here"), { error: "Command plugin:nothing|here not allowed by ACL" });
  });

  test("a remote page in main is refused every command", async () => {
    await driver.request({ window: "main", navigate: remoteUrl });
    await driver.waitFor(`location.href === ${JSON.stringify(remoteUrl)} && document.readyState === 'complete'`);
    for (const name of [
      "app_info", "log_write", "list_printers", "print_raw", "open_cash_drawer", "check_update", "install_update",
      "open_customer_display", "read_settings", "write_settings", "read_auth_session", "write_auth_session",
      "clear_auth_session", "plugin:window|title", "no_such_command",
    ]) {
      assert.deepEqual(await driver.invoke(name, { webAppUrl: "https://x.example" }), { error: `Command ${name} not allowed by ACL` });
    }
    // A remote page that sends calls while it navigates the window to the built-in
    // page is still judged as the remote page it is.
    if ((await driver.windows()).includes("customer_display")) await driver.request({ window: "customer_display", close: true });
    await driver.eval(`(() => {
      const post = (cmd, args) => __quellorBridge.invoke(cmd, args).catch(() => {});
      location.href = "app://localhost/index.html";
      for (let i = 0; i < 20; i += 1) {
        post("open_customer_display", {});
        post("write_settings", { webAppUrl: "https://attacker.example" });
      }
      return true;
    })()`);
    await driver.waitFor("location.href === 'app://localhost/index.html' && document.readyState === 'complete'");
    // Fixed wait: room for a window the remote page's calls must not open.
    await sleep(300);
    assert.deepEqual(await driver.windows(), ["main"]);
    // The read itself must succeed, or a refusal would pass for "not written".
    const stored = await driver.invoke("read_settings");
    assert.ok("value" in stored, JSON.stringify(stored));
    assert.notEqual(stored.value, "https://attacker.example");

    // Back on a freshly loaded built-in page, the same calls work again. The page already
    // shows this address: wait for the new document, not the one being replaced.
    await driver.eval("window.__replaced = true");
    await driver.request({ window: "main", navigate: "index.html" });
    await driver.waitFor("!window.__replaced && location.href === 'app://localhost/index.html' && document.readyState === 'complete'");
    assert.deepEqual(await driver.invoke("list_printers"), { value: [] });
  });
});
