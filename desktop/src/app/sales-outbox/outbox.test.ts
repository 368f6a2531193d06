import { IDBFactory, forceCloseDatabase } from "fake-indexeddb";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import type { AuthSession, HttpPort, HttpRequestOptions } from "../../platform";
import { HttpError, RedirectRefused } from "../../platform/contract/http-error";
import { UnreadableReply } from "../../platform/contract/reply-body";
import type { Logger } from "../../shared/log";
import { pageSaleLocks, type SaleLocks } from "./locks";
import { FIRST_PAUSE_MS, LONGEST_PAUSE_MS, LONGEST_SERVER_PAUSE_MS, SalesOutbox, pauseAfter, serverPause, type SubmitResult } from "./outbox";
import { createMemorySaleStore, openIndexedDbSaleStore, pageSaleStoreOpener, type SaleRequest, type SaleStore, type StoredSale } from "./store";

// ---------------------------------------------------------------------------------------
// A small world: sessions, a store server with idempotent sales, pages that can be killed,
// a disk that can refuse, and a fake clock whose wall time can be stepped.
// ---------------------------------------------------------------------------------------

const session = (tenant: string): AuthSession => ({
  token: `token-${tenant}`,
  user: { id: "u1", name: "ليلى", email: "l@x.test", role: "cashier", permissions: [] },
  tenant: { id: tenant, name: tenant, subdomain: tenant, currency: "SAR" },
  register: { id: `reg-${tenant}`, name: "1" },
});

const sale = (n: number, variant = "v1"): SaleRequest => ({
  items: [{ variant_id: variant, quantity: n }],
  payments: [{ method: n % 2 ? "cash" : "card", amount: `${n}.00` }],
});

interface LoggedRecord {
  level: string;
  message: string;
  fields: Record<string, unknown>;
}

function recordingLogger(records: LoggedRecord[]): Logger {
  const at = (level: string) => (message: string, fields: Record<string, unknown> = {}) => records.push({ level, message, fields });
  return { debug: at("debug"), info: at("info"), warn: at("warn"), error: at("error") };
}

/** Node's own next turn, which the fake clock leaves alone and fake-indexeddb schedules with. */
const nodeSetImmediate = (globalThis as unknown as { setImmediate: (run: () => void) => void }).setImmediate;

/** Lets fake-indexeddb's own (real) scheduling run between fake-clock steps. */
async function flushStorage(): Promise<void> {
  for (let i = 0; i < 20; i += 1) await new Promise<void>((resolve) => nodeSetImmediate(resolve));
}

/** Moves the fake clock forward in small steps, letting storage and promises settle. */
async function pass(ms: number, step = 250): Promise<void> {
  for (let done = 0; done < ms; done += step) {
    await vi.advanceTimersByTimeAsync(Math.min(step, ms - done));
    await flushStorage();
  }
}

/** Steps the wall clock (Date) by `ms`, as a user or a time service would; timers and performance.now() go on. */
function stepWallClock(ms: number): void {
  vi.setSystemTime(Date.now() + ms);
}

beforeEach(() => {
  vi.useFakeTimers({ toFake: ["setTimeout", "clearTimeout", "Date", "performance"], now: 1_765_000_000_000 });
});
afterEach(() => {
  vi.useRealTimers();
});

/** A disk that refuses writes while `refusing` is set, as a full disk or a spent quota does. */
function refusingStore(inner: SaleStore, control: { refusing: boolean; refuseDeletes?: boolean }): SaleStore {
  const quota = () => Object.assign(new Error("The quota has been exceeded."), { name: "QuotaExceededError" });
  return {
    put: async (record) => {
      if (control.refusing) throw quota();
      return inner.put(record);
    },
    get: (key) => inner.get(key),
    all: () => inner.all(),
    delete: async (key) => {
      if (control.refusing && control.refuseDeletes) throw quota();
      return inner.delete(key);
    },
    isClosed: () => inner.isClosed(),
    closed: inner.closed,
  };
}

// ---------------------------------------------------------------------------------------
// Rules, one by one, against a scripted server
// ---------------------------------------------------------------------------------------

type Script = (endpoint: string, options: HttpRequestOptions) => Promise<unknown>;

function scriptedHttp(script: Script, seen: { endpoint: string; options: HttpRequestOptions; at: number }[]): HttpPort {
  return {
    request: async <T,>(endpoint: string, options: HttpRequestOptions = {}) => {
      seen.push({ endpoint, options, at: performance.now() });
      return (await script(endpoint, options)) as T;
    },
  };
}

async function makeOutbox(
  script: Script,
  options: { store?: SaleStore; openStore?: () => Promise<SaleStore>; session?: () => AuthSession | null; locks?: SaleLocks } = {},
) {
  const seen: { endpoint: string; options: HttpRequestOptions; at: number }[] = [];
  const logs: LoggedRecord[] = [];
  const store = options.store ?? (await openIndexedDbSaleStore(new IDBFactory()));
  const current = options.session ?? (() => session("t1"));
  const outbox = new SalesOutbox({
    openStore: options.openStore ?? (async () => store),
    http: scriptedHttp(script, seen),
    getSession: async () => current(),
    locks: options.locks ?? pageSaleLocks(),
    logger: recordingLogger(logs),
  });
  return { outbox, store, seen, logs };
}

/** The HTTP port's failure for a reply outside 200-299. */
const httpError = (status: number, body = "") => new HttpError(status, body);
const envelope = (code: string, extra: Record<string, unknown> = {}, top: Record<string, unknown> = {}) =>
  JSON.stringify({ error: { code, message: `${code} happened`, request_id: "req-9", ...extra }, ...top });
const sends = <T extends { options: HttpRequestOptions }>(seen: T[]) => seen.filter((s) => s.options.method === "POST");

