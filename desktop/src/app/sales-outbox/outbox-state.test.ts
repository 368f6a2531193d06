// The outbox's state rules over one table of worlds: where each sale's record is, which
// server address and store it goes to, and what the counts, the list, the banner and the
// close question then say. Every case checks that all of them agree.
import { IDBFactory } from "fake-indexeddb";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import type { AuthSession, HttpPort, HttpRequestOptions } from "../../platform";
import { liveSaleStatus } from "../../features/cashier/checkout";
import { atRiskOf } from "../leave/LeaveQuestion";
import { leaveQuestion } from "../leave/question";
import { pageSaleLocks } from "./locks";
import { FIRST_PAUSE_MS, SalesOutbox, type Persistence, type SubmitResult } from "./outbox";
import { sameServer } from "../../platform/server-address";
import { openIndexedDbSaleStore, type SaleRequest, type SaleStore, type StoredSale } from "./store";

const A = "http://127.0.0.1:4001";
const B = "http://127.0.0.1:4002";

const session = (tenant: string, name = `متجر ${tenant}`): AuthSession => ({
  token: `token-${tenant}`,
  user: { id: "u1", name: "ليلى", email: "l@x.test", role: "cashier", permissions: [] },
  tenant: { id: tenant, name, subdomain: tenant, currency: "SAR" },
});

const BODY: SaleRequest = { items: [{ variant_id: "v1", quantity: 1 }], payments: [{ method: "cash", amount: "5.00" }] };

const nodeSetImmediate = (globalThis as unknown as { setImmediate: (run: () => void) => void }).setImmediate;
async function flushStorage(): Promise<void> {
  for (let i = 0; i < 20; i += 1) await new Promise<void>((resolve) => nodeSetImmediate(resolve));
}
async function pass(ms: number, step = 250): Promise<void> {
  for (let done = 0; done < ms; done += step) {
    await vi.advanceTimersByTimeAsync(Math.min(step, ms - done));
    await flushStorage();
  }
}

beforeEach(() => {
  vi.useFakeTimers({ toFake: ["setTimeout", "clearTimeout", "Date", "performance"], now: 1_765_000_000_000 });
});
afterEach(() => {
  vi.useRealTimers();
});

/** A disk whose writes hang while `frozen`, or fail while `refusing`, as a stuck or full storage does. */
function controlledStore(inner: SaleStore, control: { frozen: boolean; refusing: boolean }) {
  const held: (() => void)[] = [];
  const store: SaleStore = {
    put: async (record) => {
      if (control.refusing) throw Object.assign(new Error("The quota has been exceeded."), { name: "QuotaExceededError" });
      if (control.frozen) await new Promise<void>((resolve) => held.push(resolve));
      return inner.put(record);
    },
    get: (key) => inner.get(key),
    all: () => inner.all(),
    delete: (key) => inner.delete(key),
    isClosed: () => inner.isClosed(),
    closed: inner.closed,
  };
  return { store, thaw: () => held.splice(0).forEach((resolve) => resolve()) };
}

interface Sent {
  endpoint: string;
  options: HttpRequestOptions;
  at: number;
}

/** A store server per address: each lists its registers and takes sales; every request is recorded with the address it was sent to. */
function servers(registers: { value: unknown[] }) {
  const sent: Sent[] = [];
  const http: HttpPort = {
    request: async <T,>(endpoint: string, options: HttpRequestOptions = {}) => {
      sent.push({ endpoint, options, at: performance.now() });
      if (endpoint === "pos/registers") return registers.value as T;
      return { receipt_number: `R-${sent.length}` } as T;
    },
  };
  return { http, sent };
}

async function world(options: { address: string; session: AuthSession; registers?: unknown[] }) {
  const control = { frozen: false, refusing: false };
  const disk = await openIndexedDbSaleStore(new IDBFactory());
  const { store, thaw } = controlledStore(disk, control);
  const registers = { value: options.registers ?? [{ id: "reg-1", name: "1" }] };
  const { http, sent } = servers(registers);
  const now = { address: options.address, session: options.session };
  const outbox = new SalesOutbox({
    openStore: async () => store,
    http,
    getSession: async () => now.session,
    serverAddress: async () => now.address,
    locks: pageSaleLocks(),
    logger: { debug: () => undefined, info: () => undefined, warn: () => undefined, error: () => undefined },
  });
  return { outbox, disk, control, thaw, registers, sent, now };
}

