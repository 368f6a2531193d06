// The cashier's calls to the store server. Each caller falls back to what the till can do
// alone; only an opening or a closing the server did not take is said to the cashier.
import type { AuthSession, Platform } from "../../platform";
import { CATALOGUE_REPLY_LIMIT_BYTES, isUnreadableReply } from "../../platform/contract/reply-body";
import { firstRegisterId, openDaySessionId, readStoreServerFailure, readWorkingSessionReply } from "../../platform/contract/store-server";
import { createLogger } from "../../shared/log";
import { DEMO_PRODUCTS, fallbackCatalogue, findByCode, isScanHit, leftOutCount, readCatalogue, scanReplyToProduct, stockEndpoint, type PosProduct } from "./catalog";
import { ScanRoute } from "./scan-route";
import type { WorkingSessionStart } from "./session-state";
import type { ShiftCloseFailure, ShiftOpenFailure } from "./shift";

function nonEmptyString(value: string | undefined): string | undefined {
  return value !== undefined && value !== "" ? value : undefined;
}

/** The register of this workstation: the session's own, else the store's first. Throws on failure. */
export async function findRegisterId(platform: Platform, session: AuthSession | null, baseUrl?: string): Promise<string | undefined> {
  const own = nonEmptyString(session?.register?.id);
  if (own) return own;
  return firstRegisterId(await platform.http.request<unknown>("pos/registers", baseUrl === undefined ? undefined : { baseUrl }));
}

/** An opening time from the server; undefined when it does not read as a date. */
function openedAtDate(value: string | undefined): Date | undefined {
  const text = nonEmptyString(value);
  if (!text) return undefined;
  const date = new Date(text);
  return Number.isNaN(date.getTime()) ? undefined : date;
}

/**
 * Reads a working-session reply: undefined unless the server started (or resumed) one.
 * Fields the shift cannot use as they are (an opening float that is not a decimal string,
 * an unreadable time) are left out, so the shift keeps its own.
 */
export function readWorkingSession(reply: unknown, session: AuthSession | null): WorkingSessionStart | undefined {
  const record = readWorkingSessionReply(reply);
  if (!record) return undefined;
  const start: WorkingSessionStart = { sessionId: record.id };
  const cashierName = nonEmptyString(session?.user?.name);
  if (cashierName) start.cashierName = cashierName;
  const openedAt = openedAtDate(record.opened_at);
  if (openedAt) start.openedAt = openedAt;
  if (record.opening_float !== undefined) start.openingFloatSar = record.opening_float;
  return start;
}

/**
 * Asks the store server for the register's working session (started or resumed). Resolves
 * with what it brings, or null when the server answered without one; rejects when there was
 * no usable answer. `baseUrl`: the server to ask, when the caller holds its checked address.
 */
export async function requestWorkingSession(
  platform: Platform,
  registerId: string,
  session: AuthSession | null,
  baseUrl?: string,
): Promise<WorkingSessionStart | null> {
  const reply = await platform.http.request<unknown>(`pos/registers/${registerId}/working-session`, {
    method: "POST",
    body: {},
    ...(baseUrl === undefined ? {} : { baseUrl }),
  });
  return readWorkingSession(reply, session) ?? null;
}

/**
 * Whether the built-in sample products stand in for a store server: only on the browser
 * fallback platform, which reaches none. A till signed in to a store sells only what the
 * store's server named: a sample product it rang up would be refused by the server later,
 * with the cash already in the drawer.
 */
export function usesSampleCatalogue(platform: Platform): boolean {
  return platform.kind === "noop";
}

/**
 * The store server's catalogue for a trimmed search term, or null when none came: the call
 * failed, the reply is not a list, or it had records and none could be kept. An empty list
 * is an answer: nothing matches. Records left out are counted in one warning. `baseUrl`:
 * the server to ask (by default the stored address).
 */