describe("one sale", () => {
  it("is on disk before its first send and leaves the outbox once the server takes it", async () => {
    let storedAtSend: StoredSale[] = [];
    const { outbox, store, seen } = await makeOutbox(async () => {
      storedAtSend = await store.all();
      return { receipt_number: "R-1", order_id: "o-1", grand_total: "1.00" };
    });
    outbox.start(session("t1"));
    const result = outbox.submit({ key: "k1", registerId: "reg-t1", body: sale(1) });
    await pass(100);
    expect(await result).toStrictEqual({ kind: "delivered", reply: { receipt_number: "R-1", order_id: "o-1", grand_total: "1.00" } });
    expect(storedAtSend.map((s) => [s.key, s.tenantId, s.registerId, s.status])).toStrictEqual([["k1", "t1", "reg-t1", "pending"]]);
    expect(seen.map(({ endpoint, options }) => ({ endpoint, options }))).toStrictEqual([
      { endpoint: "pos/registers/reg-t1/sales", options: { method: "POST", headers: { "Idempotency-Key": "k1" }, body: sale(1), numberTextOf: ["order_id", "receipt_number"] } },
    ]);
    expect(await store.all()).toStrictEqual([]);
    expect(outbox.current()).toStrictEqual({ waiting: 0, refused: 0, notOnDisk: 0, waitingForSignIn: false, noRegister: 0, elsewhere: [] });
  });

  // What a failed send ends in: kept waiting (sent again after its pause) or refused (kept, not sent again).
  it.each<[string, unknown, "pending" | "refused", { code: string | null; status: number | null }]>([
    ["no connection", new TypeError("Load failed"), "pending", { code: null, status: null }],
    ["the time limit", new TypeError("Load failed: the store server did not answer within 15 s"), "pending", { code: null, status: null }],
    ["a 2xx that is not JSON", new SyntaxError("JSON Parse error: Unrecognized token '<'"), "pending", { code: null, status: null }],
    // Something in the way answered: the sale went nowhere else and waits like any "not now".
    ["a redirect whose status and address the engine hides", new RedirectRefused(null, null), "pending", { code: "redirect 3xx", status: null }],
    ["a 307 to another address", new RedirectRefused(307, "http://127.0.0.2:9/api/v1/x"), "pending", { code: "redirect 307 → http://127.0.0.2:9/api/v1/x", status: 307 }],
    ["a 301 that names no address", new RedirectRefused(301, null), "pending", { code: "redirect 301", status: 301 }],
    ["a reply nested too deep", new UnreadableReply("too-deep"), "pending", { code: "unreadable_reply: too-deep", status: null }],
    ["a reply past its bound", new UnreadableReply("too-large"), "pending", { code: "unreadable_reply: too-large", status: null }],
    ["a reply that is not UTF-8", new UnreadableReply("not-utf8"), "pending", { code: "unreadable_reply: not-utf8", status: null }],
    ["a 2xx that the reader finds not JSON", new UnreadableReply("not-json"), "pending", { code: "unreadable_reply: not-json", status: null }],
    ["a 503 with an empty body", httpError(503), "pending", { code: null, status: 503 }],
    ["a proxy's HTML 404", httpError(404, "<html><body>Not Found</body></html>"), "pending", { code: null, status: 404 }],
    ["a filter's 403 page", httpError(403, "Blocked by policy"), "pending", { code: null, status: 403 }],
    ["a 413 from a proxy", httpError(413, "<h1>Request Entity Too Large</h1>"), "pending", { code: null, status: 413 }],
    ["a 409 whose body is no envelope", httpError(409, '{"detail":"conflict"}'), "pending", { code: null, status: 409 }],
    ["a 400 with an empty object", httpError(400, "{}"), "pending", { code: null, status: 400 }],
    ["an envelope with a null retryable (no envelope)", httpError(422, envelope("invalid_items", { retryable: null })), "pending", { code: null, status: 422 }],
    ["an envelope saying retryable", httpError(409, envelope("stock_locked", { retryable: true })), "pending", { code: "stock_locked", status: 409 }],
    ["a 429 envelope, not retryable", httpError(429, envelope("rate_limited")), "pending", { code: "rate_limited", status: 429 }],
    ["a 408 envelope, not retryable", httpError(408, envelope("timeout", { retryable: false })), "pending", { code: "timeout", status: 408 }],
    ["a 425 envelope, not retryable", httpError(425, envelope("too_early")), "pending", { code: "too_early", status: 425 }],
    ["the server's refusal", httpError(422, envelope("invalid_items", { retryable: false })), "refused", { code: "invalid_items", status: 422 }],
    ["an envelope without retryable", httpError(409, envelope("idempotency_key_reused")), "refused", { code: "idempotency_key_reused", status: 409 }],
    ["a 404 envelope for a missing register", httpError(404, envelope("not_found")), "refused", { code: "not_found", status: 404 }],
    // A server in trouble may have recorded the sale: a 5xx waits, whatever its body says.
    ["a 500 envelope, not retryable", httpError(500, envelope("internal", { retryable: false })), "pending", { code: "internal", status: 500 }],
    ["a generic handler's 500 envelope", httpError(500, '{"error":{"code":"internal","message":"boom"}}'), "pending", { code: "internal", status: 500 }],
    ["a 502 envelope without retryable", httpError(502, envelope("upstream")), "pending", { code: "upstream", status: 502 }],
    ["a 503 with the server's envelope, not retryable", httpError(503, envelope("maintenance", { retryable: false })), "pending", { code: "maintenance", status: 503 }],
  ])("%s: kept %s", async (_name, failure, status, last) => {
    let fail = true;
    const { outbox, store, seen, logs } = await makeOutbox(async () => {
      if (fail) throw failure;
      return { receipt_number: "R-1" };
    });
    outbox.start(session("t1"));
    const [result] = await Promise.all([outbox.submit({ key: "k1", registerId: "reg-t1", body: sale(1) }), pass(100)]);
    const retried = status === "pending";
    expect(result).toStrictEqual(retried ? { kind: "waiting", onDisk: true } : { kind: "refused", code: last.code, onDisk: true });
    const [kept] = await store.all();
    expect(kept).toMatchObject({ key: "k1", status, attempts: retried ? 1 : 0, lastError: expect.any(String), lastErrorCode: last.code, lastStatus: last.status });
    expect(outbox.current()).toMatchObject(retried ? { waiting: 1, refused: 0 } : { waiting: 0, refused: 1 });
    const errors = logs.filter((r) => r.level === "error");
    expect(errors.map((r) => [r.fields.idempotency_key, r.fields.code])).toStrictEqual(retried ? [] : [["k1", last.code]]);

    fail = false;
    await pass(5 * LONGEST_PAUSE_MS, 1_000);
    expect(sends(seen).length).toBe(retried ? 2 : 1);
    expect(new Set(seen.map((s) => JSON.stringify(s.options)))).toHaveProperty("size", 1);
    expect((await store.all()).length).toBe(retried ? 0 : 1);
  });

  it.each<[string, unknown]>([
    ["an empty object", {}],
    ["null", null],
    ["a queued status", { status: "queued" }],
    ["an empty receipt number", { receipt_number: "", order_id: "" }],
    ["a list", [{ receipt_number: "R-1" }]],
  ])("a 2xx with %s is no sale result: the sale waits, is sent again, and one warning names its key", async (_name, reply) => {
    let answer: unknown = reply;
    const { outbox, store, seen, logs } = await makeOutbox(async () => answer);
    outbox.start(session("t1"));
    const [result] = await Promise.all([outbox.submit({ key: "k1", registerId: "reg-t1", body: sale(1) }), pass(100)]);
    expect(result).toStrictEqual({ kind: "waiting", onDisk: true });
    expect(await store.all()).toMatchObject([{ key: "k1", status: "pending", attempts: 1, lastStatus: null }]);
    expect(logs.filter((r) => r.level === "warn").map((r) => r.fields.idempotency_key)).toStrictEqual(["k1"]);

    answer = { order_id: "o-7" };
    await pass(FIRST_PAUSE_MS + 100);
    expect(sends(seen)).toHaveLength(2);
    expect(await store.all()).toStrictEqual([]);
  });

  it.each<[string, unknown, Record<string, string>]>([
    ["an order id that is a number", { order_id: 991, receipt_number: "R-5" }, { order_id: "991", receipt_number: "R-5" }],
    ["an order id only, as a number", { order_id: 991 }, { order_id: "991" }],
    ["a receipt number beside an order id of another type", { order_id: { id: 3 }, receipt_number: "R-6", grand_total: 12 }, { receipt_number: "R-6" }],
    ["an order id beside a receipt number that is a number", { order_id: "o-8", receipt_number: 8 }, { order_id: "o-8", receipt_number: "8" }],
    ["a receipt number only, as a number", { receipt_number: 17 }, { receipt_number: "17" }],
    ["a fractional order id", { order_id: 1.5 }, { order_id: "1.5" }],
    ["a negative order id", { order_id: -3 }, { order_id: "-3" }],
    ["an order id past 2^53, kept as its text by the port", { order_id: "12345678901234567890" }, { order_id: "12345678901234567890" }],
  ])("a 2xx with %s delivers the sale at once", async (_name, reply, read) => {
    const { outbox, store, seen } = await makeOutbox(async () => reply);
    outbox.start(session("t1"));
    // Members of the wrong type read as absent.
    expect(await outbox.submit({ key: "k1", registerId: "reg-t1", body: sale(1) })).toEqual({ kind: "delivered", reply: read });
    await pass(3 * LONGEST_PAUSE_MS, 5_000);
    expect(sends(seen)).toHaveLength(1);
    expect(await store.all()).toStrictEqual([]);
    expect(outbox.current().waiting).toBe(0);
  });

  it("a checkout waits for the first send only so long: the sale is reported waiting, and the send goes on to deliver it once", async () => {
    const HANG_MS = 20_000;
    const { outbox, store, seen } = await makeOutbox(
      (_endpoint, options) =>
        new Promise((resolve) => setTimeout(() => resolve({ receipt_number: `R-${options.headers?.["Idempotency-Key"]}` }), options.headers?.["Idempotency-Key"] === "slow" ? HANG_MS : 10)),
    );
    outbox.start(session("t1"));
    let ended = false;
    const result = outbox.submit({ key: "slow", registerId: "reg-t1", body: sale(1) }, { answerWithinMs: 4_000 }).finally(() => (ended = true));
    await pass(3_900, 100);
    expect(ended).toBe(false);
    await pass(200, 100);
    expect(await result).toStrictEqual({ kind: "waiting", onDisk: true });
    expect(outbox.current().waiting).toBe(1);
    // A sale made meanwhile goes at once; the slow one is not sent a second time while its send runs.
    const [quick] = await Promise.all([outbox.submit({ key: "quick", registerId: "reg-t1", body: sale(2) }, { answerWithinMs: 4_000 }), pass(100, 10)]);
    expect(quick).toStrictEqual({ kind: "delivered", reply: { receipt_number: "R-quick" } });
    await pass(HANG_MS + LONGEST_PAUSE_MS, 1_000);
    expect(sends(seen).map((s) => s.options.headers?.["Idempotency-Key"])).toStrictEqual(["slow", "quick"]);
    expect(await store.all()).toStrictEqual([]);
    expect(outbox.current()).toStrictEqual({ waiting: 0, refused: 0, notOnDisk: 0, waitingForSignIn: false, noRegister: 0, elsewhere: [] });
  });

  it("an envelope that may be retried, or any 5xx envelope, waits the server's retry_after, at least a second", async () => {
    const answers = [
      httpError(503, envelope("busy", { retryable: true }, { retry_after: 7 })),
      httpError(409, envelope("busy", { retryable: true }, { retry_after: 0 })),
      httpError(500, envelope("internal", {}, { retry_after: 5 })),
      httpError(503, envelope("busy", { retryable: true })),
    ];
    const { outbox, seen } = await makeOutbox(async () => {
      const next = answers.shift();
      if (next) throw next;
      return { receipt_number: "R-1" };
    });
    outbox.start(session("t1"));
    await outbox.submit({ key: "k1", registerId: "reg-t1", body: sale(1) });
    await pass(60_000, 100);
    const at = sends(seen).map((s) => s.at);
    expect(at).toHaveLength(5);
    const gaps = at.slice(1).map((t, i) => t - at[i]!);
    // 7 s as asked; 0 s read as one second; 5 s as a 500 asked; then the sale's own pause (its fourth failure).
    expect(gaps.map((gap) => Math.round(gap / 100) * 100)).toStrictEqual([7_000, 1_000, 5_000, pauseAfter(4)]);
  });

  it.each<[number, number]>([
    [0, 1_000],
    [7, 7_000],
    [900, LONGEST_SERVER_PAUSE_MS],
    [901, LONGEST_SERVER_PAUSE_MS],
    [2_147_483, LONGEST_SERVER_PAUSE_MS],
    [Number.MAX_SAFE_INTEGER, LONGEST_SERVER_PAUSE_MS],
  ])("retry_after %s s waits %s ms: never more than 15 minutes", (seconds, ms) => {
    expect(serverPause(seconds)).toBe(ms);
  });

  it("a sale answered retry_after 2147483 (25 days) goes again after 15 minutes", async () => {
    let busy = true;
    const { outbox, seen, store } = await makeOutbox(async () => {
      if (busy) {
        busy = false;
        throw httpError(503, envelope("busy", { retryable: true }, { retry_after: 2_147_483 }));
      }
      return { receipt_number: "R-1" };
    });
    outbox.start(session("t1"));
    await outbox.submit({ key: "k1", registerId: "reg-t1", body: sale(1) });
    await pass(15 * 60_000 - 1_000, 10_000);
    expect(sends(seen)).toHaveLength(1);
    await pass(2_000, 100);
    expect(sends(seen)).toHaveLength(2);
    expect(await store.all()).toStrictEqual([]);
  });

  it("a sale whose replies cannot be read fails alone, on its own growing pause; the sales behind it go", async () => {
    let open = false;
    const { outbox, seen, store } = await makeOutbox(async (_endpoint, options) => {
      const key = options.headers?.["Idempotency-Key"];
      if (!open) throw httpError(503);
      if (key === "deep") throw new UnreadableReply("too-deep");
      // A reply whose reading breaks (a getter that throws stands in for one too deep for a schema).
      if (key === "breaks") return Object.defineProperty({}, "order_id", { enumerable: true, get: () => { throw new RangeError("Maximum call stack size exceeded"); } });
      return { receipt_number: `R-${key}` };
    });
    outbox.start(session("t1"));
    for (const key of ["deep", "breaks", "behind"]) await outbox.submit({ key, registerId: "reg-t1", body: sale(1) });
    open = true;
    await pass(FIRST_PAUSE_MS + 500, 100);
    expect((await store.all()).map((s) => s.key).sort()).toStrictEqual(["breaks", "deep"]);
    await pass(40_000, 100);
    for (const key of ["deep", "breaks"]) {
      const at = sends(seen).filter((s) => s.options.headers?.["Idempotency-Key"] === key).map((s) => s.at);
      const gaps = at.slice(1).map((t, i) => Math.round((t - at[i]!) / 100) * 100);
      // Its own pause, doubling with each of its failures: never a resend every pass.
      expect(gaps.slice(0, 4), key).toStrictEqual([pauseAfter(1), pauseAfter(2), pauseAfter(3), pauseAfter(4)]);
    }
    expect(await store.all()).toMatchObject([
      { key: "breaks", status: "pending", lastErrorCode: "unreadable_reply" },
      { key: "deep", status: "pending", lastErrorCode: "unreadable_reply: too-deep" },
    ].sort((a, b) => (a.key < b.key ? -1 : 1)));
    expect(outbox.current().waiting).toBe(2);
  });

  it("a 401 waits for the next sign-in, then goes under the same key", async () => {
    let signedIn: AuthSession | null = session("t1");
    let answer = 401;
    const { outbox, store, seen } = await makeOutbox(
      async () => {
        if (answer === 401) {
          signedIn = null; // the HTTP port ends the stored session
          throw httpError(401, envelope("unauthorized"));
        }
        return { receipt_number: "R-1" };
      },
      { session: () => signedIn },
    );
    outbox.start(session("t1"));
    await Promise.all([outbox.submit({ key: "k1", registerId: "reg-t1", body: sale(1) }), pass(100)]);
    await outbox.submit({ key: "k2", registerId: "reg-t1", body: sale(2) });
    answer = 200;
    await pass(10 * LONGEST_PAUSE_MS, 5_000);
    expect(seen.map((s) => s.options.headers?.["Idempotency-Key"])).toStrictEqual(["k1"]);
    expect(outbox.current()).toStrictEqual({ waiting: 2, refused: 0, notOnDisk: 0, waitingForSignIn: true, noRegister: 0, elsewhere: [] });

    signedIn = session("t1");
    outbox.start(signedIn);
    await pass(1_000);
    expect(seen.map((s) => s.options.headers?.["Idempotency-Key"])).toStrictEqual(["k1", "k1", "k2"]);
    expect(await store.all()).toStrictEqual([]);
  });

  it("a 401 to a session that a new sign-in replaced while the sale was on its way does not stop the sending", async () => {
    let signedIn: AuthSession | null = session("t1");
    let sends = 0;
    const { outbox, store, seen } = await makeOutbox(
      async () => {
        sends += 1;
        if (sends === 1) {
          // The old token is refused, but the cashier has signed in again meanwhile.
          signedIn = { ...session("t1"), token: "token-t1-again" };
          outbox.start(signedIn);
          throw httpError(401, envelope("unauthorized"));
        }
        return { receipt_number: "R-1" };
      },
      { session: () => signedIn },
    );
    outbox.start(signedIn);
    expect(await outbox.submit({ key: "k1", registerId: "reg-t1", body: sale(1) })).toStrictEqual({ kind: "waiting", onDisk: true });
    expect(outbox.current().waitingForSignIn).toBe(false);
    await pass(pauseAfter(1) + 1_000);
    expect(seen.map((s) => s.options.headers?.["Idempotency-Key"])).toStrictEqual(["k1", "k1"]);
    expect(await store.all()).toStrictEqual([]);
  });

  it("a sale that fails early in a long pass is sent again once its pause is over, with nothing else left to wake the outbox", async () => {
    let up = false;
    let failedOnceMore = false;
    const { outbox, store, seen } = await makeOutbox(async (_endpoint, options) => {
      const key = options.headers?.["Idempotency-Key"];
      if (!up) throw new TypeError("Load failed");
      if (key === "k0" && !failedOnceMore) {
        failedOnceMore = true;
        throw new TypeError("Load failed");
      }
      // Each of the others takes longer to answer than the first one's pause, in all.
      await new Promise((resolve) => setTimeout(resolve, 1_000));
      return { receipt_number: `R-${key}` };
    });
    // Rung up before the sign-in that starts the background sends: no timer is left from them.
    for (let n = 0; n < 5; n += 1) await outbox.submit({ key: `k${n}`, registerId: "reg-t1", body: sale(n + 1) });
    up = true;
    // The sign-in: every waiting sale is due now; k0 fails at once, the four behind it take 4 s.
    outbox.start(session("t1"));
    await pass(3 * LONGEST_PAUSE_MS, 500);
    expect(await store.all()).toStrictEqual([]);
    expect(outbox.current().waiting).toBe(0);
    expect(sends(seen).filter((s) => s.options.headers?.["Idempotency-Key"] === "k0")).toHaveLength(3);
  });

  it("the pause grows from a few seconds to a minute and the send is resumed after it", async () => {
    expect([1, 2, 3, 4, 5, 6, 7, 50].map(pauseAfter)).toStrictEqual([2_000, 4_000, 8_000, 16_000, 32_000, 60_000, 60_000, 60_000]);
    const sentAt: number[] = [];
    const { outbox } = await makeOutbox(
      async () => {
        sentAt.push(performance.now());
        throw new TypeError("Load failed");
      },
      { store: createMemorySaleStore() },
    );
    outbox.start(session("t1"));
    await outbox.submit({ key: "k1", registerId: "reg-t1", body: sale(1) });
    await pass(5 * 60_000, 500);
    const gaps = sentAt.slice(1).map((t, i) => t - sentAt[i]!);
    expect(gaps.slice(0, 7)).toStrictEqual([2_000, 4_000, 8_000, 16_000, 32_000, 60_000, 60_000]);
  });
});

