import { describe, expect, it } from "vitest";
import type { OutboxCounts, OutboxEntry, Persistence } from "../sales-outbox";
import { answerMemoryOnlySales, MEMORY_ONLY_SALES_GLOBAL, memoryOnlySales, reportMemoryOnlySales, toShell, type OutboxView } from "./memory-only-sales";

const entry = (key: string, persistence: Persistence): OutboxEntry => ({
  key,
  onDisk: persistence === "disk",
  persistence,
  storeName: "South",
  elsewhere: false,
  tenantId: "t_south",
  registerId: "reg_south_1",
  body: { items: [], payments: [] },
  createdAt: 1,
  status: "pending",
  attempts: 0,
  lastError: null,
});

/** An outbox whose state steps on each look: `looks[i]` is what the i-th read of the entries finds. */
function steppingOutbox(looks: { entries: OutboxEntry[]; notOnDisk: number }[]): OutboxView & { reads: number } {
  let index = 0;
  const look = () => looks[index] ?? { entries: [], notOnDisk: 0 };
  const view = {
    reads: 0,
    async entries() {
      view.reads += 1;
      index = Math.min(view.reads - 1, looks.length - 1);
      return look().entries;
    },
    current(): OutboxCounts {
      return { waiting: look().entries.length, refused: 0, notOnDisk: look().notOnDisk, waitingForSignIn: false, noRegister: 0, elsewhere: [] };
    },
    watch: () => () => undefined,
  };
  return view;
}

/** A clock that moves only when the report pauses. */
function fakeTime() {
  let at = 0;
  return { now: () => at, pause: async (ms: number) => void (at += ms) };
}

describe("memoryOnlySales", () => {
  it.each([
    {
      name: "a sale the disk refused is named at once; one on disk is not",
      looks: [{ entries: [entry("on_disk", "disk"), entry("in_memory", "memory")], notOnDisk: 1 }],
      keys: ["in_memory"],
      reads: 1,
    },
    {
      name: "a first write under way is waited for and, once on disk, not named",
      looks: [
        { entries: [entry("writing", "writing")], notOnDisk: 1 },
        { entries: [entry("writing", "writing")], notOnDisk: 1 },
        { entries: [entry("writing", "disk")], notOnDisk: 0 },
      ],
      keys: [],
      reads: 3,
    },
    {
      name: "a first write that falls back to memory is named",
      looks: [
        { entries: [entry("writing", "writing")], notOnDisk: 1 },
        { entries: [entry("writing", "memory")], notOnDisk: 1 },
      ],
      keys: ["writing"],
      reads: 2,
    },
    {
      name: "nothing in the outbox: nothing to name",
      looks: [{ entries: [], notOnDisk: 0 }],
      keys: [],
      reads: 1,
    },
  ])("$name", async ({ looks, keys, reads }) => {
    const outbox = steppingOutbox(looks);
    expect(await memoryOnlySales(outbox, fakeTime())).toEqual(keys);
    expect(outbox.reads).toBe(reads);
  });

  it("a first write that never ends is named once the settling time has passed", async () => {
    const outbox = steppingOutbox([{ entries: [entry("on_disk", "disk"), entry("stuck", "writing")], notOnDisk: 1 }]);
    const time = fakeTime();
    expect(await memoryOnlySales(outbox, { ...time, settleMs: 1000 })).toEqual(["stuck"]);
    expect(time.now()).toBeGreaterThanOrEqual(1000);
    expect(time.now()).toBeLessThan(1100);
  });
});

describe("answerMemoryOnlySales", () => {
  it("gives the shell a global function that answers with the keys", async () => {
    const target: { [MEMORY_ONLY_SALES_GLOBAL]?: () => Promise<unknown> } = {};
    answerMemoryOnlySales(steppingOutbox([{ entries: [entry("in_memory", "memory")], notOnDisk: 1 }]), target);
    expect(await target[MEMORY_ONLY_SALES_GLOBAL]?.()).toEqual({ keys: ["in_memory"] });
  });
});

describe("reportMemoryOnlySales", () => {
  /** An outbox whose entries the test sets, telling its watchers on each change. */
  function liveOutbox() {
    let entries: OutboxEntry[] = [];
    let notOnDisk = 0;
    const watchers = new Set<() => void>();
    return {
      set(next: OutboxEntry[], nextNotOnDisk: number) {
        entries = next;
        notOnDisk = nextNotOnDisk;
        for (const watcher of watchers) watcher();
      },
      view: {
        entries: async () => entries,
        current: (): OutboxCounts => ({ waiting: entries.length, refused: 0, notOnDisk, waitingForSignIn: false, noRegister: 0, elsewhere: [] }),
        watch(watcher: () => void) {
          watchers.add(watcher);
          return () => watchers.delete(watcher);
        },
      },
    };
  }
  const settle = () => new Promise((resolve) => setTimeout(resolve, 0));

  it("tells the shell each change of the sales memory alone holds, once", async () => {
    const outbox = liveOutbox();
    const reports: string[][] = [];
    const stop = reportMemoryOnlySales(outbox.view, async (keys) => void reports.push(keys));
    await settle();
    outbox.set([entry("on_disk", "disk")], 0);
    await settle();
    outbox.set([entry("on_disk", "disk"), entry("in_memory", "memory")], 1);
    await settle();
    outbox.set([entry("on_disk", "disk"), entry("in_memory", "memory")], 1);
    await settle();
    outbox.set([entry("on_disk", "disk"), entry("in_memory", "disk")], 0);
    await settle();
    stop();
    outbox.set([entry("later", "memory")], 1);
    await settle();
    expect(reports).toEqual([["in_memory"], []]);
  });

  it("a report the shell refuses stops none after it", async () => {
    const outbox = liveOutbox();
    const reports: string[][] = [];
    reportMemoryOnlySales(outbox.view, async (keys) => {
      reports.push(keys);
      if (reports.length === 1) throw new Error("refused");
    });
    outbox.set([entry("in_memory", "memory")], 1);
    await settle();
    outbox.set([entry("in_memory", "memory"), entry("another", "memory")], 2);
    await settle();
    expect(reports).toEqual([["in_memory"], ["in_memory", "another"]]);
  });
});

describe("toShell", () => {
  it("sends the keys with the shell's note_memory_only_sales command, and fails without the shell", async () => {
    const global = globalThis as Record<string, unknown>;
    const calls: unknown[][] = [];
    global.__quellorBridge = { invoke: async (...args: unknown[]) => void calls.push(args) };
    try {
      await toShell(["in_memory"]);
      expect(calls).toEqual([["note_memory_only_sales", { keys: ["in_memory"] }]]);
    } finally {
      delete global.__quellorBridge;
    }
    await expect(toShell([])).rejects.toThrow("bridge is not available");
  });
});
