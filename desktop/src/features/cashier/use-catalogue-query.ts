import { useCallback, useEffect, useRef, useState, type Dispatch } from "react";
import type { CashierAction, CatalogueStatus } from "./state";
import type { CatalogueSource } from "./store-catalogue";

/** Quiet time after the last keystroke before the catalogue is asked for. */
export const CATALOGUE_DELAY_MS = 200;

/** Pauses before asking again while no catalogue has come, one per failure; the last repeats. */
export const CATALOGUE_RETRY_MS: readonly number[] = [2000, 4000, 8000, 15000, 30000];

function retryPause(failures: number): number {
  return CATALOGUE_RETRY_MS[Math.min(failures, CATALOGUE_RETRY_MS.length) - 1] ?? CATALOGUE_RETRY_MS[0]!;
}

/**
 * The catalogue query of the cashier screen. It goes out at once at mount, for an empty
 * search (which needs no pause), for another source and for a retry; otherwise once the search text has been
 * still for a moment. Only the latest query may change the catalogue. While none has come
 * at all, it is asked for again after a pause. Gives the retry at once (the grid's button).
 */
export function useCatalogueQuery(
  source: CatalogueSource,
  search: string,
  status: CatalogueStatus,
  dispatch: Dispatch<CashierAction>,
): () => void {
  const [attempt, setAttempt] = useState(0);
  const [failures, setFailures] = useState(0);
  const asked = useRef<{ source: CatalogueSource; attempt: number } | null>(null);

  useEffect(() => {
    let current = true;
    const term = search.trim();
    const query = () =>
      void source.query(term).catch(() => null).then((products) => {
        if (!current) return;
        if (products) {
          setFailures(0);
          dispatch({ type: "catalogue", term, products });
        } else {
          setFailures((count) => count + 1);
          dispatch({ type: "catalogueFailed" });
        }
      });
    const last = asked.current;
    const now = last === null || last.source !== source || last.attempt !== attempt || term === "";
    asked.current = { source, attempt };
    const timer = now ? undefined : setTimeout(query, CATALOGUE_DELAY_MS);
    if (now) query();
    return () => {
      current = false;
      clearTimeout(timer);
    };
  }, [source, search, attempt, dispatch]);

  // One pause per failure: a query still waiting for its reply is never doubled.
  useEffect(() => {
    if (status !== "unavailable") return undefined;
    const timer = setTimeout(() => setAttempt((count) => count + 1), retryPause(failures));
    return () => clearTimeout(timer);
  }, [status, failures]);

  return useCallback(() => setAttempt((count) => count + 1), []);
}
