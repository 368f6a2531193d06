// The harness's own waiting: what `until` returns, retries and reports; and the picture a
// failing test leaves of its screen.

import assert from "node:assert/strict";
import { mkdtempSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import path from "node:path";
import { test } from "node:test";

import { runToEnd, until, untilEqual } from "./harness.mjs";

test("until resolves with the first truthy value, trying again after falsy values and errors", async () => {
  const answers = [0, new Error("not yet"), "", null, { rows: 2 }, "later"];
  let tries = 0;
  const value = await until(() => {
    const answer = answers[tries++];
    if (answer instanceof Error) throw answer;
    return answer;
  }, { what: "rows", intervalMs: 1 });
  assert.deepEqual(value, { rows: 2 });
  assert.equal(tries, 5);
});

test("until awaits an async check", async () => {
  let tries = 0;
  const value = await until(async () => (await Promise.resolve(++tries)) >= 3 && `after ${tries}`, { what: "three tries", intervalMs: 1 });
  assert.equal(value, "after 3");
});

test("until fails on time-out naming what it waited for and the last value or error", async () => {
  const cases = [
    { check: () => 0, seen: "last value: 0" },
    { check: async () => false, seen: "last value: false" },
    { check: () => undefined, seen: "last value: undefined" },
    {
      check: () => {
        throw new Error("no such element");
      },
      seen: "last error: no such element",
    },
  ];
  for (const { check, seen } of cases) {
    const started = Date.now();
    await assert.rejects(until(check, { what: "the receipt", timeoutMs: 60, intervalMs: 5 }), (error) => {
      assert.match(error.message, /timed out after 60 ms waiting for the receipt/);
      assert.ok(error.message.endsWith(seen), error.message);
      return true;
    });
    assert.ok(Date.now() - started >= 60);
  }
});

test("until gives up at once when bail names a reason, without another try", async () => {
  let tries = 0;
  await assert.rejects(
    until(() => (tries += 1) > 100, { what: "the window", timeoutMs: 60000, intervalMs: 1, bail: () => (tries >= 2 ? "the driver has ended" : null) }),
    /gave up waiting for the window: the driver has ended/,
  );
  assert.equal(tries, 2);
});

test("untilEqual waits for a deep-equal value and on time-out shows the last one read beside the one expected", async () => {
  const reads = [["payment"], ["payment", "shift"], ["shift"]];
  let at = 0;
  assert.deepEqual(await untilEqual(() => reads[Math.min(at++, 2)], ["shift"], { what: "dialogs" }), ["shift"]);
  assert.equal(at, 3);
  await assert.rejects(untilEqual(async () => ({ rows: 1 }), { rows: 2 }, { what: "the rows", timeoutMs: 30 }), (error) => {
    assert.match(error.message, /waiting for the rows/);
    assert.match(error.message, /read: +\{"rows":1\}\n +expected: \{"rows":2\}$/);
    return true;
  });
});

test("a test that fails leaves a picture of its workstation's screen as it was before its own finally stopped it", async () => {
  const dir = mkdtempSync(path.join(tmpdir(), "quellor-harness-picture-"));
  const file = path.join(dir, "picture.test.mjs");
  // One test passes and one fails, each stopping its own workstation in its finally; the failing
  // one covers its window with one colour first.
  writeFileSync(
    file,
    `import assert from "node:assert/strict";
import { after, test } from "node:test";
import { Driver, freshHome, startDisplay } from ${JSON.stringify(new URL("./harness.mjs", import.meta.url).href)};
const display = await startDisplay();
const home = freshHome();
after(async () => { home.remove(); await display.stop(); });
const painted = "new Promise((resolve) => requestAnimationFrame(() => requestAnimationFrame(() => resolve(true))))";
test("passes", async () => {
  const driver = await Driver.start({ display: display.display, home: home.home });
  try { await driver.eval(painted); } finally { await driver.stop(); }
});
test("fails", async () => {
  const driver = await Driver.start({ display: display.display, home: home.home });
  try {
    await driver.eval(\`(document.body.insertAdjacentHTML("beforeend", '<div style="position:fixed;inset:0;z-index:2147483647;background:rgb(255,0,255)"></div>'), true)\`);
    await driver.eval(painted);
    assert.fail("on purpose");
  } finally {
    await driver.stop();
  }
});
`,
  );
  let pictures = [];
  try {
    // A runner of its own, not a child reporting to this one.
    const env = { ...process.env };
    delete env.NODE_TEST_CONTEXT;
    const { code, stdout } = await runToEnd(process.execPath, { env, args: ["--test", "--test-reporter=tap", file], cwd: dir, timeoutMs: 300000 });
    assert.equal(code, 1, stdout);
    assert.match(stdout, /^ok 1 - passes$/m);
    assert.match(stdout, /^not ok 2 - fails$/m);
    pictures = [...stdout.matchAll(/^# screen (:\d+) when the test stopped its workstation: (\S+\.png)$/gm)].map((m) => [m[1], m[2]]);
    assert.equal(pictures.length, 1, stdout);
    assert.ok(stdout.indexOf(pictures[0][1]) > stdout.indexOf("not ok 2 - fails"), "the picture is in the failing test's report");
    // The middle of the screen lies inside the window: the colour the failing test put there.
    const [, png] = pictures[0];
    const text = await runToEnd("convert", { args: [`${png}[1x1+800+500]`, "-depth", "8", "txt:-"] });
    assert.match(text.stdout, /\(255,0,255\)/, text.stdout + text.stderr);
  } finally {
    rmSync(dir, { recursive: true, force: true });
    for (const [, png] of pictures) rmSync(path.dirname(png), { recursive: true, force: true });
  }
});
