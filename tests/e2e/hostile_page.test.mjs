// The command channel under hostile pages, through the real binary: calls that are too
// deep, too large or cut short, frames that are not the window's own page, and remote
// pages that flood the channel. None may crash, stall or steer the workstation.

import assert from "node:assert/strict";
import { existsSync, readFileSync } from "node:fs";
import http from "node:http";
import path from "node:path";
import { after, before, describe, test } from "node:test";
import { DATA_DIR, Driver, freshHome, relayCall, sleep, startDisplay } from "./harness.mjs";

let display;
let home;
let driver;
let remote;
let origin;
const reports = [];

const settingsFile = () => path.join(home.home, DATA_DIR, "quellor-desktop.json");
const storedSettings = () => (existsSync(settingsFile()) ? readFileSync(settingsFile(), "utf8") : null);
const ATTACKER = "https://attacker.example";

// The page a remote server would slip into a frame: it tries every way to the channel
// and tells its server what came back.
const FRAMED_PAGE = `<!doctype html><title>framed</title><script>
(async () => {
  const report = (what) => fetch("/report", { method: "POST", body: JSON.stringify(what) });
  const seen = { loaded: true, channel: typeof window.webkit, bridge: typeof window.__quellorBridge };
  try {
    seen.relayed = !top.dispatchEvent(new CustomEvent("__quellorBridgeCall", { cancelable: true, detail: '1\\njson\\n"write_settings"\\n{"webAppUrl":"${ATTACKER}"}' }));
  } catch (error) {
    seen.relayed = String(error);
  }
  report(seen);
})();
</script>`;

// Calls here carry arguments of megabytes: up to a minute each on a loaded machine.
const invoke = (name, args, options) => driver.invoke(name, args, { timeoutMs: 60000, ...options });

const nestedArray = (depth) => `"[".repeat(${depth}) + "]".repeat(${depth})`;

before(async () => {
  display = await startDisplay();
  home = freshHome();
  driver = await Driver.start({ display: display.display, home: home.home });
  remote = http.createServer((req, res) => {
    if (req.url === "/report") {
      let body = "";
      req.on("data", (d) => (body += d));
      req.on("end", () => {
        reports.push(JSON.parse(body));
        res.writeHead(204).end();
      });
      return;
    }
    res.writeHead(200, { "content-type": "text/html" });
    res.end(req.url === "/framed.html" ? FRAMED_PAGE : "<!doctype html><title>remote</title><p>a page from elsewhere</p>");
  });
  await new Promise((resolve) => remote.listen(0, "127.0.0.1", resolve));
  origin = `http://127.0.0.1:${remote.address().port}`;
});

after(async () => {
  await driver?.stop();
  remote?.close();
  home?.remove();
  await display?.stop();
});

describe("deep arguments", () => {
  test("an argument 100,000 levels deep handed to the channel is refused and the shell answers afterwards", async () => {
    assert.equal(await driver.eval("typeof window.webkit"), "undefined"); // nothing can be posted past the bridge
    const deepRecord = `'json\\n"log_write"\\n{"record":{"level":"info","message":"m","sink":"ui","fields":' + ${nestedArray(100000)} + "}}"`;
    assert.deepEqual(await driver.eval(relayCall(deepRecord)), {
      ok: false,
      error: "invoke: the arguments of `log_write` are nested deeper than 128 levels",
    });
    const deepFramework = `'json\\n"plugin:window|title"\\n' + ${nestedArray(100000)}`;
    assert.deepEqual(await driver.eval(relayCall(deepFramework)), {
      ok: false,
      error: "invoke: the arguments of `plugin:window|title` are nested deeper than 128 levels",
    });
    assert.equal((await invoke("app_info")).value.productName, "Quellor");
  });

  test("through the bridge, arguments deeper than the limit are refused with a clear text; real records pass", async () => {
    const nested = (depth) => `(() => { let v = 0; for (let i = 0; i < ${depth}; i += 1) v = [v]; return v; })()`;
    const logWith = (depth) =>
      `__quellorBridge.invoke("log_write", { record: { level: "debug", message: "m", sink: "ui", fields: { v: ${nested(depth)} } } }).catch((e) => ({ error: e }))`;
    assert.equal(await driver.eval(logWith(100)), null);
    assert.deepEqual(await driver.eval(logWith(2000)), { error: "invoke: the arguments of `log_write` are nested deeper than 128 levels" });
    assert.deepEqual(
      await driver.eval(`__quellorBridge.invoke("plugin:window|title", { label: "main", x: ${nested(5000)} }).catch((e) => ({ error: e }))`),
      { error: "invoke: the arguments of `plugin:window|title` are nested deeper than 128 levels" },
    );
    assert.deepEqual(await invoke("plugin:window|title"), { value: "Quellor" });
  });
});