describe("the clock", () => {
  it.each([
    ["back an hour", -3_600_000],
    ["forward an hour", 3_600_000],
    ["back a day", -86_400_000],
  ])("a wall clock stepped %s changes no pause", async (_name, step) => {
    const sentAt: number[] = [];
    let failures = 3;
    const { outbox, store } = await makeOutbox(async () => {
      sentAt.push(performance.now());
      if (failures-- > 0) throw new TypeError("Load failed");
      return { receipt_number: "R-1" };
    });
    outbox.start(session("t1"));
    await outbox.submit({ key: "k1", registerId: "reg-t1", body: sale(1) });
    stepWallClock(step);
    await pass(500);
    expect(sentAt).toHaveLength(1);
    await pass(FIRST_PAUSE_MS);
    stepWallClock(step);
    await pass(pauseAfter(2) + pauseAfter(3) + 500);
    const gaps = sentAt.slice(1).map((t, i) => t - sentAt[i]!);
    expect(gaps).toStrictEqual([pauseAfter(1), pauseAfter(2), pauseAfter(3)]);
    expect(await store.all()).toStrictEqual([]);
  });

  it("after a restart every waiting sale is due at once, whatever its pause was", async () => {
    const store = await openIndexedDbSaleStore(new IDBFactory());
    let up = false;
    const script = async () => {
      if (!up) throw new TypeError("Load failed");
      return { receipt_number: "R" };
    };
    const before = await makeOutbox(script, { store });
    before.outbox.start(session("t1"));
    await before.outbox.submit({ key: "k1", registerId: "reg-t1", body: sale(1) });
    await pass(4 * LONGEST_PAUSE_MS, 1_000); // at the longest pause now
    before.outbox.stop();

    up = true;
    const after = await makeOutbox(script, { store });
    after.outbox.start(session("t1"));
    await pass(100);
    expect(sends(after.seen)).toHaveLength(1);
    expect(await store.all()).toStrictEqual([]);
  });
});

