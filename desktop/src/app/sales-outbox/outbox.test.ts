import { IDBFactory } from "fake-indexeddb";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import type { AuthSession, HttpPort, HttpRequestOptions } from "../../platform";
import type { Logger } from "../../shared/log";
import { pageSaleLocks, type SaleLocks } from "./locks";
import { LONGEST_PAUSE_MS, SalesOutbox, pauseAfter } from "./outbox";
import { createMemorySaleStore, openIndexedDbSaleStore, type SaleRequest, type SaleStore, type StoredSale } from "./store";

// ---------------------------------------------------------------------------------------
// A small world: sessions, a store server with idempotent sales, pages that can be killed.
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

beforeEach(() => {
  vi.useFakeTimers({ toFake: ["setTimeout", "clearTimeout", "Date"], now: 1_765_000_000_000 });
});
afterEach(() => {
  vi.useRealTimers();
});

// ---------------------------------------------------------------------------------------
// Rules, one by one, against a scripted server
// ---------------------------------------------------------------------------------------

type Script = (endpoint: string, options: HttpRequestOptions) => Promise<unknown>;

function scriptedHttp(script: Script, seen: { endpoint: string; options: HttpRequestOptions }[]): HttpPort {
  return {
    request: async <T,>(endpoint: string, options: HttpRequestOptions = {}) => {
      seen.push({ endpoint, options });
      return (await script(endpoint, options)) as T;
    },
  };
}

async function makeOutbox(script: Script, options: { store?: SaleStore; session?: () => AuthSession | null; locks?: SaleLocks } = {}) {
  const seen: { endpoint: string; options: HttpRequestOptions }[] = [];
  const logs: LoggedRecord[] = [];
  const store = options.store ?? (await openIndexedDbSaleStore(new IDBFactory()));
  const current = options.session ?? (() => session("t1"));
  const outbox = new SalesOutbox({
    openStore: async () => store,
    http: scriptedHttp(script, seen),
    getSession: async () => current(),
    locks: options.locks ?? pageSaleLocks(),
    logger: recordingLogger(logs),
  });
  return { outbox, store, seen, logs };
}

const httpError = (status: number, body = "{}") => new Error(`HTTP Error ${status}: ${body}`);

