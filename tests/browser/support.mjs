// Support for the browser end-to-end tests: builds the web application, serves the
// build the way the shell serves its built-in files, and drives Debian's Chromium.

import { spawn } from "node:child_process";
import { once } from "node:events";
import { mkdtempSync, readFileSync, rmSync, statSync } from "node:fs";
import http from "node:http";
import { createRequire } from "node:module";
import { tmpdir } from "node:os";
import path from "node:path";
import { fileURLToPath } from "node:url";

const here = path.dirname(fileURLToPath(import.meta.url));
export const ROOT = path.resolve(here, "../..");
export const DESKTOP = path.join(ROOT, "desktop");
export const CHROMIUM = process.env.QUELLOR_CHROMIUM ?? "/usr/bin/chromium";

// playwright-core is one of the web application's locked development packages.
const { chromium } = createRequire(path.join(DESKTOP, "package.json"))("playwright-core");

/** Builds the web application into a temporary folder; gives the folder. */
export async function buildWebApp() {
  const outDir = mkdtempSync(path.join(tmpdir(), "quellor-web-"));
  const child = spawn(process.execPath, [path.join(DESKTOP, "node_modules/vite/bin/vite.js"), "build", "--outDir", outDir, "--emptyOutDir", "--logLevel", "warn"], {
    cwd: DESKTOP,
    stdio: ["ignore", "pipe", "pipe"],
  });
  let output = "";
  child.stdout.on("data", (d) => (output += d));
  child.stderr.on("data", (d) => (output += d));
  const [code] = await once(child, "exit");
  if (code !== 0) throw new Error(`vite build failed (${code}):\n${output}`);
  return { dir: outDir, remove: () => rmSync(outDir, { recursive: true, force: true }) };
}

const TYPES = {
  ".html": "text/html; charset=utf-8",
  ".js": "text/javascript; charset=utf-8",
  ".css": "text/css; charset=utf-8",
  ".map": "application/json; charset=utf-8",
};

// The shell's policy for built-in pages; the build has no inline script, so 'self'
// stands in for the hashes that the shell adds to script-src.
const POLICY = JSON.parse(readFileSync(path.join(ROOT, "shell/config/quellor.conf.json"), "utf8")).security.csp;

function isFile(file) {
  try {
    return statSync(file).isFile();
  } catch {
    return false;
  }
}

/**
 * Serves a build folder on 127.0.0.1 as the shell serves its built-in files: the path
 * as asked, then with ".html", then with "/index.html", else index.html; HTML answers
 * carry the content-security policy.
 */
export async function serveBuild(dir) {
  const server = http.createServer((req, res) => {
    const pathname = decodeURIComponent(new URL(req.url, "http://x").pathname);
    const base = path.join(dir, path.normalize(pathname).replace(/^(\.\.[/\\])+/, ""));
    const file = [base, `${base}.html`, path.join(base, "index.html")].find(isFile) ?? path.join(dir, "index.html");
    const type = TYPES[path.extname(file)] ?? "application/octet-stream";
    const headers = { "Content-Type": type, "Cache-Control": "no-store" };
    if (type.startsWith("text/html")) headers["Content-Security-Policy"] = POLICY;
    res.writeHead(200, headers);
    res.end(readFileSync(file));
  });
  await new Promise((resolve) => server.listen(0, "127.0.0.1", resolve));
  const { port } = server.address();
  return {
    url: `http://127.0.0.1:${port}`,
    close: () =>
      new Promise((resolve) => {
        server.close(() => resolve());
        server.closeAllConnections();
      }),
  };
}

/**
 * Debian's Chromium, headless. Playwright gives the browser a new, empty profile
 * folder of its own (its --user-data-dir) and removes it on close.
 */
export function launchChromium() {
  return chromium.launch({
    executablePath: CHROMIUM,
    headless: true,
    args: [
      "--headless",
      "--no-sandbox",
      "--disable-gpu",
      "--disable-quic",
      "--no-first-run",
      "--disable-background-networking",
      "--disable-component-update",
      "--disable-sync",
    ],
  });
}

/** The built application, served as the shell serves it, and Chromium to open it in: what
 * every file of these tests starts from. `close` ends all three. */
export async function startServedApp() {
  const build = await buildWebApp();
  let web;
  try {
    web = await serveBuild(build.dir);
    const browser = await launchChromium();
    return {
      url: web.url,
      browser,
      async close() {
        await browser.close();
        await web.close();
        build.remove();
      },
    };
  } catch (error) {
    await web?.close();
    build.remove();
    throw error;
  }
}

/** A fresh context with `options` and a page in it; the page's errors and console errors are
 * collected in `problems`. `shell` installs the stand-in for the shell's bridge first. */
export async function newPage(browser, options, { shell = false } = {}) {
  const context = await browser.newContext(options);
  if (shell) await context.addInitScript(shellBridgeScript);
  const page = await context.newPage();
  const problems = [];
  page.on("pageerror", (error) => problems.push(String(error)));
  page.on("console", (msg) => {
    if (msg.type() === "error") problems.push(msg.text());
  });
  return { context, page, problems };
}

/** Fills in and sends the sign-in form once it shows. */
export async function signIn(page, { subdomain = "", email, password }) {
  await page.waitForSelector("#email");
  await page.fill("#subdomain", subdomain);
  await page.fill("#email", email);
  await page.fill("#password", password);
  await page.click("button[type=submit]");
}

/**
 * A stand-in for the shell's bridge object, installed before the page's scripts run:
 * the address and session "files" live in the page origin's localStorage (so they
 * survive a reload, as the shell's files survive a restart) and every command is
 * noted in window.__shellCommands.
 */
export function shellBridgeScript() {
  const SETTINGS = "shell:quellor-desktop.json";
  const SESSION = "shell:quellor-session.json";
  const COMMANDS = "shell:commands";
  const noted = () => JSON.parse(localStorage.getItem(COMMANDS) ?? "[]");
  const note = (name, args) => localStorage.setItem(COMMANDS, JSON.stringify([...noted(), { name, args }]));
  window.__shellCommands = noted;
  window.__quellorBridge = {
    async invoke(name, args = {}) {
      note(name, args);
      switch (name) {
        case "read_settings": {
          const text = localStorage.getItem(SETTINGS);
          return text === null ? null : JSON.parse(text).web_app_url;
        }
        case "write_settings": {
          const typed = String(args.webAppUrl).trim();
          if (typed === "") throw "Missing";
          let url;
          try {
            url = new URL(typed);
          } catch {
            throw "Invalid";
          }
          if (!["http:", "https:"].includes(url.protocol) || url.username || url.password || url.href.includes("?")) throw "Invalid";
          if (url.protocol === "http:" && !["localhost", "127.0.0.1", "[::1]"].includes(url.hostname)) throw "Insecure";
          const stored = `${url.origin}${url.pathname.replace(/\/+$/, "")}`;
          localStorage.setItem(SETTINGS, JSON.stringify({ web_app_url: stored }));
          return stored;
        }
        case "read_auth_session":
          return localStorage.getItem(SESSION);
        case "write_auth_session":
          localStorage.setItem(SESSION, args.sessionJson);
          return null;
        case "clear_auth_session":
          localStorage.removeItem(SESSION);
          return null;
        case "list_printers":
          return [];
        case "check_update":
          return { available: false, version: null, date: null, body: null };
        case "app_info":
          return { productName: "Quellor", version: "0.2.0", os: "linux" };
        default:
          return null;
      }
    },
  };
}