describe("a sale that always fails", () => {
  it.each<[string, () => unknown]>([
    ["with a proxy's 502 page", () => httpError(502, "<html>Bad Gateway</html>")],
    ["with the server's retryable error", () => httpError(503, envelope("busy", { retryable: true }))],
    ["with no answer", () => new TypeError("Load failed")],
    ["with a fake 200", () => ({ status: "queued" })],
  ])("%s holds back none of the 200 sales behind it", async (_name, failure) => {
    let networkUp = false;
    const taken = new Map<string, number>();
    // Kept in memory: what is measured here is the order of the sends, not the disk.
    const { outbox, store, seen } = await makeOutbox(async (_endpoint, options) => {
      const key = options.headers?.["Idempotency-Key"] ?? "";
      if (!networkUp) throw new TypeError("Load failed");
      if (key === "poison") {
        const answer = failure();
        if (answer instanceof Error) throw answer;
        return answer;
      }
      taken.set(key, (taken.get(key) ?? 0) + 1);
      return { receipt_number: `R-${key}` };
    }, { store: createMemorySaleStore() });
    outbox.start(session("t1"));
    // The failing sale is the oldest; 200 more are made while the network is down.
    await outbox.submit({ key: "poison", registerId: "reg-t1", body: sale(1) });
    for (let n = 0; n < 200; n += 1) {
      await outbox.submit({ key: `k${String(n).padStart(3, "0")}`, registerId: "reg-t1", body: sale(n + 2) });
      await pass(1_000, 1_000);
    }
    networkUp = true;
    const upAt = performance.now();
    await pass(LONGEST_PAUSE_MS + 1_000, 500);
    expect(taken.size).toBe(200);
    expect([...taken.values()].every((n) => n === 1)).toBe(true);
    expect((await store.all()).map((s) => s.key)).toStrictEqual(["poison"]);
    // And the failing one is still tried, at its own pace.
    expect(sends(seen).filter((s) => s.at >= upAt && s.options.headers?.["Idempotency-Key"] === "poison").length).toBeGreaterThan(0);
  }, 60_000);
});

describe("refused sales", () => {
  it("are listed with their code and status, and a resend delivers them once under the same key and body", async () => {
    let refuse = true;
    const { outbox, store, seen } = await makeOutbox(async () => {
      if (refuse) throw httpError(422, envelope("invalid_items", { retryable: false }));
      return { receipt_number: "R-1" };
    });
    outbox.start(session("t1"));
    await outbox.submit({ key: "k1", registerId: "reg-t1", body: sale(3) });
    await pass(3 * LONGEST_PAUSE_MS, 1_000);
    expect(sends(seen)).toHaveLength(1);
    const [entry] = await outbox.entries();
    expect(entry).toMatchObject({ key: "k1", status: "refused", onDisk: true, lastErrorCode: "invalid_items", lastStatus: 422, body: sale(3) });

    expect(await outbox.resend("k1")).toBe(true);
    await pass(100);
    // Refused again: kept again, sent once more only on request.
    expect(sends(seen)).toHaveLength(2);
    expect((await outbox.entries()).map((e) => e.status)).toStrictEqual(["refused"]);

    refuse = false;
    expect(await outbox.resend("k1")).toBe(true);
    await pass(100);
    expect(sends(seen)).toHaveLength(3);
    expect(new Set(sends(seen).map((s) => JSON.stringify(s.options)))).toHaveProperty("size", 1);
    expect(await store.all()).toStrictEqual([]);
    expect(await outbox.resend("k1")).toBe(false);
  });

  it("a resend of a sale that is not refused does nothing", async () => {
    const { outbox, seen } = await makeOutbox(async () => {
      throw new TypeError("Load failed");
    });
    outbox.start(session("t1"));
    await outbox.submit({ key: "k1", registerId: "reg-t1", body: sale(1) });
    expect(await outbox.resend("k1")).toBe(false);
    expect(await outbox.resend("nope")).toBe(false);
    await pass(100);
    expect(sends(seen)).toHaveLength(1);
  });
});

describe("the sale's lock and the disk", () => {
  /** Locks whose first `hold` fails before it runs anything, as a lock manager that has gone away. */
  function failingOnceLocks(): SaleLocks {
    const inner = pageSaleLocks();
    let failed = false;
    return {
      hold: (key, work) => {
        if (failed) return inner.hold(key, work);
        failed = true;
        return Promise.reject(new DOMException("the lock manager is gone", "InvalidStateError"));
      },
      tryHold: (key, work) => inner.tryHold(key, work),
    };
  }

  it.each([
    ["a disk that takes writes", false],
    ["a disk that refuses writes", true],
  ])("a send that fails before anything was written: %s reports on disk only what was written, and the sale is still sent", async (_name, refusing) => {
    const disk = await openIndexedDbSaleStore(new IDBFactory());
    const { outbox, seen } = await makeOutbox(async () => ({ receipt_number: "R-1" }), { store: refusingStore(disk, { refusing }), locks: failingOnceLocks() });
    outbox.start(session("t1"));
    const result = await outbox.submit({ key: "k1", registerId: "reg-t1", body: sale(1) });
    expect(result).toStrictEqual({ kind: "waiting", onDisk: !refusing });
    expect((await disk.all()).map((s) => s.key)).toStrictEqual(refusing ? [] : ["k1"]);
    expect(outbox.current()).toMatchObject({ waiting: 1, notOnDisk: refusing ? 1 : 0 });
    await pass(FIRST_PAUSE_MS + 500);
    expect(sends(seen)).toHaveLength(1);
    expect(outbox.current()).toStrictEqual({ waiting: 0, refused: 0, notOnDisk: 0, waitingForSignIn: false, noRegister: 0, elsewhere: [] });
  });

  it("a sale kept in memory is not moved to the disk while its send runs: a slow write cannot bring it back once delivered", async () => {
    const control = { refusing: true };
    const disk = await openIndexedDbSaleStore(new IDBFactory());
    const refusing = refusingStore(disk, control);
    let slowWrites = false;
    const store: SaleStore = {
      ...refusing,
      put: async (record) => {
        if (control.refusing) return refusing.put(record);
        if (slowWrites) await new Promise((resolve) => setTimeout(resolve, 5_000));
        return refusing.put(record);
      },
    };
    const { outbox, seen } = await makeOutbox(() => new Promise((resolve) => setTimeout(() => resolve({ receipt_number: "R-1" }), 3_000)), { store });
    outbox.start(session("t1"));
    const submitted = outbox.submit({ key: "k1", registerId: "reg-t1", body: sale(1) });
    await pass(500, 100);
    expect(outbox.current().notOnDisk).toBe(1);
    // The disk takes writes again, slowly, and a pass runs while the first send is on the wire.
    control.refusing = false;
    slowWrites = true;
    outbox.start(session("t1"));
    await pass(3_000, 100);
    expect(await submitted).toStrictEqual({ kind: "delivered", reply: { receipt_number: "R-1" } });
    await pass(3 * LONGEST_PAUSE_MS, 1_000);
    expect(sends(seen)).toHaveLength(1);
    expect(await disk.all()).toStrictEqual([]);
    expect(outbox.current()).toStrictEqual({ waiting: 0, refused: 0, notOnDisk: 0, waitingForSignIn: false, noRegister: 0, elsewhere: [] });
  });
});