describe("one sale", () => {
  it("is on disk before its first send and leaves the outbox once the server takes it", async () => {
    let storedAtSend: StoredSale[] = [];
    const { outbox, store, seen } = await makeOutbox(async () => {
      storedAtSend = await store.all();
      return { receipt_number: "R-1" };
    });
    outbox.start(session("t1"));
    const reply = outbox.submit({ key: "k1", registerId: "reg-t1", body: sale(1) });
    await pass(100);
    expect(await reply).toStrictEqual({ receipt_number: "R-1" });
    expect(storedAtSend.map((s) => [s.key, s.tenantId, s.registerId, s.status])).toStrictEqual([["k1", "t1", "reg-t1", "pending"]]);
    expect(seen).toStrictEqual([
      { endpoint: "pos/registers/reg-t1/sales", options: { method: "POST", headers: { "Idempotency-Key": "k1" }, body: sale(1) } },
    ]);
    expect(await store.all()).toStrictEqual([]);
    expect(outbox.current()).toStrictEqual({ waiting: 0, refused: 0, waitingForSignIn: false });
  });

  it.each<[string, unknown, "pending" | "refused", boolean]>([
    ["no connection", new TypeError("Load failed"), "pending", true],
    ["the time limit", new TypeError("Load failed: the store server did not answer within 15 s"), "pending", true],
    ["a server error", httpError(503), "pending", true],
    ["a reply that is not JSON", new SyntaxError("JSON Parse error: Unrecognized token '<'"), "pending", true],
    ["too many requests", httpError(429), "pending", true],
    ["a refusal of the sale", httpError(422, '{"error":{"code":"invalid_items"}}'), "refused", false],
    ["a bad request", httpError(400), "refused", false],
    ["a missing register", httpError(404), "refused", false],
  ])("%s keeps it %s; retried: %s", async (_name, failure, status, retried) => {
    let fail = true;
    const { outbox, store, seen, logs } = await makeOutbox(async () => {
      if (fail) throw failure;
      return { receipt_number: "R-1" };
    });
    outbox.start(session("t1"));
    expect(await Promise.all([outbox.submit({ key: "k1", registerId: "reg-t1", body: sale(1) }), pass(100)]).then(([r]) => r)).toBeNull();
    const [kept] = await store.all();
    expect(kept).toMatchObject({ key: "k1", status, attempts: retried ? 1 : 0, lastError: expect.any(String) });
    expect(outbox.current()).toMatchObject(status === "pending" ? { waiting: 1, refused: 0 } : { waiting: 0, refused: 1 });
    const errors = logs.filter((r) => r.level === "error");
    expect(errors.map((r) => r.fields.idempotency_key)).toStrictEqual(retried ? [] : ["k1"]);

    fail = false;
    await pass(pauseAfter(1));
    expect(seen.length).toBe(retried ? 2 : 1);
    expect(new Set(seen.map((s) => JSON.stringify(s.options)))).toHaveProperty("size", 1);
    expect((await store.all()).length).toBe(retried ? 0 : 1);
  });

  it("a 401 waits for the next sign-in, then goes under the same key", async () => {
    let signedIn: AuthSession | null = session("t1");
    let answer = 401;
    const { outbox, store, seen } = await makeOutbox(
      async () => {
        if (answer === 401) {
          signedIn = null; // the HTTP port ends the stored session
          throw httpError(401);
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
    expect(outbox.current()).toStrictEqual({ waiting: 2, refused: 0, waitingForSignIn: true });

    signedIn = session("t1");
    outbox.start(signedIn);
    await pass(1_000);
    expect(seen.map((s) => s.options.headers?.["Idempotency-Key"])).toStrictEqual(["k1", "k1", "k2"]);
    expect(await store.all()).toStrictEqual([]);
  });

  it("the pause grows from a few seconds to a minute and the send is resumed after it", async () => {
    expect([1, 2, 3, 4, 5, 6, 7, 50].map(pauseAfter)).toStrictEqual([2_000, 4_000, 8_000, 16_000, 32_000, 60_000, 60_000, 60_000]);
    const sentAt: number[] = [];
    const { outbox } = await makeOutbox(
      async () => {
        sentAt.push(Date.now());
        throw new TypeError("Load failed");
      },
      { store: createMemorySaleStore() },
    );
    outbox.start(session("t1"));
    const t0 = Date.now();
    await outbox.submit({ key: "k1", registerId: "reg-t1", body: sale(1) });
    await pass(5 * 60_000, 500);
    const gaps = sentAt.slice(1).map((t, i) => t - (sentAt[i] ?? t0));
    expect(gaps.slice(0, 7)).toStrictEqual([2_000, 4_000, 8_000, 16_000, 32_000, 60_000, 60_000]);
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
    const { outbox, store, seen } = await makeOutbox(async (endpoint) => (endpoint === "pos/registers" ? [{ id: "reg-a" }, { id: "reg-b" }] : {}));
    outbox.start(session("t1"));
    expect(await outbox.submit({ key: "k1", registerId: null, body: sale(1) })).toStrictEqual({});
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
});

// ---------------------------------------------------------------------------------------
// Hundreds of sales against a failing, hanging, reply-losing server, with page kills and
// restarts, two windows and sign-ins to two stores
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
}

async function randomRun(seed: number, salesCount: number) {
  const random = mulberry32(seed);
  const chance = (p: number) => random() < p;
  const between = (lo: number, hi: number) => lo + Math.floor(random() * (hi - lo));
  const factory = new IDBFactory();
  const server = new FakeStoreServer();
  const logs: LoggedRecord[] = [];
  let signedIn: AuthSession | null = session("t1");
  let healthy = false;
  /** Sends in flight; of live pages never more than one per sale. */
  const inFlight = new Set<{ key: string; page: Page; serve: () => void }>();
  let overlaps = 0;
  const never = new Promise<never>(() => undefined);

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
        if ([...inFlight].some((f) => f.key === key && !f.page.dead)) overlaps += 1;
        const flight = { key, page, serve };
        inFlight.add(flight);
        try {
          await new Promise((resolve) => setTimeout(resolve, between(0, 1_500)));
          if (page.dead) return never;
          const roll = healthy ? 1 : random();
          if (!at) throw httpError(401);
          if (roll < 0.2) throw new TypeError("Load failed");
          if (roll < 0.3) {
            // A hang: the port gives up after its time limit; the server may still take it.
            await new Promise((resolve) => setTimeout(resolve, 15_000));
            if (page.dead) return never;
            if (chance(0.5)) serve();
            throw new TypeError("Load failed: the store server did not answer within 15 s");
          }
          if (roll < 0.42) {
            serve(); // taken, and the reply lost
            throw new TypeError("Load failed");
          }
          if (roll < 0.5) throw httpError(503);
          if (roll < 0.55) throw new SyntaxError("JSON Parse error");
          if (roll < 0.57) {
            signedIn = null;
            throw httpError(401);
          }
          const answer = serve();
          if (answer.status !== 201) throw httpError(answer.status);
          return { receipt_number: answer.receipt } as T;
        } finally {
          inFlight.delete(flight);
        }
      },
    };
  }

  function startPage(): Page {
    const page: Page = { dead: false, windows: [] };
    // Both windows of one page share the origin's locks; a killed page's locks go with it.
    const locks = pageSaleLocks();
    for (let i = 0; i < 2; i += 1) {
      const outbox = new SalesOutbox({
        openStore: () => openIndexedDbSaleStore(factory),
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

  function kill(page: Page): void {
    page.dead = true;
    for (const w of page.windows) w.stop();
    // The page died with these requests on the wire: the server may or may not get them.
    for (const flight of [...inFlight]) {
      if (flight.page !== page) continue;
      inFlight.delete(flight);
      if (chance(0.5)) flight.serve();
    }
  }

  const made: { key: string; tenant: string; refuse: boolean }[] = [];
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
    const refuse = chance(0.03);
    const key = `pos_sale_${Date.now()}_${n}`;
    made.push({ key, tenant, refuse });
    // The cashier's window rings the sale up; the checkout is not waited for here.
    void page.windows[0]?.submit({ key, registerId: chance(0.1) ? null : `reg-${tenant}`, body: sale(n, refuse ? "refuse-me" : "v1") });
    await pass(between(0, 4_000));
    if (chance(0.04)) {
      // Sales whose record was not yet on disk when the page died were never rung up.
      await flushStorage();
      kill(page);
      kills += 1;
      await pass(between(0, 2_000));
      page = startPage();
      // After a restart without a stored session nothing is sold before a sign-in.
      if (!signedIn) signIn(tenant);
    }
  }

  // The server recovers; the cashier signs in to each store in turn.
  healthy = true;
  for (const tenant of ["t1", "t2", "t1"]) {
    signedIn = session(tenant);
    for (const w of page.windows) {
      w.stop();
      w.start(signedIn);
    }
    await pass(3 * 60_000, 1_000);
  }
  const left = await (await openIndexedDbSaleStore(factory)).all();
  return { server, made, left, logs, overlaps, kills };
}

describe("hundreds of sales with failures, hangs, lost replies, kills and restarts", () => {
  it.each([1, 2, 3])("seed %i: every sale reaches the server exactly once, or is kept as refused", async (seed) => {
    const { server, made, left, logs, overlaps, kills } = await randomRun(seed, 150);
    expect(kills).toBeGreaterThan(0);
    expect(overlaps).toBe(0);
    expect(server.keyReuse).toBe(0);

    const onServer = new Map(server.sales.map((s) => [s.key, s]));
    expect(onServer.size).toBe(server.sales.length);
    const refusedKeys = new Set(left.filter((s) => s.status === "refused").map((s) => s.key));
    for (const { key, tenant, refuse } of made) {
      if (refuse) {
        expect(onServer.has(key), key).toBe(false);
        expect(refusedKeys.has(key), key).toBe(true);
        expect(logs.some((r) => r.level === "error" && r.fields.idempotency_key === key)).toBe(true);
      } else {
        expect(onServer.get(key)?.tenant, key).toBe(tenant);
        expect(onServer.get(key)?.register, key).toBe(`reg-${tenant}`);
      }
    }
    expect(left.filter((s) => s.status === "pending")).toStrictEqual([]);
    expect(server.sales.length).toBe(made.filter((m) => !m.refuse).length);
    // Many were sent more than once, every time alike.
    const resent = [...server.sendsByKey.values()].filter((sends) => sends.length > 1);
    expect(resent.length).toBeGreaterThan(20);
    for (const sends of resent) expect(new Set(sends).size).toBe(1);
  }, 120_000);
});