type World = Awaited<ReturnType<typeof world>>;

/** What every reader of the outbox says about the one sale "k1": they must agree. */
async function readers(w: World, result: SubmitResult) {
  const counts = w.outbox.current();
  const [entry] = await w.outbox.entries();
  const state = w.outbox.saleState("k1");
  const close = leaveQuestion("close", atRiskOf(counts, w.outbox.signedInStore()));
  const banner = liveSaleStatus(result, state, 500n, "نقدي (Cash)");
  return { counts, entry, state, close, banner };
}

const sales = (sent: Sent[]) => sent.filter((s) => s.options.method === "POST");

interface Case {
  name: string;
  address: string;
  session: AuthSession;
  registers?: unknown[];
  /** Done to the world before the sale is made. */
  before?: (w: World) => Promise<void> | void;
  /** Done after the sale's first send has ended (or was given up waiting for). */
  after?: (w: World) => Promise<void> | void;
  expect: {
    persistence: Persistence;
    /** The close question's warning line (sale lost when closed now), or none. */
    lostOnClose: boolean;
    /** A text the close question's kept line holds; null: no such line. */
    keptOnClose: string | null;
    /** Words of the banner. */
    banner: RegExp;
    bannerWarns: boolean;
    /** Addresses the sale was posted to, in order. */
    postedTo: (string | undefined)[];
    noRegister: number;
    elsewhere: { storeName: string; server: string | null; count: number }[];
  };
}

const cases: Case[] = [
  {
    name: "a first write still pending: not on the device, counted at risk, and closing asks",
    address: A,
    session: session("t1"),
    before: (w) => void (w.control.frozen = true),
    expect: {
      persistence: "writing",
      lostOnClose: true,
      keptOnClose: "المحفوظ منها على الجهاز",
      banner: /غير محفوظ على الجهاز/,
      bannerWarns: true,
      postedTo: [],
      noRegister: 0,
      elsewhere: [],
    },
  },
  {
    name: "a disk that refuses the sale: kept in memory only, and said so everywhere",
    address: A,
    session: session("t1"),
    registers: [],
    before: (w) => void (w.control.refusing = true),
    expect: {
      persistence: "memory",
      lostOnClose: true,
      keptOnClose: "المحفوظ منها على الجهاز",
      banner: /البيع غير محفوظ على الجهاز/,
      bannerWarns: true,
      postedTo: [],
      noRegister: 1,
      elsewhere: [],
    },
  },
  {
    name: "another address saved after the sale: it waits for its own server and is not sent to the new one",
    address: A,
    session: session("t1"),
    before: (w) => void (w.registers.value = []),
    after: async (w) => {
      w.now.address = B;
      w.registers.value = [{ id: "reg-1", name: "1" }];
      w.outbox.start(w.now.session);
      await pass(FIRST_PAUSE_MS * 4);
    },
    expect: {
      persistence: "disk",
      lostOnClose: false,
      keptOnClose: `بعد تسجيل الدخول إلى المتجر متجر t1 على الخادم ${A}`,
      banner: /يُرسل بعد تسجيل الدخول إلى المتجر متجر t1/,
      bannerWarns: true,
      postedTo: [],
      noRegister: 0,
      elsewhere: [{ storeName: "متجر t1", server: A, count: 1 }],
    },
  },
  {
    name: "signed in to another store of the same server: the sale waits for its own store",
    address: A,
    session: session("t1"),
    before: (w) => void (w.registers.value = []),
    after: async (w) => {
      w.now.session = session("t2");
      w.registers.value = [{ id: "reg-1", name: "1" }];
      w.outbox.start(w.now.session);
      await pass(FIRST_PAUSE_MS * 4);
    },
    expect: {
      persistence: "disk",
      lostOnClose: false,
      keptOnClose: "بعد تسجيل الدخول إلى المتجر متجر t1",
      banner: /يُرسل بعد تسجيل الدخول إلى المتجر متجر t1/,
      bannerWarns: true,
      postedTo: [],
      noRegister: 0,
      elsewhere: [{ storeName: "متجر t1", server: A, count: 1 }],
    },
  },
  {
    name: "a store server with no register: said, kept on disk, and asked again only after a growing pause",
    address: A,
    session: session("t1"),
    registers: [],
    after: async (w) => {
      await pass(FIRST_PAUSE_MS * 7);
      // Asked at the first send, then after 2, 4 and 8 s: never in a tight loop.
      const asks = w.sent.filter((s) => s.endpoint === "pos/registers").map((s) => s.at);
      expect(asks.slice(1).map((at, i) => Math.round((at - asks[i]!) / 1000))).toStrictEqual([2, 4, 8]);
      expect(w.sent.every((s) => s.options.baseUrl === A)).toBe(true);
    },
    expect: {
      persistence: "disk",
      lostOnClose: false,
      keptOnClose: "لا يوجد في سيرفر المتجر صندوق بيع لهذه المحطة، ومحفوظة على الجهاز وتُرسل عند إضافة صندوق",
      banner: /لا يوجد في سيرفر المتجر صندوق بيع لهذه المحطة/,
      bannerWarns: true,
      postedTo: [],
      noRegister: 1,
      elsewhere: [],
    },
  },
  {
    name: "a register that appears later: the waiting sale goes to it, to its own server, and the banner says it reached the server",
    address: A,
    session: session("t1"),
    registers: [],
    after: async (w) => {
      w.registers.value = [{ id: "reg-9", name: "9" }];
      await pass(FIRST_PAUSE_MS + 500);
      expect(sales(w.sent).map((s) => s.endpoint)).toStrictEqual(["pos/registers/reg-9/sales"]);
    },
    expect: {
      persistence: "disk",
      lostOnClose: false,
      keptOnClose: null,
      banner: /^تم إتمام البيع \(.*\) — وصل إلى السيرفر: الفاتورة R-3$/,
      bannerWarns: false,
      postedTo: [A],
      noRegister: 0,
      elsewhere: [],
    },
  },
];

