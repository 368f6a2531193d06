// What the page tells the shell when a stop signal closes the workstation without asking
// anyone: the sales it holds in memory only, which end with the process. The shell calls
// `window.__quellorMemoryOnlySales()` and logs the keys.
import { BRIDGE_NAME } from "../../platform/bridge-name";
import type { NativeBridgeInternals } from "../../platform/port";
import type { OutboxCounts, OutboxEntry } from "../sales-outbox";

/** The outbox as this report reads it. */
export interface OutboxView {
  entries(): Promise<OutboxEntry[]>;
  current(): OutboxCounts;
  watch(watcher: () => void): () => void;
}

/** Hands the shell the keys of the sales held in memory only, whenever they change. */
export type MemoryOnlyReporter = (keys: string[]) => Promise<unknown>;

/** How long the page lets the sales being written reach the disk before it answers; the shell waits a little longer. */
export const SETTLE_MS = 3_000;
const LOOK_AGAIN_MS = 50;

export const MEMORY_ONLY_SALES_GLOBAL = "__quellorMemoryOnlySales";

export interface SettleOptions {
  settleMs?: number;
  now?: () => number;
  pause?: (ms: number) => Promise<void>;
}

const pauseFor = (ms: number) => new Promise<void>((resolve) => setTimeout(resolve, ms));

/**
 * The keys of the sales that live in memory only, once every first write under way has ended
 * or `settleMs` has passed. A sale whose first write is still under way is not on disk yet
 * but may be in a moment; one the disk refused stays in memory.
 */
export async function memoryOnlySales(outbox: OutboxView, { settleMs = SETTLE_MS, now = () => performance.now(), pause = pauseFor }: SettleOptions = {}): Promise<string[]> {
  const deadline = now() + settleMs;
  for (;;) {
    const entries = await outbox.entries();
    const notOnDisk = entries.filter((entry) => entry.persistence !== "disk").map((entry) => entry.key);
    const writing = entries.some((entry) => entry.persistence === "writing");
    if (!writing || now() >= deadline) return notOnDisk;
    await pause(LOOK_AGAIN_MS);
  }
}

/**
 * Tells `report` the sales held in memory only whenever they change: a stop that also ends this
 * page's process (Ctrl-C reaches the whole process group) leaves the page no time to answer.
 * Gives the function that stops it.
 */
export function reportMemoryOnlySales(outbox: OutboxView, report: MemoryOnlyReporter): () => void {
  let told = "";
  let telling = false;
  let again = false;
  const tell = async (keys: string[]) => {
    const text = keys.join("\n");
    if (text === told) return;
    told = text;
    await report(keys).catch(() => undefined);
  };
  const look = () => {
    // Only while memory holds sales, or just held some: a sale whose first write is under way is
    // on disk a moment later.
    if (outbox.current().notOnDisk === 0 && told === "") return;
    if (telling) {
      again = true;
      return;
    }
    telling = true;
    void outbox
      .entries()
      .then((entries) => tell(entries.filter((entry) => entry.persistence === "memory").map((entry) => entry.key)))
      .catch(() => undefined)
      .finally(() => {
        telling = false;
        if (again) {
          again = false;
          look();
        }
      });
  };
  return outbox.watch(look);
}

/**
 * Reports to the desktop shell with its `note_memory_only_sales` command, straight through its
 * bridge: the native adapter stays out of the start's chunk. Outside the shell there is no
 * bridge, and the report fails quietly.
 */
export const toShell: MemoryOnlyReporter = async (keys) => {
  const bridge = (globalThis as Record<string, unknown>)[BRIDGE_NAME] as NativeBridgeInternals | undefined;
  if (typeof bridge?.invoke !== "function") throw new Error("the desktop shell's bridge is not available");
  return bridge.invoke("note_memory_only_sales", { keys });
};

/** Lets the shell ask this page, through a global function, for its sales kept in memory only. */
export function answerMemoryOnlySales(outbox: OutboxView, target: object = window): void {
  Object.defineProperty(target, MEMORY_ONLY_SALES_GLOBAL, {
    value: async () => ({ keys: await memoryOnlySales(outbox) }),
    configurable: true,
    writable: true,
  });
}
