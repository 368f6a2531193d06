// The page's one sales outbox, handed to the views through a context.
import { createContext, useCallback, useContext, useSyncExternalStore } from "react";
import type { Platform } from "../../platform";
import { createLogger, type Logger } from "../../shared/log";
import { saleLocks } from "./locks";
import { SalesOutbox, type OutboxCounts } from "./outbox";
import { createMemorySaleStore, openIndexedDbSaleStore, type SaleStore } from "./store";

export { SalesOutbox, type OutboxCounts, type SaleResponse } from "./outbox";
export type { SaleRequest } from "./store";

async function openStore(logger: Logger): Promise<SaleStore> {
  if (typeof indexedDB === "undefined") {
    logger.warn("no IndexedDB in this engine: waiting sales are kept in memory only");
    return createMemorySaleStore();
  }
  try {
    return await openIndexedDbSaleStore(indexedDB);
  } catch (error) {
    logger.error("the sales outbox database cannot be opened: waiting sales are kept in memory only", { error: String(error) });
    return createMemorySaleStore();
  }
}

export function createSalesOutbox(platform: Platform, logger: Logger): SalesOutbox {
  return new SalesOutbox({
    openStore: () => openStore(logger),
    http: platform.http,
    getSession: () => platform.auth.getSession(),
    locks: saleLocks(),
    logger,
  });
}

export const SalesOutboxContext = createContext<SalesOutbox | null>(null);

const standIns = new WeakMap<Platform, SalesOutbox>();

/** The page's outbox; a view rendered without one (alone, in a test) gets one per platform. */
export function useSalesOutbox(platform: Platform): SalesOutbox {
  const provided = useContext(SalesOutboxContext);
  if (provided) return provided;
  let outbox = standIns.get(platform);
  if (!outbox) {
    outbox = createSalesOutbox(platform, createLogger((record) => platform.log.write(record), { level: "info", sink: "ui" }));
    standIns.set(platform, outbox);
  }
  return outbox;
}

/** How many sales wait, kept current. Subscribes once per outbox, not on every render. */
export function useOutboxCounts(outbox: SalesOutbox): OutboxCounts {
  const subscribe = useCallback((onChange: () => void) => outbox.subscribe(onChange), [outbox]);
  const snapshot = useCallback(() => outbox.current(), [outbox]);
  return useSyncExternalStore(subscribe, snapshot);
}
