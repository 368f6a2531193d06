// The settings and session files and the page's log lines under hostile input, in
// the real workstation: special files in place of the files, storage that stops,
// a standard error that nobody reads, forged log lines, left-over temporary files
// and the engine's cache directory.

import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import { existsSync, lstatSync, mkdirSync, readdirSync, readFileSync, rmSync, statSync, symlinkSync, writeFileSync } from "node:fs";
import path from "node:path";
import { after, before, test } from "node:test";
import { DATA_DIR, Driver, freshHome, sleep, startDisplay, until } from "./harness.mjs";

const UNCONFIGURED = "لم يُضبط عنوان الخادم. أضِفه في ملف الإعداد ثم أعيد التشغيل.";
const isRoot = process.getuid?.() === 0;

let display;
before(async () => {
  display = await startDisplay();
});
after(async () => {
  await display?.stop();
});

const dataDir = (home) => path.join(home, DATA_DIR);

/** Runs `body` with a driver on a fresh home; `prepare(home)` runs before the start
 * and may return a clean-up step that runs before the home is removed. */
async function withDriver(body, { prepare } = {}) {
  const { home, remove } = freshHome();
  let cleanUp;
  try {
    cleanUp = await prepare?.(home);
    const driver = await Driver.start({ display: display.display, home });
    try {
      await body(driver, home);
    } finally {
      await driver.stop();
    }
  } finally {
    try {
      if (typeof cleanUp === "function") cleanUp();
    } finally {
      remove();
    }
  }
}

/** Counts the page's animation frames from now on; `read()` gives the count and the longest gap. */
async function countFrames(driver) {
  await driver.eval(`(() => {
    window.__frames = [];
    const tick = (at) => { __frames.push(at); requestAnimationFrame(tick); };
    requestAnimationFrame(tick);
    return true;
  })()`);
  return {
    since: (start) =>
      driver.eval(`(() => {
        const seen = __frames.filter((at) => at >= ${start});
        let gap = 0;
        for (let i = 1; i < seen.length; i += 1) gap = Math.max(gap, seen[i] - seen[i - 1]);
        return { frames: seen.length, longestGapMs: Math.round(gap) };
      })()`),
  };
}

test("a named pipe or a link to /dev/zero in place of the files counts as no file: the address form shows", async () => {
  const plants = [
    ["a named pipe", (file) => execFileSync("mkfifo", ["-m", "600", file])],
    ["a link to /dev/zero", (file) => symlinkSync("/dev/zero", file)],
  ];
  for (const [what, plant] of plants) {
    await withDriver(
      async (driver, home) => {
        await driver.waitFor("document.querySelector('main.boot.boot--blocked h1')");
        assert.equal(await driver.eval("document.querySelector('main.boot h1').textContent"), UNCONFIGURED, what);
        assert.deepEqual(await driver.invoke("read_settings"), { value: null }, what);
        assert.deepEqual(await driver.invoke("read_auth_session"), { value: null }, what);
        // Saving replaces the special file with a regular one.
        assert.deepEqual(await driver.invoke("write_settings", { webAppUrl: "https://pos.example.com/" }), {
          value: "https://pos.example.com",
        });
        assert.ok(lstatSync(path.join(dataDir(home), "quellor-desktop.json")).isFile(), what);
        assert.deepEqual(await driver.invoke("read_settings"), { value: "https://pos.example.com" });
      },
      {
        prepare: (home) => {
          mkdirSync(dataDir(home), { recursive: true, mode: 0o700 });
          plant(path.join(dataDir(home), "quellor-desktop.json"));
          plant(path.join(dataDir(home), "quellor-session.json"));
        },
      },
    );
  }
});

test("an address longer than any real one is refused as Invalid and nothing is stored", async () => {
  await withDriver(async (driver, home) => {
    const long = `https://pos.example.com/${"a".repeat(64 * 1024)}`;
    assert.deepEqual(await driver.invoke("write_settings", { webAppUrl: long }), { error: "Invalid" });
    assert.equal(existsSync(path.join(dataDir(home), "quellor-desktop.json")), false);
  });
});

/** A small file system of its own at `dir`, kept in the file `image`, so that the test can stop its storage. */
function ownFileSystem(dir, image) {
  execFileSync("truncate", ["-s", "32M", image]);
  execFileSync("mkfs.ext4", ["-q", "-F", image], { stdio: "ignore" });
  mkdirSync(dir, { recursive: true, mode: 0o700 });
  execFileSync("mount", ["-o", "loop", image, dir], { stdio: "ignore" });
  let frozen = false;
  return {
    freeze() {
      execFileSync("fsfreeze", ["--freeze", dir]);
      frozen = true;
    },
    thaw() {
      if (frozen) execFileSync("fsfreeze", ["--unfreeze", dir]);
      frozen = false;
    },
    remove() {
      this.thaw();
      execFileSync("umount", [dir]);
      rmSync(image, { force: true });
    },
  };
}