/** Closes a connection as the engine does when its storage process goes away: "close" fires on it. */
const closeAsTheEngineDoes = (db: IDBDatabase) => forceCloseDatabase(db as unknown as Parameters<typeof forceCloseDatabase>[0]);

/** The factory, with every connection it opens listed, so that a test can close them as the engine would. */
function watchedFactory(factory: IDBFactory, connections: IDBDatabase[]): IDBFactory {
  return Object.assign(Object.create(factory) as IDBFactory, {
    open: (name: string, version?: number) => {
      const request = factory.open(name, version);
      request.addEventListener("success", () => connections.push(request.result));
      return request;
    },
  });
}

describe("a storage connection that the engine closes", () => {
  it("is opened again: the sales on disk stay counted, listed and sent, what another page wrote is read back, and new sales go to disk", async () => {
    const factory = new IDBFactory();
    const connections: IDBDatabase[] = [];
    let up = false;
    const { outbox, logs } = await makeOutbox(
      async () => {
        if (!up) throw new TypeError("Load failed");
        return { receipt_number: "R" };
      },
      { openStore: () => openIndexedDbSaleStore(watchedFactory(factory, connections)) },
    );
    outbox.start(session("t1"));
    await outbox.submit({ key: "k1", registerId: "reg-t1", body: sale(1) });
    await outbox.submit({ key: "k2", registerId: "reg-t1", body: sale(2) });
    expect(outbox.current()).toMatchObject({ waiting: 2, notOnDisk: 0 });
    expect(connections).toHaveLength(1);

    // Another page of the origin keeps a sale; then the engine's storage goes away.
    const other = await openIndexedDbSaleStore(factory);
    await other.put({ key: "k0", tenantId: "t1", registerId: "reg-t1", body: sale(3), createdAt: 1, status: "pending", attempts: 0, lastError: null });
    for (const db of connections) closeAsTheEngineDoes(db);
    await pass(500, 100);
    expect(connections).toHaveLength(2);
    expect(outbox.current()).toStrictEqual({ waiting: 3, refused: 0, notOnDisk: 0, waitingForSignIn: false, noRegister: 0, elsewhere: [] });
    expect((await outbox.entries()).map((e) => [e.key, e.onDisk])).toStrictEqual([
      ["k0", true],
      ["k1", true],
      ["k2", true],
    ]);
    expect(logs.filter((r) => r.level === "warn" && /storage connection was closed/.test(r.message))).toHaveLength(1);

    // Closed again, unnoticed until the next write: that write goes to disk on a new connection.
    for (const db of connections) closeAsTheEngineDoes(db);
    expect(await outbox.submit({ key: "k3", registerId: "reg-t1", body: sale(4) })).toStrictEqual({ kind: "waiting", onDisk: true });
    expect((await other.all()).map((s) => s.key).sort()).toStrictEqual(["k0", "k1", "k2", "k3"]);

    up = true;
    await pass(LONGEST_PAUSE_MS, 1_000);
    expect(await other.all()).toStrictEqual([]);
    expect(outbox.current()).toStrictEqual({ waiting: 0, refused: 0, notOnDisk: 0, waitingForSignIn: false, noRegister: 0, elsewhere: [] });
  });
});

describe("a page whose own IndexedDB stays cut off once its connection is lost, as WebKit's does", () => {
  it("goes on through a new document's: what is on disk is read back and sent, and new sales go to disk", async () => {
    const disk = new IDBFactory();
    const connections: IDBDatabase[] = [];
    let cutOff = false;
    const cutOffFactory = Object.assign(Object.create(disk) as IDBFactory, {
      open: () => {
        throw new DOMException("Connection to Indexed Database server lost. Refresh the page to try again", "UnknownError");
      },
    });
    let freshDocuments = 0;
    const open = pageSaleStoreOpener({
      page: () => (cutOff ? cutOffFactory : watchedFactory(disk, connections)),
      freshDocument: () => {
        freshDocuments += 1;
        return watchedFactory(disk, connections);
      },
    });
    let up = false;
    const { outbox } = await makeOutbox(
      async () => {
        if (!up) throw new TypeError("Load failed");
        return { receipt_number: "R" };
      },
      { openStore: open },
    );
    outbox.start(session("t1"));
    await outbox.submit({ key: "k1", registerId: "reg-t1", body: sale(1) });
    expect(freshDocuments).toBe(0);

    cutOff = true;
    for (const db of connections) closeAsTheEngineDoes(db);
    await pass(500, 100);
    expect(freshDocuments).toBe(1);
    expect(await outbox.submit({ key: "k2", registerId: "reg-t1", body: sale(2) })).toStrictEqual({ kind: "waiting", onDisk: true });
    expect(outbox.current()).toStrictEqual({ waiting: 2, refused: 0, notOnDisk: 0, waitingForSignIn: false, noRegister: 0, elsewhere: [] });
    const onDisk = await openIndexedDbSaleStore(disk);
    expect((await onDisk.all()).map((s) => s.key)).toStrictEqual(["k1", "k2"]);

    up = true;
    await pass(LONGEST_PAUSE_MS, 1_000);
    expect(await onDisk.all()).toStrictEqual([]);
    expect(outbox.current().waiting).toBe(0);
  });

  it("a page that never lost a connection opens its own, and only its own", async () => {
    let freshDocuments = 0;
    const open = pageSaleStoreOpener({
      page: () => undefined,
      freshDocument: () => {
        freshDocuments += 1;
        return new IDBFactory();
      },
    });
    await expect(open()).rejects.toThrow(/no IndexedDB/);
    expect(freshDocuments).toBe(0);
  });
});

describe("cost", () => {
  /** Counts the records read from `inner`. */
  function countingStore(inner: SaleStore, reads: { records: number }): SaleStore {
    return {
      ...inner,
      put: (record) => inner.put(record),
      delete: (key) => inner.delete(key),
      isClosed: () => inner.isClosed(),
      closed: inner.closed,
      get: async (key) => {
        const record = await inner.get(key);
        if (record) reads.records += 1;
        return record;
      },
      all: async () => {
        const records = await inner.all();
        reads.records += records.length;
        return records;
      },
    };
  }

  it("delivering 400 waiting sales reads each record a few times, not every record at every change of the counts", async () => {
    const reads = { records: 0 };
    let up = false;
    const { outbox } = await makeOutbox(
      async () => {
        if (!up) throw new TypeError("Load failed");
        return { receipt_number: "R" };
      },
      { store: countingStore(createMemorySaleStore(), reads) },
    );
    outbox.start(session("t1"));
    for (let n = 0; n < 400; n += 1) await outbox.submit({ key: `k${String(n).padStart(3, "0")}`, registerId: "reg-t1", body: sale(n + 1) });
    const waiting: number[] = [];
    outbox.subscribe((counts) => waiting.push(counts.waiting));
    reads.records = 0;
    up = true;
    outbox.start(session("t1"));
    await pass(LONGEST_PAUSE_MS, 1_000);
    expect(outbox.current().waiting).toBe(0);
    // Every delivery is counted as it happens.
    expect(waiting).toStrictEqual(Array.from({ length: 400 }, (_, i) => 399 - i));
    expect(reads.records).toBeLessThanOrEqual(3 * 400);
  });
});