describe("the outbox's state of a sale, as every reader tells it", () => {
  it.each(cases)("$name", async (c) => {
    const w = await world({ address: c.address, session: c.session, registers: c.registers });
    w.outbox.start(c.session);
    await c.before?.(w);
    const submitted = w.outbox.submit({ key: "k1", registerId: null, body: BODY }, { answerWithinMs: 1_000 });
    await pass(1_500);
    const result = await submitted;
    await c.after?.(w);
    const seen = await readers(w, result);
    const { expect: want } = c;

    if (seen.state.kind !== "delivered") {
      expect(seen.entry?.persistence).toBe(want.persistence);
      expect(seen.entry?.onDisk).toBe(want.persistence === "disk");
      expect(seen.state).toMatchObject({ kind: "waiting", persistence: want.persistence });
    }
    // Not on the device: counted so, and the close question warns of it; on it: neither.
    expect(seen.counts.notOnDisk).toBe(seen.state.kind !== "delivered" && want.persistence !== "disk" ? 1 : 0);
    expect(seen.close?.lines.some((line) => line.warning) ?? false).toBe(want.lostOnClose);
    const kept = seen.close?.lines.find((line) => !line.warning)?.text ?? null;
    if (want.keptOnClose === null) expect(kept).toBeNull();
    else expect(kept).toContain(want.keptOnClose);
    // Closing asks whenever the sale has not reached the server.
    expect(seen.close !== null).toBe(seen.state.kind !== "delivered");
    expect(seen.banner.text).toMatch(want.banner);
    expect(seen.banner.warning).toBe(want.bannerWarns);
    expect(sales(w.sent).map((s) => s.options.baseUrl)).toStrictEqual(want.postedTo);
    expect(seen.counts.noRegister).toBe(want.noRegister);
    expect(seen.entry?.noRegister === true && !seen.entry.elsewhere).toBe(want.noRegister > 0);
    expect(seen.counts.elsewhere).toStrictEqual(want.elsewhere);
    // Kept on the disk whenever the disk took it and the server has not.
    const onDisk = (await w.disk.all()).map((s) => s.key);
    expect(onDisk).toStrictEqual(seen.state.kind !== "delivered" && want.persistence === "disk" ? ["k1"] : []);
    w.outbox.stop();
    w.thaw();
  });
});