function canMountLoop() {
  if (!isRoot) return "needs root to mount a file system whose storage it can stop";
  try {
    execFileSync("losetup", ["--find"], { stdio: "ignore" });
    return false;
  } catch {
    return "no loop device to mount a file system on";
  }
}

test("the page's frames keep coming during 200 writes, and a read after them sees the last", async () => {
  await withDriver(async (driver) => {
    const frames = await countFrames(driver);
    const start = await driver.eval("performance.now()");
    const outcome = await driver.eval(`(async () => {
      const invoke = window.__quellorBridge.invoke;
      const answered = [];
      const writes = [];
      for (let i = 0; i < 200; i += 1) {
        const sessionJson = JSON.stringify({ n: i, pad: "x".repeat(2048) });
        writes.push(invoke("write_auth_session", { sessionJson }).then(() => answered.push(i)));
      }
      const read = invoke("read_auth_session");
      await Promise.all(writes);
      return { answered, last: JSON.parse(await read).n, ms: performance.now() - ${start} };
    })()`);
    const seen = await frames.since(start);
    console.log(
      `# 200 writes in ${Math.round(outcome.ms)} ms: ${seen.frames} frames, longest gap ${seen.longestGapMs} ms`,
    );
    assert.deepEqual(outcome.answered, [...Array(200).keys()], "answers came out of order");
    assert.equal(outcome.last, 199, "the read did not see the last write");
    // How many frames fit into the writes depends on the machine's load, so the figure is
    // printed; the window must go on rendering. That file work never holds the window is proved
    // on stopped storage below.
    await until(async () => (await frames.since(start)).frames >= 1, { what: "a frame after the writes" });
  });
});

test("storage that stops does not stop the window: frames and other commands go on until it comes back", { skip: canMountLoop() }, async () => {
  let storage;
  await withDriver(
    async (driver) => {
      try {
        await driver.eval("window.__quellorBridge.invoke('write_auth_session', { sessionJson: 'before' })");
        const frames = await countFrames(driver);
        storage.freeze();
        const start = await driver.eval("performance.now()");
        await driver.eval(`(() => {
          const invoke = window.__quellorBridge.invoke;
          window.__answered = [];
          const writes = [];
          for (let i = 0; i < 200; i += 1) {
            writes.push(invoke("write_auth_session", { sessionJson: String(i) }).then(() => __answered.push(i)));
          }
          const read = invoke("read_auth_session");
          window.__done = Promise.all(writes).then(() => read);
          return true;
        })()`);
        await sleep(1000); // fixed wait: on working storage every write would be answered by now
        // While the storage is stopped the page renders, and commands without file work
        // answer. A loaded machine may render slowly, so the frames are waited for rather
        // than counted over a fixed time; the storage stays stopped however long that takes.
        const stopped = await until(
          async () => {
            const seen = await frames.since(start);
            return seen.frames >= 5 && seen;
          },
          { what: "five frames while the storage is stopped" },
        );
        assert.deepEqual(await driver.invoke("list_printers"), { value: [] });
        const answeredWhileStopped = await driver.eval("__answered.length");
        const stoppedMs = Math.round((await driver.eval("performance.now()")) - start);
        console.log(`# storage stopped for ${stoppedMs} ms: ${stopped.frames} frames, longest gap ${stopped.longestGapMs} ms, ${answeredWhileStopped} writes answered`);
        assert.ok(answeredWhileStopped < 200, "every write finished on stopped storage");

        storage.thaw();
        assert.equal(await driver.eval("__done"), "199");
        assert.deepEqual(await driver.eval("__answered"), [...Array(200).keys()]);
      } finally {
        storage.thaw();
      }
    },
    {
      prepare: (home) => {
        storage = ownFileSystem(dataDir(home), path.join(home, "disk.img"));
        return () => storage.remove();
      },
    },
  );
});