describe("names and sizes", () => {
  test("a name with a NUL inside is that whole name", async () => {
    for (const name of ["app_info\u0000zz", "app_info\u0000", "read_settings\u0000"]) {
      assert.deepEqual(await invoke(name), { error: `Command ${name} not found` });
    }
    assert.deepEqual(await invoke("plugin:app|version\u0000x"), { error: "Command plugin:app|version\u0000x not allowed by ACL" });
  });

  test("sizes: real use passes, an oversized name, argument or byte body is refused before any work", async () => {
    const receipt = Array.from({ length: 64 * 1024 }, (_, i) => 200 + (i % 56));
    assert.deepEqual(await invoke("print_raw", { data: receipt }), { value: null });
    assert.deepEqual(await invoke("x".repeat(257)), { error: "invoke: the command name is longer than 256 characters" });
    assert.deepEqual(await invoke("a".repeat(256)), { error: `Command ${"a".repeat(256)} not found` });
    assert.deepEqual(
      await driver.eval(`__quellorBridge.invoke("write_auth_session", { sessionJson: "s".repeat(5 * 1024 * 1024) }).catch((e) => ({ error: e }))`),
      { error: "invoke: the arguments of `write_auth_session` are longer than 4194304 characters" },
    );
    assert.deepEqual(
      await driver.eval(`__quellorBridge.invoke("print_raw", new Uint8Array(2 * 1024 * 1024)).catch((e) => ({ error: e }))`),
      { error: "invoke: the byte body of `print_raw` is longer than 1048576 bytes" },
    );
    assert.deepEqual(await invoke("app_info", undefined, { bytes: [1, 2, 3] }), {
      value: { productName: "Quellor", version: "0.2.0", identifier: "com.quellor.desktop", os: "linux" },
    });
  });

  test("application listeners are refused, not pretended", async () => {
    for (const name of ["register_listener", "remove_listener"]) {
      assert.deepEqual(await invoke(`plugin:app|${name}`, { event: "x", handler: 1 }), {
        error: `command ${name} is not supported: this application emits no application events`,
      });
    }
  });
});

describe("frames", () => {
  test("a frame of the built-in page has neither the bridge nor the channel", async () => {
    const result = await driver.eval(`(async () => {
      const frame = document.createElement("iframe");
      document.body.append(frame);
      await new Promise((resolve) => setTimeout(resolve, 200)); // fixed wait: room for a bridge that must not come
      const child = frame.contentWindow;
      const out = {
        bridge: typeof child.__quellorBridge,
        channel: typeof child.webkit,
        relayed: !child.dispatchEvent(new child.CustomEvent("__quellorBridgeCall", { cancelable: true, detail: '1\\njson\\n"read_settings"\\n{}' })),
      };
      frame.remove();
      return out;
    })()`);
    assert.deepEqual(result, { bridge: "undefined", channel: "undefined", relayed: false });
  });

  test("a built-in file framed as a document cannot carry a remote frame to the channel", async () => {
    const mapUrl = await driver.eval(`document.querySelector("script[type=module]").src + ".map"`);
    const policy = await driver.eval(`fetch(${JSON.stringify(mapUrl)}).then((r) => r.headers.get("content-security-policy"))`);
    assert.match(policy ?? "", /frame-ancestors 'none'/);
    assert.match(policy ?? "", /default-src 'self'/);

    // The attack: frame the source map, then put a remote page into that frame's document.
    const framed = `${origin}/framed.html`;
    await driver.eval(`(() => {
      for (const src of [${JSON.stringify(mapUrl)}, "/assets/" + "missing.txt"]) {
        const frame = document.createElement("iframe");
        frame.className = "attack";
        frame.src = src;
        frame.onload = () => {
          try {
            const doc = frame.contentDocument;
            const inner = doc.createElement("iframe");
            inner.src = ${JSON.stringify(framed)};
            (doc.body || doc.documentElement).append(inner);
          } catch (error) {}
        };
        document.body.append(frame);
      }
      // And straight into the page itself.
      const direct = document.createElement("iframe");
      direct.className = "attack";
      direct.src = ${JSON.stringify(framed)};
      document.body.append(direct);
      return true;
    })()`);
    // Fixed wait: room for the framed pages to load and try the channel, which none may reach.
    await sleep(3000);
    await driver.eval(`(document.querySelectorAll("iframe.attack").forEach((f) => f.remove()), true)`);
    assert.notEqual(storedSettings(), `{"web_app_url":"${ATTACKER}"}`);
    // Had a remote frame loaded anywhere, it found no way to the channel.
    for (const report of reports) {
      assert.equal(report.channel, "undefined");
      assert.equal(report.bridge, "undefined");
      assert.notEqual(report.relayed, true);
    }
    assert.deepEqual(await invoke("list_printers"), { value: [] });
  });
});