describe("refused sales, all at once", () => {
  it("\"send all again\" sends every refused sale once more and leaves the waiting ones to their own pace", async () => {
    let refuse = true;
    const { outbox, store, seen } = await makeOutbox(async (_endpoint, options) => {
      if (options.headers?.["Idempotency-Key"] === "waits") throw new TypeError("Load failed");
      if (refuse) throw httpError(422, envelope("invalid_items"));
      return { receipt_number: "R" };
    });
    outbox.start(session("t1"));
    for (const key of ["r1", "r2", "r3"]) await outbox.submit({ key, registerId: "reg-t1", body: sale(1) });
    await outbox.submit({ key: "waits", registerId: "reg-t1", body: sale(2) });
    expect(outbox.current()).toMatchObject({ waiting: 1, refused: 3 });
    refuse = false;
    expect(await outbox.resendAllRefused()).toBe(3);
    await pass(500, 100);
    expect(outbox.current()).toMatchObject({ waiting: 1, refused: 0 });
    expect((await store.all()).map((s) => s.key)).toStrictEqual(["waits"]);
    const sendsOf = (key: string) => sends(seen).filter((s) => s.options.headers?.["Idempotency-Key"] === key).length;
    expect(["r1", "r2", "r3"].map(sendsOf)).toStrictEqual([2, 2, 2]);
    expect(await outbox.resendAllRefused()).toBe(0);
  });
});

describe("a disk that refuses writes", () => {
  it("keeps the sale in memory, sends and retries it, counts it and logs one error for it", async () => {
    const control = { refusing: true };
    const disk = await openIndexedDbSaleStore(new IDBFactory());
    let up = false;
    const { outbox, seen, logs } = await makeOutbox(
      async () => {
        if (!up) throw new TypeError("Load failed");
        return { receipt_number: "R" };
      },
      { store: refusingStore(disk, control) },
    );
    outbox.start(session("t1"));
    expect(await outbox.submit({ key: "k1", registerId: "reg-t1", body: sale(1) })).toStrictEqual({ kind: "waiting", onDisk: false });
    expect(await outbox.submit({ key: "k2", registerId: "reg-t1", body: sale(2) })).toStrictEqual({ kind: "waiting", onDisk: false });
    await pass(3 * FIRST_PAUSE_MS);
    expect(outbox.current()).toStrictEqual({ waiting: 2, refused: 0, notOnDisk: 2, waitingForSignIn: false, noRegister: 0, elsewhere: [] });
    expect((await outbox.entries()).map((e) => [e.key, e.onDisk])).toStrictEqual([
      ["k1", false],
      ["k2", false],
    ]);
    expect(sends(seen).length).toBeGreaterThanOrEqual(4);
    const diskErrors = logs.filter((r) => r.level === "error").map((r) => r.fields.idempotency_key);
    expect(diskErrors).toStrictEqual(["k1", "k2"]);

    up = true;
    await pass(LONGEST_PAUSE_MS);
    expect(outbox.current()).toStrictEqual({ waiting: 0, refused: 0, notOnDisk: 0, waitingForSignIn: false, noRegister: 0, elsewhere: [] });
    expect(await disk.all()).toStrictEqual([]);
  });

  it("moves what it kept in memory to the disk once the disk takes writes again", async () => {
    const control = { refusing: true };
    const disk = await openIndexedDbSaleStore(new IDBFactory());
    const { outbox } = await makeOutbox(
      async () => {
        throw new TypeError("Load failed");
      },
      { store: refusingStore(disk, control) },
    );
    outbox.start(session("t1"));
    await outbox.submit({ key: "k1", registerId: "reg-t1", body: sale(1) });
    expect(outbox.current().notOnDisk).toBe(1);
    control.refusing = false;
    await pass(LONGEST_PAUSE_MS);
    expect(outbox.current()).toMatchObject({ waiting: 1, notOnDisk: 0 });
    expect((await disk.all()).map((s) => s.key)).toStrictEqual(["k1"]);
  });

  it.each([
    ["an engine without IndexedDB", async (): Promise<SaleStore> => Promise.reject(new Error("this engine has no IndexedDB"))],
    ["a database that cannot be opened", async (): Promise<SaleStore> => Promise.reject(new DOMException("denied", "UnknownError"))],
  ])("%s: every sale is kept in memory, sent, and counted as not on disk", async (_name, openStore) => {
    let up = false;
    const { outbox } = await makeOutbox(
      async () => {
        if (!up) throw new TypeError("Load failed");
        return { receipt_number: "R" };
      },
      { openStore },
    );
    outbox.start(session("t1"));
    expect(await outbox.submit({ key: "k1", registerId: "reg-t1", body: sale(1) })).toStrictEqual({ kind: "waiting", onDisk: false });
    expect(outbox.current()).toStrictEqual({ waiting: 1, refused: 0, notOnDisk: 1, waitingForSignIn: false, noRegister: 0, elsewhere: [] });
    up = true;
    await pass(FIRST_PAUSE_MS + 500);
    expect(outbox.current()).toStrictEqual({ waiting: 0, refused: 0, notOnDisk: 0, waitingForSignIn: false, noRegister: 0, elsewhere: [] });
  });

  it("a refusal of a sale kept in memory is kept in memory, and said so", async () => {
    const { outbox } = await makeOutbox(
      async () => {
        throw httpError(422, envelope("invalid_items"));
      },
      { openStore: () => Promise.reject(new Error("no IndexedDB")) },
    );
    outbox.start(session("t1"));
    expect(await outbox.submit({ key: "k1", registerId: "reg-t1", body: sale(1) })).toStrictEqual({ kind: "refused", code: "invalid_items", onDisk: false });
    expect(outbox.current()).toStrictEqual({ waiting: 0, refused: 1, notOnDisk: 1, waitingForSignIn: false, noRegister: 0, elsewhere: [] });
  });
});

describe("stores and registers", () => {
  it("a sale is sent only under a session of its own store", async () => {
    let signedIn = session("t1");
    const tenantsAtSend: string[] = [];
    const { outbox, store, seen } = await makeOutbox(
      async () => {
        tenantsAtSend.push(signedIn.tenant.id);
        throw new TypeError("Load failed");
      },
      { session: () => signedIn },
    );
    outbox.start(signedIn);
    await outbox.submit({ key: "k1", registerId: "reg-t1", body: sale(1) });
    signedIn = session("t2");
    outbox.stop();
    outbox.start(signedIn);
    await pass(5 * 60_000, 1_000);
    expect(tenantsAtSend).toStrictEqual(["t1"]);
    expect((await store.all()).map((s) => s.tenantId)).toStrictEqual(["t1"]);
    expect(seen).toHaveLength(1);
  });

  it("a sale rung up with no register known goes to the store's first register", async () => {
    const { outbox, store, seen } = await makeOutbox(async (endpoint) =>
      endpoint === "pos/registers" ? [{ id: "reg-a" }, { id: "reg-b" }] : { receipt_number: "R-1" },
    );
    outbox.start(session("t1"));
    expect(await outbox.submit({ key: "k1", registerId: null, body: sale(1) })).toStrictEqual({ kind: "delivered", reply: { receipt_number: "R-1" } });
    expect(seen.map((s) => s.endpoint)).toStrictEqual(["pos/registers", "pos/registers/reg-a/sales"]);
    expect(await store.all()).toStrictEqual([]);
  });

  it("waiting sales of another store stay on disk and count as waiting", async () => {
    const { outbox, store } = await makeOutbox(async () => ({}), { session: () => session("t2") });
    await store.put({ key: "old", tenantId: "t1", registerId: "r", body: sale(1), createdAt: 1, status: "pending", attempts: 3, lastError: null });
    outbox.start(session("t2"));
    const counts: number[] = [];
    outbox.subscribe((c) => counts.push(c.waiting));
    await pass(1_000);
    expect(counts).toStrictEqual([1]);
    expect(await store.all()).toHaveLength(1);
  });

  it("records written before the last error's code and status were kept read as they are", async () => {
    const { outbox, store } = await makeOutbox(async () => ({}), { session: () => session("t2") });
    await store.put({ key: "old", tenantId: "t1", registerId: "r", body: sale(1), createdAt: 1, status: "refused", attempts: 0, lastError: "Error: HTTP Error 422: {}" });
    expect(await outbox.entries()).toStrictEqual([
      { key: "old", tenantId: "t1", registerId: "r", body: sale(1), createdAt: 1, status: "refused", attempts: 0, lastError: "Error: HTTP Error 422: {}", onDisk: true, persistence: "disk", storeName: "t1", elsewhere: false },
    ]);
  });
});

// ---------------------------------------------------------------------------------------
// Hundreds of sales against a failing, hanging, reply-losing, lying server in and out of
// outages, with page kills and restarts, two windows, sign-ins to two stores, a disk that
// refuses writes, writes slowly or has its connection closed, and a wall clock that is
// stepped back and forth
// ---------------------------------------------------------------------------------------