test("storage that stops cannot pile up file work: past the queue's bound a write is refused at once, the rest is written when it comes back", { skip: canMountLoop() }, async () => {
  let storage;
  await withDriver(
    async (driver) => {
      try {
        await driver.eval("window.__quellorBridge.invoke('write_auth_session', { sessionJson: 'before' })");
        storage.freeze();
        // Twenty sessions of 900 KiB: about 8 MiB of them fit in the file worker's queue.
        await driver.eval(`(() => {
          const invoke = window.__quellorBridge.invoke;
          window.__outcomes = [];
          const writes = Array.from({ length: 20 }, (_, i) =>
            invoke("write_auth_session", { sessionJson: i + ":" + "s".repeat(900 * 1024) }).then(
              () => (__outcomes[i] = "written"),
              (error) => (__outcomes[i] = String(error)),
            ));
          window.__done = Promise.all(writes).then(() => invoke("read_auth_session")).then((text) => text.slice(0, text.indexOf(":")));
          return true;
        })()`);
        const refused = "too much file work is waiting; try again";
        const early = await until(
          async () => {
            const outcomes = await driver.eval("__outcomes");
            return outcomes.filter((o) => o === refused).length > 0 ? outcomes : null;
          },
          { what: "refusals while the storage is stopped" },
        );
        assert.ok(!early.includes("written"), `a write finished on stopped storage: ${JSON.stringify(early)}`);
        assert.deepEqual(await driver.invoke("app_info").then((r) => r.value.productName), "Quellor");

        storage.thaw();
        const last = await driver.eval("__done");
        const outcomes = await driver.eval("__outcomes");
        const written = outcomes.flatMap((o, i) => (o === "written" ? [i] : []));
        console.log(`# 20 writes of 900 KiB on stopped storage: ${written.length} queued and written, ${20 - written.length} refused at once`);
        assert.ok(written.length >= 5 && written.length < 20, JSON.stringify(outcomes));
        // The queue keeps call order: the first calls were taken, the later ones refused.
        assert.deepEqual(written, [...Array(written.length).keys()]);
        assert.ok(outcomes.slice(written.length).every((o) => o === refused), JSON.stringify(outcomes));
        assert.equal(last, String(written.length - 1), "the read after the writes did not see the last one written");
      } finally {
        storage.thaw();
      }
    },
    {
      prepare: (home) => {
        storage = ownFileSystem(dataDir(home), path.join(home, "disk.img"));
        return () => storage.remove();
      },
    },
  );
});

test("a standard error that nobody reads stalls nothing: the window, a download and the session go on; lines arrive whole, with a count of those dropped", async () => {
  await withDriver(async (driver, home) => {
    const frames = await countFrames(driver);
    driver.child.stderr.pause();
    const before = driver.stderr.length;
    // Far more than the pipe and the log's queue hold together: some lines must be dropped.
    const records = 400;
    await driver.eval(`(() => {
      const invoke = window.__quellorBridge.invoke;
      const record = (i) => ({ level: "warn", message: "line " + i + " " + "y".repeat(20000), fields: { i }, sink: "ui" });
      window.__logged = Promise.all(Array.from({ length: ${records} }, (_, i) => invoke("log_write", { record: record(i) })));
      // Sent after the records, answered without waiting for them.
      window.__written = invoke("write_auth_session", { sessionJson: "after the lines" })
        .then(() => invoke("read_auth_session"));
      return true;
    })()`);
    try {
      assert.equal(await until(() => driver.eval("__written"), { what: "the session write and read" }), "after the lines");
      await driver.eval("__logged.then(() => true)");
      // From here the page's own work is done: what follows shows whether the window still runs.
      const start = await driver.eval("performance.now()");
      // A download logs its line on the window's own thread, which must not wait for the pipe.
      await driver.eval(`(() => {
        const link = document.createElement("a");
        link.href = URL.createObjectURL(new Blob(["while stalled"], { type: "text/plain" }));
        link.download = "stalled.txt";
        document.body.append(link);
        link.click();
        link.remove();
        return true;
      })()`);
      const saved = path.join(home, "Downloads", "stalled.txt");
      await until(() => existsSync(saved) && readFileSync(saved, "utf8") === "while stalled", { what: "the download saved while standard error is stalled" });
      assert.equal((await driver.invoke("app_info")).value.productName, "Quellor");
      // A frozen window renders nothing more until the pipe drains; a loaded machine only slowly.
      const stalled = await until(async () => {
        const seen = await frames.since(start);
        return seen.frames >= 5 ? seen : null;
      }, { what: "the window to keep rendering while standard error is stalled" });
      console.log(`# standard error stalled: ${stalled.frames} frames, longest gap ${stalled.longestGapMs} ms`);
      assert.equal(driver.stderr.length, before, "standard error was read while paused");
    } finally {
      driver.child.stderr.resume();
    }
    assert.deepEqual(await driver.invoke("log_write", { record: { level: "info", message: "reader back", fields: {}, sink: "ui" } }), { value: null });
    await until(() => driver.stderr.slice(before).includes("reader back"), { what: "the line logged after the reader came back" });
    const lines = driver.stderr.slice(before).split("\n");
    const pageLines = lines.filter((line) => line.includes("quellor_desktop_lib::commands line "));
    let dropped = 0;
    for (const line of lines) {
      const notice = /^\[WARN\] quellor_desktop_lib (\d+) log lines? (?:was|were) dropped: standard error was not being read$/.exec(line);
      if (notice) dropped += Number(notice[1]);
    }
    console.log(`# ${pageLines.length} page lines arrived, ${dropped} lines reported dropped`);
    assert.ok(dropped > 0, "nothing was reported dropped");
    assert.ok(pageLines.length + dropped >= records, `${pageLines.length} arrived and ${dropped} dropped of ${records}`);
    // Each line that arrived is whole, cut at its bound with its mark, and in order.
    let last = -1;
    for (const line of pageLines) {
      const match = /^\[WARN\] quellor_desktop_lib::commands line (\d+) (y+)\u2026\[cut: (\d+) more bytes\]$/.exec(line);
      assert.ok(match, `not a whole line: ${line.slice(0, 80)}...${line.slice(-40)}`);
      assert.ok(Number(match[1]) > last, `out of order: ${match[1]} after ${last}`);
      last = Number(match[1]);
    }
    // A count is written just before the line that got through after the drops.
    lines.forEach((line, i) => {
      if (/^\[WARN\] quellor_desktop_lib \d+ log lines? (?:was|were) dropped/.test(line)) {
        assert.match(lines[i + 1], /^\[(?:INFO|WARN|ERROR)\] (?!quellor_desktop_lib \d+ log line)/);
      }
    });
  });
});

