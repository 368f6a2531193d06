// The page's one sales outbox, handed to the views through a context.
import { createContext, useCallback, useContext, useEffect, useState, useSyncExternalStore } from "react";
import type { Platform } from "../../platform";
import { shownServerAddress } from "../../platform/server-address";
import type { Logger } from "../../shared/log";
import { saleLocks } from "./locks";
import { SalesOutbox, type OutboxCounts, type OutboxEntry } from "./outbox";
import { pageSaleStoreOpener, type SaleStore } from "./store";

export { SalesOutbox, type ElsewhereCount, type OutboxCounts, type OutboxEntry, type Persistence, type SaleResult, type SaleState, type SubmitResult } from "./outbox";
export type { SaleRequest } from "./store";
export { sameServer, serverAddressOf, shownServerAddress } from "../../platform/server-address";

/** The hidden document whose IndexedDB the outbox uses once the page's own was cut off; one at a time. */
let storageFrame: HTMLIFrameElement | null = null;

function freshDocumentIndexedDb(): IDBFactory | undefined {
  if (typeof document === "undefined" || !document.body) return undefined;
  storageFrame?.remove();
  const frame = document.createElement("iframe");
  frame.hidden = true;
  frame.tabIndex = -1;
  frame.setAttribute("aria-hidden", "true");
  frame.dataset.outboxStorage = "";
  document.body.appendChild(frame);
  storageFrame = frame;
  return frame.contentWindow?.indexedDB ?? undefined;
}

// No IndexedDB is a disk that refuses every sale: the outbox keeps them in memory and the
// cashier is warned, sale by sale.
const openStore = pageSaleStoreOpener({
  page: () => (typeof indexedDB === "undefined" ? undefined : indexedDB),
  freshDocument: freshDocumentIndexedDb,
});

export function createSalesOutbox(platform: Platform, logger: Logger, options: { openStore?: () => Promise<SaleStore> } = {}): SalesOutbox {
  return new SalesOutbox({
    openStore: options.openStore ?? openStore,
    // Looked up on every send, so the outbox always talks through the platform's current port.
    http: { request: (endpoint, requestOptions) => platform.http.request(endpoint, requestOptions) },
    getSession: () => platform.auth.getSession(),
    serverAddress: async () => shownServerAddress(await platform.runtime.apiBaseUrl()),
    locks: saleLocks(),
    logger,
  });
}

export const SalesOutboxContext = createContext<SalesOutbox | null>(null);

/** The page's outbox. There is one sender per page: a view rendered without it is a fault, not a reason to start another. */
export function useSalesOutbox(): SalesOutbox {
  const outbox = useContext(SalesOutboxContext);
  if (!outbox) throw new Error("useSalesOutbox needs a SalesOutboxContext provider above it");
  return outbox;
}

/** How many sales wait, kept current. Subscribes once per outbox, not on every render. */
export function useOutboxCounts(outbox: SalesOutbox): OutboxCounts {
  const subscribe = useCallback((onChange: () => void) => outbox.subscribe(onChange), [outbox]);
  const snapshot = useCallback(() => outbox.current(), [outbox]);
  return useSyncExternalStore(subscribe, snapshot);
}

/** The shortest time between two readings of the list: hundreds of sales delivered in a row redraw it a few times a second, not once each. */
const LIST_REFRESH_MS = 200;

/**
 * The sales in the outbox, read again after every change; null until the first read. A
 * burst of changes is read once: one read at a time, and one more after it (a moment later)
 * when anything changed meanwhile.
 */
export function useOutboxEntries(outbox: SalesOutbox): OutboxEntry[] | null {
  const [entries, setEntries] = useState<OutboxEntry[] | null>(null);
  useEffect(() => {
    let alive = true;
    let loading = false;
    let again = false;
    const load = () => {
      if (loading) {
        again = true;
        return;
      }
      loading = true;
      again = false;
      void outbox
        .entries()
        .then((next) => {
          if (alive) setEntries(next);
        })
        .finally(() => {
          setTimeout(() => {
            loading = false;
            if (alive && again) load();
          }, LIST_REFRESH_MS);
        });
    };
    const stop = outbox.watch(load);
    load();
    return () => {
      alive = false;
      stop();
    };
  }, [outbox]);
  return entries;
}
