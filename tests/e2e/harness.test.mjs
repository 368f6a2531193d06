// The harness's own waiting: what `until` returns, retries and reports.

import assert from "node:assert/strict";
import { test } from "node:test";

import { until, untilEqual } from "./harness.mjs";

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