test("a forged line break in a page's record arrives as one escaped line", async () => {
  await withDriver(async (driver) => {
    const before = driver.stderr.length;
    const record = {
      level: "info",
      message: "paid\n[ERROR] quellor_desktop_lib forged\r\u001b[2J",
      fields: { note: "a\u009bb" },
      requestId: "r-1\n[WARN] x",
      sink: "ui",
    };
    assert.deepEqual(await driver.invoke("log_write", { record }), { value: null });
    assert.deepEqual(
      await driver.invoke("log_write", {
        record: { level: "info", message: "GET https://u:pw@h.example/x?access_token=abc&page=2", fields: {}, sink: "ui" },
      }),
      { value: null },
    );
    await until(() => driver.stderr.slice(before).includes("access_token"), { what: "the second record's line" });
    const written = driver.stderr.slice(before);
    const lines = written.split("\n").filter((line) => line.includes("quellor_desktop_lib::commands"));
    assert.deepEqual(lines, [
      String.raw`[INFO] quellor_desktop_lib::commands paid\n[ERROR] quellor_desktop_lib forged\r\u001b[2J request_id=r-1\n[WARN] x {"note":"a\u009bb"}`,
      "[INFO] quellor_desktop_lib::commands GET https://u:[redacted]@h.example/x?access_token=[redacted]&page=2 {}",
    ]);
    assert.doesNotMatch(written, /^\[ERROR\] quellor_desktop_lib forged/m);
    assert.doesNotMatch(written, /[\r\u001b\u009b]/);
  });
});

test("temporary files left by a killed write are removed at start-up and when the session is cleared", async () => {
  const leftover = ".quellor-session.json.Ab12Cd";
  await withDriver(
    async (driver, home) => {
      const dir = dataDir(home);
      // The start-up clean-up runs on the file worker before any call of the page.
      assert.deepEqual(await driver.invoke("read_auth_session"), { value: null });
      assert.deepEqual(readdirSync(dir).filter((name) => name.startsWith(".quellor")), []);
      assert.equal(readFileSync(path.join(dir, "keep.txt"), "utf8"), "mine");

      assert.deepEqual(await driver.invoke("write_auth_session", { sessionJson: '{"token":"t"}' }), { value: null });
      writeFileSync(path.join(dir, ".quellor-session.json.Zz98Yx"), '{"token":"t"}');
      assert.deepEqual(await driver.invoke("clear_auth_session"), { value: null });
      assert.deepEqual(readdirSync(dir).filter((name) => name.startsWith(".quellor") || name.startsWith("quellor-session")), []);
    },
    {
      prepare: (home) => {
        mkdirSync(dataDir(home), { recursive: true, mode: 0o700 });
        writeFileSync(path.join(dataDir(home), leftover), '{"token":"left over"}', { mode: 0o600 });
        writeFileSync(path.join(dataDir(home), ".quellor-desktop.json.Qq11Ww"), "{}", { mode: 0o600 });
        writeFileSync(path.join(dataDir(home), "keep.txt"), "mine");
      },
    },
  );
});

test("the engine's disk cache lives in the cache directory, the page's storage in the data directory", async () => {
  await withDriver(async (driver, home) => {
    await driver.eval("(localStorage.setItem('k', 'v'), true)");
    const cache = path.join(home, ".cache/com.quellor.desktop");
    assert.ok(statSync(cache).isDirectory());
    assert.equal(statSync(cache).mode & 0o777, 0o700);
    assert.equal(existsSync(path.join(dataDir(home), "webview-cache")), false);
    assert.ok(statSync(path.join(dataDir(home), "webview")).isDirectory());
  });
});