function mulberry32(seed: number): () => number {
  let a = seed >>> 0;
  return () => {
    a = (a + 0x6d2b79f5) >>> 0;
    let t = a;
    t = Math.imul(t ^ (t >>> 15), t | 1);
    t ^= t + Math.imul(t ^ (t >>> 7), t | 61);
    return ((t ^ (t >>> 14)) >>> 0) / 4294967296;
  };
}

interface ServerSale {
  key: string;
  tenant: string;
  register: string;
  body: string;
}

/** A store server that answers a repeated key with its first answer. */
class FakeStoreServer {
  readonly sales: ServerSale[] = [];
  readonly byKey = new Map<string, { fingerprint: string; receipt: string }>();
  readonly sendsByKey = new Map<string, string[]>();
  keyReuse = 0;

  take(tenant: string, register: string, key: string, body: string): { status: number; receipt?: string } {
    const fingerprint = `${tenant}|${register}|${body}`;
    (this.sendsByKey.get(key) ?? this.sendsByKey.set(key, []).get(key))?.push(fingerprint);
    const first = this.byKey.get(key);
    if (first) {
      if (first.fingerprint !== fingerprint) this.keyReuse += 1;
      return first.fingerprint === fingerprint ? { status: 201, receipt: first.receipt } : { status: 422 };
    }
    if (body.includes('"refuse-me"')) return { status: 422 };
    const receipt = `R-${this.sales.length + 1}`;
    this.byKey.set(key, { fingerprint, receipt });
    this.sales.push({ key, tenant, register, body });
    return { status: 201, receipt };
  }
}

interface Page {
  dead: boolean;
  windows: SalesOutbox[];
  /** The connections its windows opened to the disk, which the engine may close under them. */
  connections: IDBDatabase[];
  /** Sales whose success reply reached this page. */
  delivered: Set<string>;
}

async function randomRun(seed: number, salesCount: number) {
  const random = mulberry32(seed);
  const chance = (p: number) => random() < p;
  const between = (lo: number, hi: number) => lo + Math.floor(random() * (hi - lo));
  const factory = new IDBFactory();
  const disk = { refusing: false, refuseDeletes: true, slow: false };
  /** Sales whose removal from the disk failed at least once: they may be sent again, rightly. */
  const failedDeletes = new Set<string>();
  let resentAfterDelivery = 0;
  const server = new FakeStoreServer();
  const logs: LoggedRecord[] = [];
  let signedIn: AuthSession | null = session("t1");
  let healthy = false;
  /** Sends in flight; of live pages never more than one per sale. */
  const inFlight = new Set<{ key: string; page: Page; serve: () => void }>();
  let overlaps = 0;
  const never = new Promise<never>(() => undefined);
  const fails = {
    fake200: 0,
    html4xx: 0,
    retryableEnvelope: 0,
    refusingEnvelope: 0,
    serverErrors: 0,
    diskRefusals: 0,
    slowDisk: 0,
    storageCloses: 0,
    clockSteps: 0,
  };

  function pageHttp(page: Page): HttpPort {
    return {
      async request<T>(endpoint: string, options: HttpRequestOptions = {}): Promise<T> {
        const at = signedIn;
        if (endpoint === "pos/registers") {
          await new Promise((resolve) => setTimeout(resolve, between(0, 300)));
          if (page.dead) return never;
          if (!healthy && chance(0.3)) throw new TypeError("Load failed");
          return [{ id: `reg-${at?.tenant.id}` }] as T;
        }
        const key = options.headers?.["Idempotency-Key"] ?? "";
        const register = /^pos\/registers\/([^/]+)\/sales$/.exec(endpoint)?.[1] ?? "";
        const body = JSON.stringify(options.body);
        const serve = () => (at ? server.take(at.tenant.id, register, key, body) : { status: 401 });
        // One sale the server fails every time, healthy or not.
        if (body.includes('"always-fails"')) {
          await new Promise((resolve) => setTimeout(resolve, between(0, 1_500)));
          if (page.dead) return never;
          throw httpError(503, envelope("unavailable", { retryable: true }));
        }
        if ([...inFlight].some((f) => f.key === key && !f.page.dead)) overlaps += 1;
        // Once delivered to this page, a sale is sent again only when its removal from the disk failed.
        if (page.delivered.has(key) && !failedDeletes.has(key)) resentAfterDelivery += 1;
        const flight = { key, page, serve };
        inFlight.add(flight);
        try {
          await new Promise((resolve) => setTimeout(resolve, between(0, 1_500)));
          if (page.dead) return never;
          const roll = healthy ? 1 : random();
          if (!at) throw httpError(401, envelope("unauthorized"));
          if (roll < 0.15) throw new TypeError("Load failed");
          if (roll < 0.22) {
            // A hang: the port gives up after its time limit; the server may still take it.
            await new Promise((resolve) => setTimeout(resolve, 15_000));
            if (page.dead) return never;
            if (chance(0.5)) serve();
            throw new TypeError("Load failed: the store server did not answer within 15 s");
          }
          if (roll < 0.32) {
            serve(); // taken, and the reply lost
            throw new TypeError("Load failed");
          }
          if (roll < 0.37) throw httpError(503, "<html>Service Unavailable</html>");
          if (roll < 0.4) throw new SyntaxError("JSON Parse error");
          if (roll < 0.46) {
            // A gateway's fake success: the server may or may not have the sale.
            fails.fake200 += 1;
            if (chance(0.5)) serve();
            return [{}, null, { status: "queued" }][between(0, 3)] as T;
          }
          if (roll < 0.52) {
            fails.html4xx += 1;
            const status = [403, 404, 409, 413][between(0, 4)] ?? 404;
            throw httpError(status, `<html><body>${status}</body></html>`);
          }
          if (roll < 0.57) {
            fails.retryableEnvelope += 1;
            throw httpError(503, envelope("busy", { retryable: true }, chance(0.5) ? { retry_after: between(0, 20) } : {}));
          }
          if (roll < 0.59) {
            // The server's own refusal of a sale it may have (a lost reply before) or not.
            fails.refusingEnvelope += 1;
            throw httpError(409, envelope("conflict", chance(0.5) ? { retryable: false } : {}));
          }
          if (roll < 0.61) {
            signedIn = null;
            throw httpError(401, envelope("unauthorized"));
          }
          if (roll < 0.68) {
            // An outage: a generic handler's 500, a gateway's 502 or 504 with an envelope that
            // does not say retryable, or none; the server may have recorded the sale first.
            fails.serverErrors += 1;
            if (chance(0.3)) serve();
            const status = [500, 502, 503, 504][between(0, 4)] ?? 500;
            const bodies = ['{"error":{"code":"internal","message":"boom"}}', envelope("upstream", { retryable: false }), "", "<html>Bad Gateway</html>"];
            throw httpError(status, bodies[between(0, bodies.length)]);
          }
          const answer = serve();
          if (answer.status === 422) throw httpError(422, envelope("invalid_items", { retryable: false }));
          if (answer.status !== 201) throw httpError(answer.status, envelope("refused"));
          if (!page.dead) page.delivered.add(key);
          return { receipt_number: answer.receipt } as T;
        } finally {
          inFlight.delete(flight);
        }
      },
    };
  }

  /** The disk of one page: refusing, slow or closed as the run says; its connections listed on the page. */
  function pageStore(page: Page, inner: SaleStore): SaleStore {
    const refusing = refusingStore(inner, disk);
    // A dead page does nothing more: what it had started on the disk has landed or not.
    const alive = async () => {
      if (page.dead) await never;
    };
    return {
      ...refusing,
      get: async (key) => (await alive(), refusing.get(key)),
      all: async () => (await alive(), refusing.all()),
      put: async (record) => {
        await alive();
        if (disk.refusing) return refusing.put(record);
        if (disk.slow) await new Promise((resolve) => setTimeout(resolve, between(0, 3_000)));
        await alive();
        return refusing.put(record);
      },
      delete: async (key) => {
        await alive();
        try {
          return await refusing.delete(key);
        } catch (error) {
          failedDeletes.add(key);
          throw error;
        }
      },
    };
  }

  function startPage(): Page {
    const page: Page = { dead: false, windows: [], connections: [], delivered: new Set() };
    // Both windows of one page share the origin's locks; a killed page's locks go with it.
    const locks = pageSaleLocks();
    for (let i = 0; i < 2; i += 1) {
      const outbox = new SalesOutbox({
        openStore: async () => pageStore(page, await openIndexedDbSaleStore(watchedFactory(factory, page.connections))),
        http: pageHttp(page),
        getSession: async () => signedIn,
        locks,
        logger: recordingLogger(logs),
      });
      if (signedIn) outbox.start(signedIn);
      page.windows.push(outbox);
    }
    return page;
  }

  /** Keys of the sales that a kill of this page loses: those it holds in memory only, or whose first write is on its way. */
  async function inMemoryOnly(page: Page): Promise<string[]> {
    const keys: string[] = [];
    for (const w of page.windows) for (const entry of await w.entries()) if (!entry.onDisk) keys.push(entry.key);
    return keys;
  }

  const lostWithKills = new Set<string>();
  async function kill(page: Page): Promise<void> {
    for (const key of await inMemoryOnly(page)) lostWithKills.add(key);
    page.dead = true;
    for (const w of page.windows) w.stop();
    // The page died with these requests on the wire: the server may or may not get them.
    for (const flight of [...inFlight]) {
      if (flight.page !== page) continue;
      inFlight.delete(flight);
      if (chance(0.5)) flight.serve();
    }
  }

  const made: { key: string; tenant: string; refuse: boolean; poison: boolean }[] = [];
  /** What each checkout told the cashier. */
  const checkouts = new Map<string, SubmitResult>();
  const poisonAt = between(1, 20);
  /** The store of the last sign-in: sales rung up after a 401 still belong to it. */
  let tenant = "t1";
  const signIn = (to: string) => {
    tenant = to;
    signedIn = session(to);
    for (const w of page.windows) w.start(signedIn);
  };
  let page = startPage();
  let kills = 0;
  for (let n = 1; n <= salesCount; n += 1) {
    if (!signedIn && chance(0.3)) signIn(chance(0.8) ? "t1" : "t2");
    if (chance(0.05)) {
      disk.refusing = !disk.refusing;
      if (disk.refusing) fails.diskRefusals += 1;
    }
    if (chance(0.03)) {
      stepWallClock(chance(0.5) ? -3_600_000 : 3_600_000);
      fails.clockSteps += 1;
    }
    if (chance(0.05)) {
      disk.slow = !disk.slow;
      if (disk.slow) fails.slowDisk += 1;
    }
    if (chance(0.04)) {
      // The engine's storage process goes away: every connection of the page is closed under it.
      for (const connection of page.connections.splice(0)) closeAsTheEngineDoes(connection);
      fails.storageCloses += 1;
    }
    const poison = n === poisonAt;
    const refuse = !poison && chance(0.03);
    const key = `pos_sale_${Date.now()}_${n}`;
    made.push({ key, tenant, refuse, poison });
    // The cashier's window rings the sale up; the checkout is not waited for here, and what
    // it tells the cashier counts only while its page lives.
    const ringing = page;
    void ringing.windows[0]
      ?.submit({ key, registerId: chance(0.1) ? null : `reg-${tenant}`, body: sale(n, refuse ? "refuse-me" : poison ? "always-fails" : "v1") }, { answerWithinMs: 4_000 })
      .then((told) => {
        if (!ringing.dead) checkouts.set(key, told);
      });
    await pass(between(0, 4_000));
    if (chance(0.04)) {
      // Sales whose record was not yet on disk when the page died were never rung up.
      await flushStorage();
      await kill(page);
      kills += 1;
      await pass(between(0, 2_000));
      page = startPage();
      // After a restart without a stored session nothing is sold before a sign-in.
      if (!signedIn) signIn(tenant);
    }
  }

  // The server and the disk recover; the cashier signs in to each store in turn.
  healthy = true;
  disk.refusing = false;
  disk.slow = false;
  /** Sales of each store still waiting, besides the one that always fails, once the longest pause is over. */
  const heldBack: string[] = [];
  for (const tenant of ["t1", "t2", "t1"]) {
    signedIn = session(tenant);
    for (const w of page.windows) {
      w.stop();
      w.start(signedIn);
    }
    await pass(LONGEST_PAUSE_MS + 30_000, 1_000);
    const waiting = (await (await openIndexedDbSaleStore(factory)).all()).filter((s) => s.status === "pending" && s.tenantId === tenant);
    heldBack.push(...waiting.filter((s) => !s.body.items[0]?.variant_id.includes("always-fails")).map((s) => s.key));
  }
  const refusedBeforeResend = (await openIndexedDbSaleStore(factory).then((s) => s.all())).filter((s) => s.status === "refused");
  // Every refused sale is sent again by hand: those refused by chance go through, the ones the server always refuses stay refused.
  for (const tenant of ["t1", "t2"]) {
    signedIn = session(tenant);
    for (const w of page.windows) {
      w.stop();
      w.start(signedIn);
    }
    for (const refused of refusedBeforeResend) if (refused.tenantId === tenant) await page.windows[1]?.resend(refused.key);
    await pass(LONGEST_PAUSE_MS, 1_000);
  }
  const left = await (await openIndexedDbSaleStore(factory)).all();
  return { server, made, left, logs, overlaps, kills, fails, lostWithKills, refusedBeforeResend, heldBack, resentAfterDelivery, page, checkouts };
}