export async function requestCatalogue(platform: Platform, term: string, baseUrl?: string): Promise<PosProduct[] | null> {
  let reply: unknown;
  try {
    reply = await platform.http.request<unknown>(stockEndpoint(term), {
      replyLimitBytes: CATALOGUE_REPLY_LIMIT_BYTES,
      ...(baseUrl === undefined ? {} : { baseUrl }),
    });
  } catch (error) {
    // A catalogue too large, nested too deep or not JSON is said once; the built-in one stands in.
    if (isUnreadableReply(error)) {
      createLogger((record) => platform.log.write(record), { level: "info", sink: "ui" }).error("the store server's catalogue cannot be read", {
        reason: error.reason,
        error: error.message,
      });
    }
    return null;
  }
  const reading = readCatalogue(reply);
  if (!reading) return null;
  const count = leftOutCount(reading.leftOut);
  if (count > 0) {
    const { unreadable, withoutId, repeatedId, negativePrice } = reading.leftOut;
    createLogger((record) => platform.log.write(record), { level: "info", sink: "ui" }).warn(
      `${count} catalogue records left out`,
      { left_out: count, unreadable, without_id: withoutId, repeated_id: repeatedId, negative_price: negativePrice },
    );
  }
  return reading.products.length > 0 || count === 0 ? reading.products : null;
}

/**
 * The catalogue for a trimmed search term where the built-in products stand in: the
 * server's, else (no reply, or no product in it) the matching built-in rows.
 */
export async function queryCatalogue(platform: Platform, term: string): Promise<PosProduct[]> {
  const products = await requestCatalogue(platform, term);
  return products && products.length > 0 ? products : fallbackCatalogue(term);
}

const scanRoutes = new WeakMap<Platform, ScanRoute>();

/** The scans' standing of the store server, one per platform: a late server is late for every screen. */
export function scanRouteOf(platform: Platform): ScanRoute {
  let route = scanRoutes.get(platform);
  if (!route) {
    route = new ScanRoute();
    scanRoutes.set(platform, route);
  }
  return route;
}

/**
 * The product of a scanned code. While a working session is active the server is asked, for
 * at most the scan's wait; its product is taken when it names one. Otherwise (no session, no
 * product in the reply, a failure, no answer in time) the local lookup: the first match in
 * `catalogue` (the screen's), then in `kept` (the store's last whole catalogue), then, where
 * they stand in for a store server, in the built-in products. While the server is late for
 * scans, a code found locally is taken at once. Undefined when the code is found nowhere.
 */
export async function lookUpScan(
  platform: Platform,
  sessionId: string | null,
  code: string,
  catalogue: readonly PosProduct[],
  kept: readonly PosProduct[] | null = null,
  route: ScanRoute = scanRouteOf(platform),
): Promise<PosProduct | undefined> {
  const fallback = kept ?? (usesSampleCatalogue(platform) ? DEMO_PRODUCTS : []);
  const local = () => findByCode(catalogue, code, fallback);
  if (!sessionId) return local();
  const question = () =>
    platform.http.request<unknown>(`pos/sessions/${sessionId}/scan`, {
      method: "POST",
      body: { identifier_type: "barcode", value: code },
    });
  if (route.isLate()) {
    const found = local();
    if (found) {
      route.probe(question);
      return found;
    }
  }
  const asked = await route.ask(question);
  if (asked.kind === "answered" && isScanHit(asked.reply)) {
    const product = scanReplyToProduct(asked.reply, code);
    if (product) return product;
  }
  return local();
}

/** What became of an opening: the server's new working session, or why there is none. */
export type OpenDayOutcome = { sessionId: string } | { failure: ShiftOpenFailure };

/** Why the store server did not take a request: its refusal (status, error code), or no answer. */
function failureOf(failure: unknown): ShiftCloseFailure {
  const answer = readStoreServerFailure(failure);
  return answer ? { kind: "refused", status: answer.status, code: answer.error?.code ?? null } : { kind: "unreached" };
}

/**
 * Opens the register's day with a float (two decimals). A reply that names no working
 * session is a refusal like any other: the server did not take the opening.
 */
export async function openDay(platform: Platform, registerId: string, openingFloat: string): Promise<OpenDayOutcome> {
  try {
    const reply = await platform.http.request<unknown>(`pos/registers/${registerId}/open-day`, {
      method: "POST",
      body: { opening_float: openingFloat },
    });
    const sessionId = openDaySessionId(reply);
    return sessionId ? { sessionId } : { failure: { kind: "refused", status: 200, code: null } };
  } catch (failure) {
    return { failure: failureOf(failure) };
  }
}

/**
 * Closes the working session with the counted cash; its reply is not read. Resolves with
 * null when the server took it, else with why not: the shift closes locally all the same,
 * and the cashier is told.
 */
export async function closeWorkingSession(platform: Platform, sessionId: string, countedCash: string): Promise<ShiftCloseFailure | null> {
  try {
    await platform.http.request<unknown>(`pos/sessions/${sessionId}/close`, { method: "POST", body: { counted_cash: countedCash } });
    return null;
  } catch (failure) {
    return failureOf(failure);
  }
}