describe("a sale and its server address", () => {
  it("a frozen first write that completes: the sale is then on the device for every reader", async () => {
    const w = await world({ address: A, session: session("t1"), registers: [] });
    w.outbox.start(w.now.session);
    w.control.frozen = true;
    const submitted = w.outbox.submit({ key: "k1", registerId: null, body: BODY }, { answerWithinMs: 1_000 });
    await pass(1_500);
    const result = await submitted;
    expect(result).toStrictEqual({ kind: "waiting", onDisk: false });
    expect(w.outbox.current().notOnDisk).toBe(1);
    w.control.frozen = false;
    w.thaw();
    await pass(500);
    const seen = await readers(w, result);
    expect([seen.entry?.persistence, seen.counts.notOnDisk, seen.close?.lines.some((line) => line.warning)]).toStrictEqual(["disk", 0, false]);
    expect(seen.banner.text).not.toMatch(/غير محفوظ/);
    w.outbox.stop();
  });

  it("goes once the till is back on its own server and store, there and only there", async () => {
    const w = await world({ address: A, session: session("t1"), registers: [] });
    w.outbox.start(w.now.session);
    await w.outbox.submit({ key: "k1", registerId: null, body: BODY });
    w.now.address = B;
    w.registers.value = [{ id: "reg-1", name: "1" }];
    w.outbox.start(w.now.session);
    await pass(FIRST_PAUSE_MS * 2);
    expect(sales(w.sent)).toStrictEqual([]);
    w.now.address = A;
    w.outbox.start(w.now.session);
    await pass(500);
    expect(sales(w.sent).map((s) => [s.endpoint, s.options.baseUrl])).toStrictEqual([["pos/registers/reg-1/sales", A]]);
    expect(w.sent.every((s) => s.options.baseUrl === A)).toBe(true);
    expect(w.outbox.saleState("k1")).toMatchObject({ kind: "delivered" });
  });

  it("an older record without an address or a store name belongs to the server and store in force when it is read", async () => {
    const w = await world({ address: A, session: session("t1", "متجر الشمال") });
    const older: StoredSale = { key: "old", tenantId: "t1", registerId: "reg-1", body: BODY, createdAt: 1, status: "pending", attempts: 2, lastError: null };
    await w.disk.put(older);
    const [entry] = await w.outbox.entries();
    expect(entry).toMatchObject({ key: "old", server: A, onDisk: true, elsewhere: false });
    w.outbox.start(w.now.session);
    // Read once as belonging to A: a later address does not take it along.
    w.now.address = B;
    await pass(500);
    expect(sales(w.sent)).toStrictEqual([]);
    expect(w.outbox.current().elsewhere).toStrictEqual([{ storeName: "متجر الشمال", server: A, count: 1 }]);
    w.now.address = A;
    w.outbox.start(w.now.session);
    await pass(500);
    expect(sales(w.sent).map((s) => s.options.baseUrl)).toStrictEqual([A]);
  });
});

describe("which addresses name the same store server", () => {
  it.each<[string | null, string | null, boolean]>([
    ["https://pos.example.com", "https://pos.example.com/api/v1", true],
    ["https://pos.example.com/", " HTTPS://POS.example.com/api/v1/ ", true],
    ["http://127.0.0.1:4001", "http://localhost:4001", false],
    ["https://pos.example.com", "https://pos.example.com:8443", false],
    ["https://pos.example.com/store-a", "https://pos.example.com/store-b", false],
    [null, null, false],
  ])("%s and %s: %s", (a, b, same) => {
    expect(sameServer(a, b)).toBe(same);
    expect(sameServer(b, a)).toBe(same);
  });
});