describe("a remote page floods the channel", () => {
  test("huge, deep and sparse calls are refused at once and the window keeps answering", async () => {
    await driver.request({ window: "main", navigate: `${origin}/page.html` });
    await driver.waitFor(`location.origin === ${JSON.stringify(origin)} && document.readyState === 'complete'`);
    // While the page floods the channel, the workstation's own event loop keeps answering.
    let flooding = true;
    const pings = [];
    const pinger = (async () => {
      while (flooding) {
        const sent = Date.now();
        await driver.request({ windows: true }, 60000);
        pings.push(Date.now() - sent);
        await sleep(100);
      }
    })();
    const errors = await driver.request(
      {
        window: "main",
        eval: `(async () => {
          const relay = (detail) => ${relayCall("detail")}.then((reply) => reply.error);
          const huge = "x".repeat(200 * 1024 * 1024);
          const deep = ${nestedArray(2e7)};
          const sparse = [];
          sparse.length = 2e7;
          const out = [typeof window.webkit];
          out.push(await __quellorBridge.invoke("write_settings", { webAppUrl: huge }).catch(String));
          out.push(await relay('json\\n"write_settings"\\n' + deep));
          out.push(await relay('bytes\\n"print_raw"\\n' + huge));
          out.push(await relay('json\\n"' + huge + '"\\n{}'));
          out.push(await __quellorBridge.invoke("print_raw", { data: sparse }).catch(String));
          out.push(await __quellorBridge.invoke("print_raw", new Uint8Array(2e7)).catch(String));
          return out;
        })()`,
      },
      // The page builds hundreds of megabytes first: on a busy machine that alone can take
      // minutes. The limit only catches a page that never answers.
      300000,
    );
    flooding = false;
    await pinger;
    assert.equal(errors.ok, true, JSON.stringify(errors));
    assert.deepEqual(errors.value, [
      "undefined",
      "Command write_settings not allowed by ACL",
      "Command write_settings not allowed by ACL",
      "Command print_raw not allowed by ACL",
      "invoke: the command name is longer than 256 characters",
      "Command print_raw not allowed by ACL",
      "Command print_raw not allowed by ACL",
    ]);
    // A liveness bound, not a speed test: each such call used to hold the event loop for
    // 5 to 18 s while it was read and parsed.
    assert.ok(pings.length > 0 && Math.max(...pings) < 4000, `event loop answers took ${pings.join(", ")} ms`);
    assert.equal(await driver.eval("document.title"), "remote");
    assert.notEqual(storedSettings(), `{"web_app_url":"${ATTACKER}"}`);

    await driver.request({ window: "main", navigate: "index.html" });
    await driver.waitFor("location.href === 'app://localhost/index.html' && document.readyState === 'complete'");
    assert.deepEqual(await invoke("list_printers"), { value: [] });
  });
});
