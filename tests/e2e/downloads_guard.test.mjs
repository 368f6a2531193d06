// Which downloads the real workstation keeps, and what it says on screen about each: only
// the built-in page may save a file, a file over 64 MiB is stopped with nothing left behind,
// and every outcome (saved, failed, refused, too large) shows a native notice in Arabic in
// the window, naming the file and its folder.

import assert from "node:assert/strict";
import { existsSync, readdirSync, writeFileSync } from "node:fs";
import http from "node:http";
import path from "node:path";
import { after, before, test } from "node:test";
import { Driver, freshHome, startDisplay, until } from "./harness.mjs";

const FSI = "\u2068";
const PDI = "\u2069";

let display;
let remote;
let remoteOrigin;
let bigRequests = 0;
const homes = [];

before(async () => {
  display = await startDisplay();
  // A remote site: a page, and a file it hands out as an attachment.
  remote = http.createServer((req, res) => {
    if (req.url === "/big.bin") {
      bigRequests += 1;
      res.writeHead(200, { "Content-Type": "application/octet-stream", "Content-Disposition": 'attachment; filename="big.bin"' });
      res.end(Buffer.alloc(300 * 1024, 7));
      return;
    }
    res.writeHead(200, { "Content-Type": "text/html; charset=utf-8" });
    res.end("<!doctype html><title>remote</title><p>remote page</p>");
  });
  await new Promise((resolve) => remote.listen(0, "127.0.0.1", resolve));
  remoteOrigin = `http://127.0.0.1:${remote.address().port}`;
});

after(async () => {
  await new Promise((resolve) => remote?.close(resolve));
  await display?.stop();
  for (const home of homes) home.remove();
});

async function startOnBuiltInPage() {
  const home = freshHome();
  homes.push(home);
  const driver = await Driver.start({ display: display.display, home: home.home });
  return { driver, home: home.home, folder: path.join(home.home, "Downloads") };
}

/** Clicks a download link for a blob of `bytes` bytes named `name`, made by the page. */
const downloadBlob = (driver, name, bytes) =>
  driver.eval(`(() => {
    const link = document.createElement("a");
    link.href = URL.createObjectURL(new Blob([new Uint8Array(${bytes}).fill(65)], { type: "application/octet-stream" }));
    link.download = ${JSON.stringify(name)};
    document.body.append(link);
    link.click();
    link.remove();
    return true;
  })()`);

// A page that builds 64 MiB and an engine that copies it can take long on a loaded machine;
// the notice then stays for seconds, far longer than one look takes.
const noticeIs = (driver, text) =>
  until(async () => (await driver.notice()) === text, { what: `the notice ${JSON.stringify(text)}`, timeoutMs: 90000 }).catch((error) => {
    throw new Error(`${error.message}\nthe workstation's log:\n${driver.stderr.slice(-3000)}`);
  });
/** Waits for a log line: the notice is shown on the window's own thread, while log lines
 * go out through the logger's writer thread, so a line may arrive a moment after it. */
const logged = (driver, pattern) => until(() => pattern.test(driver.stderr), { what: `a log line matching ${pattern}` });
const files = (folder) => (existsSync(folder) ? readdirSync(folder) : []);

test("a download from any other origin is refused with a log line and a notice; nothing is written", async () => {
  const { driver, folder } = await startOnBuiltInPage();
  const refused = `رُفض تنزيل ملف من ${FSI}${remoteOrigin}${PDI}: لا يحفظ النظام إلا ملفات صفحاته`;
  const logLine = `[WARN] fw::download refused a download from ${remoteOrigin}: only the built-in page may save files`;
  try {
    // 1. The built-in page sent to a file on a remote site.
    await driver.eval(`(location.href = ${JSON.stringify(`${remoteOrigin}/big.bin`)}, true)`);
    await noticeIs(driver, refused);
    await until(() => driver.stderr.includes(logLine), { what: "the refusal's log line" });
    assert.deepEqual(files(folder), []);
    assert.equal(await driver.eval("location.protocol"), "app:", "the page stays where it was");

    // 2. A remote page in the window saves a file it made, or one from its own site.
    await driver.request({ window: "main", navigate: `${remoteOrigin}/` });
    await driver.waitFor(`location.origin === ${JSON.stringify(remoteOrigin)} && document.readyState === "complete"`);
    const before = driver.stderr.split(logLine).length;
    await downloadBlob(driver, "from-remote.txt", 1000);
    await until(() => driver.stderr.split(logLine).length === before + 1, { what: "the refusal of the remote page's blob" });
    await driver.eval(`(location.href = "/big.bin", true)`);
    await until(() => driver.stderr.split(logLine).length === before + 2, { what: "the refusal of the remote site's file" });
    assert.equal(await driver.notice(), refused);
    assert.deepEqual(files(folder), []);
    assert.doesNotMatch(driver.stderr, /download saved to/);
  } finally {
    assert.equal(await driver.stop(), 0);
  }
});

test("a download over 64 MiB is stopped, leaves no file behind, and says so; one within the limit is saved", async () => {
  const { driver, folder } = await startOnBuiltInPage();
  try {
    await downloadBlob(driver, "big.bin", 64 * 1024 * 1024 + 1);
    await noticeIs(driver, `لم يُحفظ الملف ${FSI}big.bin${PDI}: حجمه أكبر من 64 ميغابايت`);
    await logged(driver, /^\[WARN\] fw::download stopped a download larger than 64 MiB/m);
    assert.deepEqual(files(folder), []);

    await downloadBlob(driver, "small.bin", 4096);
    await noticeIs(driver, `تم حفظ الملف ${FSI}small.bin${PDI} في ${FSI}${folder}${PDI}`);
    assert.deepEqual(files(folder), ["small.bin"]);
  } finally {
    assert.equal(await driver.stop(), 0);
  }
});

test("a download that cannot be saved says so in a notice, and the notice goes after a few seconds", async () => {
  const { driver, home, folder } = await startOnBuiltInPage();
  writeFileSync(folder, "a file where the download folder should be");
  try {
    await downloadBlob(driver, "report.csv", 100);
    await noticeIs(driver, `تعذّر حفظ الملف ${FSI}report.csv${PDI} في ${FSI}${folder}${PDI}`);
    await logged(driver, /^\[ERROR\] fw::download cannot save download into /m);
    await until(async () => (await driver.notice()) === null, { what: "the notice to go", timeoutMs: 30000 });
    assert.deepEqual(readdirSync(home).filter((name) => name.startsWith("report")), []);
  } finally {
    assert.equal(await driver.stop(), 0);
  }
});
