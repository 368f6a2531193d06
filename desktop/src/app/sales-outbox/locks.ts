// One lock per sale, so that no sale is ever sent twice at once: not by this page and,
// through the Web Locks API, not by another window of the same origin either.

export interface SaleLocks {
  /** Runs `work` holding the sale's lock, waiting for it when another sender has it. */
  hold<T>(key: string, work: () => Promise<T>): Promise<T>;
  /** Runs `work` only when the sale's lock is free now; otherwise resolves `{ held: false }`. */
  tryHold<T>(key: string, work: () => Promise<T>): Promise<{ held: true; value: T } | { held: false }>;
}

const LOCK_PREFIX = "quellor-sale:";

/** The Web Locks of the origin: held across every window and worker of the page's origin. */
export function webSaleLocks(locks: LockManager): SaleLocks {
  return {
    hold: <T>(key: string, work: () => Promise<T>) => locks.request(LOCK_PREFIX + key, () => work()) as Promise<T>,
    async tryHold(key, work) {
      let held = false;
      const value = await locks.request(LOCK_PREFIX + key, { ifAvailable: true }, async (lock) => {
        if (!lock) return undefined;
        held = true;
        return work();
      });
      return held ? { held: true, value: value as Awaited<ReturnType<typeof work>> } : { held: false };
    },
  };
}

/** Locks within this page only: for an engine without Web Locks. */
export function pageSaleLocks(): SaleLocks {
  const tails = new Map<string, Promise<unknown>>();
  const run = <T>(key: string, work: () => Promise<T>): Promise<T> => {
    const before = tails.get(key) ?? Promise.resolve();
    const result = before.then(work, work);
    const tail = result.then(
      () => undefined,
      () => undefined,
    );
    tails.set(key, tail);
    void tail.then(() => {
      if (tails.get(key) === tail) tails.delete(key);
    });
    return result;
  };
  return {
    hold: run,
    async tryHold(key, work) {
      if (tails.has(key)) return { held: false };
      return { held: true, value: await run(key, work) };
    },
  };
}

/** The best locks the engine offers. */
export function saleLocks(): SaleLocks {
  const locks = typeof navigator === "undefined" ? undefined : navigator.locks;
  return locks && typeof locks.request === "function" ? webSaleLocks(locks) : pageSaleLocks();
}
