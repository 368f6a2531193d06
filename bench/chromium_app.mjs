// The same built web app in a Chromium app window, as a stock browser would show it: the
// build the workstation embeds (shell/dist) served over HTTP on 127.0.0.1, with a stand-in for
// the shell's bridge that answers the two start-up reads from the signed-in files (the server
// address and the session), so the page signs in to the same store server and asks it for the
// same products. The stand-in also reports when the expected element is in the page, which only
// tells the benchmark when to start waiting for the screen to settle; the time is the screen's.

import { spawn } from "node:child_process";
import { mkdtempSync, readFileSync, rmSync } from "node:fs";
import http from "node:http";
import os from "node:os";
import path from "node:path";
import { root } from "./launch.mjs";

export const CHROMIUM = process.env.QUELLOR_BENCH_CHROMIUM ?? "/usr/bin/chromium";
const DIST = path.join(root, "shell/dist");
const TYPES = { ".html": "text/html", ".js": "text/javascript", ".css": "text/css", ".map": "application/json", ".ttf": "font/ttf", ".woff2": "font/woff2" };

function bridgeScript(address, sessionText, selector) {
  const answers = { read_settings: address, read_auth_session: sessionText };
  return `window.__quellorBridge = { invoke: (name) => Promise.resolve(${JSON.stringify(answers)}[name] ?? null) };
(function poll() {
  if (document.querySelector(${JSON.stringify(selector)})) fetch("/__there", { method: "POST" });
  else requestAnimationFrame(poll);
})();
`;
}

/**
 * Serves the built app with the bridge stand-in; `signedInFiles` are the settings and session
 * files of one sign-in, `selector` the element the page reports.
 */
export async function serveBuiltApp(signedInFiles, selector) {
  const [settingsFile, sessionFile] = signedInFiles;
  const address = JSON.parse(readFileSync(settingsFile, "utf8")).web_app_url;
  const bridge = bridgeScript(address, readFileSync(sessionFile, "utf8"), selector);
  let there = () => {};
  const server = http.createServer((req, res) => {
    const url = new URL(req.url, "http://127.0.0.1");
    if (url.pathname === "/__there") {
      there();
      res.writeHead(204).end();
      return;
    }
    if (url.pathname === "/bench-bridge.js") {
      res.writeHead(200, { "Content-Type": "text/javascript" }).end(bridge);
      return;
    }
    let file = path.join(DIST, path.normalize(url.pathname));
    if (!file.startsWith(DIST) || url.pathname === "/" || !path.extname(file)) file = path.join(DIST, "index.html");
    try {
      let body = readFileSync(file);
      if (file.endsWith("index.html")) body = body.toString("utf8").replace("<script", '<script src="/bench-bridge.js"></script><script');
      res.writeHead(200, { "Content-Type": TYPES[path.extname(file)] ?? "application/octet-stream" }).end(body);
    } catch {
      res.writeHead(404).end();
    }
  });
  await new Promise((resolve) => server.listen(0, "127.0.0.1", resolve));
  return {
    url: `http://127.0.0.1:${server.address().port}/`,
    /** Resolves when the next page reports its element. */
    nextThere() {
      return new Promise((resolve) => {
        there = resolve;
      });
    },
    close: () => new Promise((resolve) => server.close(resolve)),
  };
}

/** Launches Chromium's app window on `url` with a fresh profile; `execAt` is process.hrtime.bigint() at exec. */
export function startChromiumApp(display, url, { width = 1280, height = 820 } = {}) {
  const profile = mkdtempSync(path.join(os.tmpdir(), "quellor-chromium-"));
  const execAt = process.hrtime.bigint();
  const child = spawn(
    CHROMIUM,
    [
      `--app=${url}`,
      `--user-data-dir=${profile}`,
      `--window-size=${width},${height}`,
      "--window-position=0,0",
      "--no-first-run",
      "--no-default-browser-check",
      "--password-store=basic",
      "--disable-background-networking",
      "--disable-component-update",
      // The benchmark runs as whatever user the machine gives it, root included.
      "--no-sandbox",
    ],
    { env: { ...process.env, DISPLAY: display, HOME: profile }, stdio: "ignore", detached: true },
  );
  return {
    execAt,
    async stop() {
      if (child.exitCode === null && child.signalCode === null) {
        const exited = new Promise((resolve) => child.once("exit", resolve));
        process.kill(-child.pid, "SIGTERM");
        const timer = setTimeout(() => process.kill(-child.pid, "SIGKILL"), 5000);
        await exited;
        clearTimeout(timer);
      }
      rmSync(profile, { recursive: true, force: true });
    },
  };
}