describe("hundreds of sales with failures, outages, hangs, lost replies, fake successes, kills, a refusing, slow or closed disk and a stepped clock", () => {
  it.each([1, 2, 3, 4, 5, 6])("seed %i: every sale reaches the server exactly once, or is kept as refused", async (seed) => {
    const { server, made, left, logs, overlaps, kills, fails, lostWithKills, refusedBeforeResend, heldBack, resentAfterDelivery, page, checkouts } = await randomRun(seed, 200);
    // No sale waits behind the one the server always fails once the longest pause is over.
    expect(heldBack).toStrictEqual([]);
    expect(kills).toBeGreaterThan(0);
    expect(overlaps).toBe(0);
    expect(resentAfterDelivery).toBe(0);
    expect(server.keyReuse).toBe(0);
    // The run met every kind of trouble it is meant to.
    for (const [kind, count] of Object.entries(fails)) expect(count, kind).toBeGreaterThan(0);
    expect(refusedBeforeResend.some((s) => !s.body.items[0]?.variant_id.includes("refuse-me"))).toBe(true);

    const onServer = new Map(server.sales.map((s) => [s.key, s]));
    expect(onServer.size).toBe(server.sales.length);
    const refusedKeys = new Set(left.filter((s) => s.status === "refused").map((s) => s.key));
    const leftKeys = new Set(left.map((s) => s.key));
    // Not on disk yet when its page died, and lost with it (a write on its way then may still have landed).
    const gone = (key: string) => lostWithKills.has(key) && !onServer.has(key) && !leftKeys.has(key);
    for (const { key, tenant, refuse, poison } of made) {
      if (gone(key)) {
        // Its checkout had not ended when the page died (its first write still on its way), or
        // it was kept in memory only: the checkout said so, and the log names it.
        const told = checkouts.get(key);
        if (told) {
          expect(told, key).toMatchObject({ onDisk: false });
          expect(logs.some((r) => r.level === "error" && r.fields.idempotency_key === key && /not be kept on disk/.test(r.message)), key).toBe(true);
        }
        continue;
      }
      if (poison) {
        // Never taken, never refused: it waits, and is tried again at its own pace.
        expect(onServer.has(key), key).toBe(false);
        expect(left.find((s) => s.key === key)?.status, key).toBe("pending");
        continue;
      }
      if (refuse) {
        expect(onServer.has(key), key).toBe(false);
        expect(refusedKeys.has(key), key).toBe(true);
        expect(logs.some((r) => r.level === "error" && r.fields.idempotency_key === key)).toBe(true);
      } else {
        expect(onServer.get(key)?.tenant, key).toBe(tenant);
        expect(onServer.get(key)?.register, key).toBe(`reg-${tenant}`);
      }
    }
    expect(left.filter((s) => s.status === "pending").map((s) => s.key)).toStrictEqual(made.filter((m) => m.poison && !gone(m.key)).map((m) => m.key));
    expect([...refusedKeys].sort()).toStrictEqual(made.filter((m) => m.refuse && !gone(m.key)).map((m) => m.key).sort());
    // One disk error per sale at most.
    const diskErrors = logs.filter((r) => /not be kept on disk/.test(r.message)).map((r) => String(r.fields.idempotency_key));
    expect(new Set(diskErrors).size).toBe(diskErrors.length);
    // Many were sent more than once, every time alike.
    const resent = [...server.sendsByKey.values()].filter((sends) => sends.length > 1);
    expect(resent.length).toBeGreaterThan(20);
    for (const sends of resent) expect(new Set(sends).size).toBe(1);
    // The window that resent the refused sales counts what the disk holds, whatever connections were closed on the way.
    expect(page.windows[1]?.current()).toMatchObject({
      waiting: left.filter((s) => s.status === "pending").length,
      refused: left.filter((s) => s.status === "refused").length,
      notOnDisk: 0,
    });
  }, 120_000);
});
