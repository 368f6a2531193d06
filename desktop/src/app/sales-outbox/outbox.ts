// The sales outbox: every sale is kept on disk before it is first sent, and sent again in
// the background, always under its own idempotency key with the same body, until the store
// server names it in a sale result or refuses it for good (a 4xx with its own error
// envelope). It runs from sign-in to sign-out, whichever view is shown.
import type { AuthSession, HttpPort } from "../../platform";
import { isRedirectRefused } from "../../platform/contract/http-error";
import { isUnreadableReply } from "../../platform/contract/reply-body";
import { firstRegisterId, readSaleResult, readStoreServerFailure, SALE_NUMBER_MEMBERS, type SaleResult } from "../../platform/contract/store-server";
import type { Logger } from "../../shared/log";
import type { SaleLocks } from "./locks";
import { sameServer, serverAddressOf } from "../../platform/server-address";
import type { SaleRequest, SaleStore, StoredSale } from "./store";

export type { SaleResult };

export interface NewSale {
  key: string;
  registerId: string | null;
  body: SaleRequest;
}

export interface SubmitOptions {
  /**
   * How long the caller waits for the first send. When it has not ended by then the sale
   * is reported waiting, and the send goes on in the outbox like any other.
   */
  answerWithinMs?: number;
}

/**
 * Where a sale's record is: only in this page's memory (the disk refused it), on its way to
 * the disk (a write not yet completed), or on the disk. Only "disk" survives a stop.
 */
export type Persistence = "memory" | "writing" | "disk";

/** How a checkout's own send ended, for its banner. */
export type SubmitResult =
  | { kind: "delivered"; reply: SaleResult }
  /** Kept and sent again later; `onDisk` false: kept in memory only, lost if the workstation stops. */
  | { kind: "waiting"; onDisk: boolean }
  /** The server refused it with its own error; kept, listed, sent again only on request. */
  | { kind: "refused"; code: string; onDisk: boolean }
  /** No signed-in store to send it to: not kept. */
  | { kind: "notKept" };

export interface OutboxCounts {
  /** Sales kept and not yet taken by the server. */
  waiting: number;
  /** Sales the server refused; kept until they are sent again by hand. */
  refused: number;
  /** Sales, waiting or refused, not yet on the disk (in memory, or their write not completed): lost if the workstation stops now. */
  notOnDisk: number;
  /** A 401 ended the session: nothing is sent until the next sign-in. */
  waitingForSignIn: boolean;
  /** Waiting sales of the signed-in store that wait for a register on its server. */
  noRegister: number;
  /** Waiting sales of another store or server address than the signed-in one, by store: they go only after signing in there. */
  elsewhere: readonly ElsewhereCount[];
}

/** Sales kept for a store the till is not signed in to now: they go only after signing in there. */
export interface ElsewhereCount {
  storeName: string;
  server: string | null;
  count: number;
}

/** One sale still in the outbox, as the list shows it. */
export interface OutboxEntry extends StoredSale {
  onDisk: boolean;
  persistence: Persistence;
  /** The store's name as the cashier knows it. */
  storeName: string;
  /** Of another store or server address than the signed-in one: it is not sent now. */
  elsewhere: boolean;
}

/** One sale as a checkout's banner follows it after the checkout. */
export type SaleState =
  | { kind: "waiting"; persistence: Persistence; noRegister: boolean; elsewhere: boolean; storeName: string }
  | { kind: "refused"; code: string; persistence: Persistence }
  | { kind: "delivered"; reply: SaleResult }
  /** Not known to this page: taken by another window, or never kept. */
  | { kind: "unknown" };

export interface SalesOutboxDeps {
  /** Opened on first use, so that a page that never sells never opens the database. */
  openStore: () => Promise<SaleStore>;
  http: HttpPort;
  getSession: () => Promise<AuthSession | null>;
  /**
   * The store-server address in force, in the page's form; requests go there. Absent: sales
   * are not tied to an address and go through the HTTP port's own.
   */
  serverAddress?: () => Promise<string | null>;
  locks: SaleLocks;
  logger: Logger;
  /** When a sale was made, for its record and its order: the wall clock. */
  now?: () => number;
  /** What pauses are measured on: a clock that no one can step back. */
  monotonicNow?: () => number;
}

/** Pause after a sale's first failed send; it doubles with each further failure of that sale. */
export const FIRST_PAUSE_MS = 2_000;
export const LONGEST_PAUSE_MS = 60_000;
/** The shortest wait when the server names its own (`retry_after` 0 would resend at once, for ever). */
const SHORTEST_SERVER_PAUSE_MS = 1_000;
/** The longest wait the server may name: a `retry_after` of weeks must not park a sale for weeks. */
export const LONGEST_SERVER_PAUSE_MS = 15 * 60_000;

/** The pause a server's `retry_after` (seconds) asks for, within the outbox's bounds. */
export function serverPause(retryAfterSeconds: number): number {
  return Math.min(LONGEST_SERVER_PAUSE_MS, Math.max(SHORTEST_SERVER_PAUSE_MS, retryAfterSeconds * 1000));
}

export function pauseAfter(failures: number): number {
  if (failures <= 0) return 0;
  return Math.min(LONGEST_PAUSE_MS, FIRST_PAUSE_MS * 2 ** Math.min(failures - 1, 16));
}

type SendOutcome =
  | { kind: "sent"; reply: SaleResult }
  | { kind: "retry" }
  | { kind: "refused"; code: string }
  | { kind: "signIn" }
  /** Not this sender's to send now: gone, refused, not yet due, or of another store than the session's. */
  | { kind: "skipped" };

/** How old the outbox's picture of the disk may grow before a pass reads the disk again (another window may have added sales). */
const REREAD_AFTER_MS = LONGEST_PAUSE_MS;

/** Statuses that say "not now" rather than "never", whatever the body says. */
const PASSING_STATUSES = new Set([408, 425, 429]);

/**
 * Whether a failed send is the server refusing the sale for good: its own error envelope,
 * not marked retryable, on a 4xx that is not a "not now" (401 is the sign-in's). A 5xx is
 * a server in trouble, whatever its body says: it may even have recorded the sale, and it
 * answers the same key again once it is back.
 */
function isFinalRefusal(status: number, envelope: { retryable: boolean } | null): boolean {
  return envelope !== null && !envelope.retryable && status >= 400 && status < 500 && status !== 401 && !PASSING_STATUSES.has(status);
}

function errorText(error: unknown): string {
  const text = error instanceof Error ? `${error.name}: ${error.message}` : String(error);
  return text.length > 300 ? `${text.slice(0, 300)}…` : text;
}

function replyText(reply: unknown): string {
  let text: string;
  try {
    text = JSON.stringify(reply) ?? String(reply);
  } catch {
    text = String(reply);
  }
  return text.length > 200 ? `${text.slice(0, 200)}…` : text;
}

/** The failure of a sale rung up without a register when its store's server lists none. */
class NoRegisterError extends Error {
  constructor() {
    super("the store server has no register for this till");
    this.name = "NoRegisterError";
  }
}

/** How many delivered sales a page remembers for the banners that follow them. */
const REMEMBERED_DELIVERIES = 50;

/** The record with the failure's details; the no-register mark is kept only while it holds. */
function withDetails(sale: StoredSale, details: Pick<StoredSale, "lastError" | "lastErrorCode" | "lastStatus" | "noRegister">): StoredSale {
  const { noRegister: _was, ...rest } = sale;
  const { noRegister, ...others } = details;
  return noRegister ? { ...rest, ...others, noRegister: true } : { ...rest, ...others };
}

const byAge = (a: StoredSale, b: StoredSale) => a.createdAt - b.createdAt || (a.key < b.key ? -1 : a.key > b.key ? 1 : 0);

export class SalesOutbox {
  private readonly deps: SalesOutboxDeps;
  private readonly now: () => number;
  private readonly monotonicNow: () => number;
  private running = false;
  private signedInTenant: string | null = null;
  private signedInStoreName: string | null = null;
  /** The address in force as last read; undefined until read (or when sales are not tied to one). */
  private address: string | null | undefined = undefined;
  /** The address an older record without one was taken to belong to, the first time it was read. */
  private readonly adopted = new Map<string, string>();
  /** Sales this page saw delivered, newest last: what the banners that follow them show. */
  private readonly delivered = new Map<string, SaleResult>();
  private waitingForSignIn = false;
  /** Each waiting sale's failures and the monotonic time of its next try; none: due now. */
  private readonly retries = new Map<string, { failures: number; dueAt: number }>();

  /**
   * Every sale in the outbox as this page last wrote or read it, on disk or in memory: what
   * is counted, listed and picked for a pass, without reading the disk each time. The disk
   * stays the record; a send reads its sale afresh under the sale's lock.
   */
  private readonly known = new Map<string, StoredSale>();
  private readonly tally = new Map<string, number>();
  /** Whether `known` holds what the disk held since the store was last opened, and when it was read. */
  private loaded = false;
  private readAt = -Infinity;
  private reading: Promise<void> | null = null;
  private readAgain = false;
  /** Sales changed here while the disk is read: the read's older copy of them is not taken. */
  private changedWhileReading: Set<string> | null = null;
  /** Sales whose write or removal is on its way to the disk, with how many. */
  private readonly settling = new Map<string, number>();

  /** The latest record of every sale whose last write did not reach the disk. */
  private readonly unsaved = new Map<string, StoredSale>();
  /**
   * Where each sale that has not yet reached the disk is: "writing" while its first write is
   * on its way, "memory" once a write failed. A sale not here is on the disk. Everything
   * that tells the cashier whether a sale is safe reads this one map.
   */
  private readonly persistence = new Map<string, Exclude<Persistence, "disk">>();

  private timer: ReturnType<typeof setTimeout> | undefined;
  private timerDue = Infinity;
  private pass: Promise<void> | null = null;
  private passAgain = false;
  private counts: OutboxCounts = { waiting: 0, refused: 0, notOnDisk: 0, waitingForSignIn: false, noRegister: 0, elsewhere: [] };
  private readonly listeners = new Set<(counts: OutboxCounts) => void>();
  private readonly watchers = new Set<() => void>();

  private storeOpening: Promise<SaleStore> | null = null;
  private openedStore: SaleStore | null = null;
  private reopenTimer: ReturnType<typeof setTimeout> | undefined;
  private reopenFailures = 0;

  constructor(deps: SalesOutboxDeps) {
    this.deps = deps;
    this.now = deps.now ?? Date.now;
    this.monotonicNow = deps.monotonicNow ?? (() => performance.now());
  }

  /** At sign-in (and when a stored session is taken up at start): everything waiting goes now. */
  start(session: AuthSession | null): void {
    this.running = true;
    this.signedInTenant = session?.tenant.id ?? null;
    this.signedInStoreName = session?.tenant.name ?? null;
    this.waitingForSignIn = false;
    this.retries.clear();
    // The first pass reads the disk again: another window or an earlier run may have added sales.
    this.readAt = -Infinity;
    this.publish();
    // The address may have changed while no one was signed in: what is listed as whose follows it.
    void this.currentAddress();
    this.requestPass();
  }

  /** The address in force now, read afresh; null when none is stored, undefined when sales are not tied to one. */
  private async currentAddress(): Promise<string | null | undefined> {
    if (!this.deps.serverAddress) return undefined;
    const address = await this.deps.serverAddress().catch(() => null);
    if (address !== this.address) {
      this.address = address;
      this.publish();
    }
    return address;
  }

  /** A record as this page takes it: an older one without an address belongs to the one in force when it is first read. */
  private adopt(sale: StoredSale): StoredSale {
    if (sale.server !== undefined) return sale;
    let server = this.adopted.get(sale.key);
    if (server === undefined) {
      if (typeof this.address !== "string") return sale;
      server = this.address;
      this.adopted.set(sale.key, server);
    }
    return { ...sale, server };
  }

  /** Whether a sale belongs to the signed-in store on the address in force: only such a sale is sent. */
  private isHere(sale: StoredSale, tenantId: string | null | undefined, address = this.address): boolean {
    if (sale.tenantId !== tenantId) return false;
    if (address === undefined || sale.server === undefined) return true;
    return sameServer(sale.server, address);
  }

  /** Whether a sale is shown as another store's: only while a store is signed in. */
  private isElsewhere(sale: StoredSale): boolean {
    return this.signedInTenant !== null && !this.isHere(sale, this.signedInTenant);
  }

  private storeNameOf(sale: StoredSale): string {
    if (sale.tenantName) return sale.tenantName;
    return sale.tenantId === this.signedInTenant && this.signedInStoreName ? this.signedInStoreName : sale.tenantId;
  }

  private persistenceOf(key: string): Persistence {
    return this.persistence.get(key) ?? "disk";
  }

  /** One sale as a banner shows it, from the same state as the counts, the list and the questions. */
  saleState(key: string): SaleState {
    const delivered = this.delivered.get(key);
    if (delivered) return { kind: "delivered", reply: delivered };
    const sale = this.known.get(key);
    if (!sale) return { kind: "unknown" };
    const persistence = this.persistenceOf(key);
    if (sale.status === "refused") return { kind: "refused", code: sale.lastErrorCode ?? String(sale.lastStatus ?? ""), persistence };
    return {
      kind: "waiting",
      persistence,
      noRegister: sale.noRegister === true,
      elsewhere: this.isElsewhere(sale),
      storeName: this.storeNameOf(sale),
    };
  }

  /** At sign-out: nothing more is sent; what waits stays for the next sign-in. */
  stop(): void {
    this.running = false;
    this.signedInTenant = null;
    this.signedInStoreName = null;
    this.clearTimer();
    this.publish();
  }

  /** The name of the store signed in to now; null when none is. */
  signedInStore(): string | null {
    return this.signedInStoreName;
  }

  current(): OutboxCounts {
    return this.counts;
  }

  /** Called whenever the counts change. */
  subscribe(listener: (counts: OutboxCounts) => void): () => void {
    this.listeners.add(listener);
    void this.ensureLoaded();
    return () => this.listeners.delete(listener);
  }

  /** Called after every change to any sale in the outbox (a send, a failure, a resend). */
  watch(watcher: () => void): () => void {
    this.watchers.add(watcher);
    return () => this.watchers.delete(watcher);
  }

  /** Every sale still in the outbox, oldest first. */
  async entries(): Promise<OutboxEntry[]> {
    await this.ensureLoaded();
    return [...this.known.values()].sort(byAge).map((sale) => {
      const persistence = this.persistenceOf(sale.key);
      return { ...sale, persistence, onDisk: persistence === "disk", storeName: this.storeNameOf(sale), elsewhere: this.isElsewhere(sale) };
    });
  }

  /**
   * Keeps the sale (on disk, or in memory when the disk refuses it), then sends it once.
   * Resolves with how that send ended, or, when `answerWithinMs` has passed first, with the
   * sale waiting; a sale not taken waits in the outbox. Never rejects.
   */
  async submit(sale: NewSale, options: SubmitOptions = {}): Promise<SubmitResult> {
    const session = await this.deps.getSession().catch(() => null);
    const tenantId = this.signedInTenant ?? session?.tenant.id ?? null;
    if (!tenantId) {
      this.deps.logger.error("sale not kept: no signed-in store to send it to", { idempotency_key: sale.key });
      return { kind: "notKept" };
    }
    const server = await this.currentAddress();
    const tenantName = (session?.tenant.id === tenantId ? session.tenant.name : null) ?? this.signedInStoreName;
    const record: StoredSale = {
      key: sale.key,
      tenantId,
      ...(tenantName ? { tenantName } : {}),
      ...(typeof server === "string" ? { server } : {}),
      registerId: sale.registerId,
      body: sale.body,
      createdAt: this.now(),
      status: "pending",
      attempts: 0,
      lastError: null,
    };
    // On disk only once a write of it has completed: the same state the counts and the questions read.
    const onDisk = () => this.known.has(record.key) && this.persistenceOf(record.key) === "disk";
    const sending = this.firstSend(record);
    const outcome = options.answerWithinMs === undefined ? await sending : await within(sending, options.answerWithinMs);
    if (outcome === null) {
      this.deps.logger.info("the sale's first send has not ended; the checkout goes on and the outbox carries on with the sale", {
        idempotency_key: record.key,
      });
      return { kind: "waiting", onDisk: onDisk() };
    }
    switch (outcome.kind) {
      case "sent":
        return { kind: "delivered", reply: outcome.reply };
      case "refused":
        return { kind: "refused", code: outcome.code, onDisk: onDisk() };
      default:
        return { kind: "waiting", onDisk: onDisk() };
    }
  }

  /**
   * Sends a refused sale again, with its own key and body, under the same rules as any
   * waiting sale. Resolves false when the sale is not (or no longer) refused.
   */
  async resend(key: string): Promise<boolean> {
    const done = await this.markWaiting(key);
    if (done) this.requestPass();
    return done;
  }

  /** Sends every refused sale again, as `resend` does each; resolves with how many. */
  async resendAllRefused(): Promise<number> {
    await this.ensureLoaded();
    const refused = [...this.known.values()].filter((sale) => sale.status === "refused").sort(byAge);
    let count = 0;
    for (const sale of refused) if (await this.markWaiting(sale.key)) count += 1;
    if (count > 0) this.requestPass();
    return count;
  }

  private async markWaiting(key: string): Promise<boolean> {
    return this.deps.locks.hold(key, async () => {
      const sale = await this.read(key);
      if (!sale || sale.status !== "refused") return false;
      this.retries.delete(key);
      await this.write({ ...sale, status: "pending" });
      this.deps.logger.info("refused sale sent again by hand", { idempotency_key: key });
      return true;
    });
  }

  /** The sale's first send, under its lock, which is taken before the record exists: no background sender can pick it up meanwhile. */
  private async firstSend(record: StoredSale): Promise<SendOutcome> {
    let written = false;
    let outcome: SendOutcome;
    try {
      outcome = await this.deps.locks.hold(record.key, async () => {
        await this.write(record, { isNew: true });
        written = true;
        return this.sendHeld(record.key, { due: true });
      });
    } catch (error) {
      this.deps.logger.error("sale send failed", { idempotency_key: record.key, error: errorText(error) });
      if (!written) {
        // Failed before anything was kept (the lock could not be had): kept now, and sent by a later pass.
        await this.write(record, { isNew: true });
      }
      this.retries.set(record.key, { failures: 1, dueAt: this.monotonicNow() + FIRST_PAUSE_MS });
      outcome = { kind: "retry" };
    }
    this.afterSend(outcome);
    return outcome;
  }

  // -------------------------------------------------------------------------------------
  // What the outbox knows: counted and listed from memory, read from the disk now and then

  private remember(sale: StoredSale): void {
    const before = this.known.get(sale.key);
    if (before) this.tally.set(before.status, (this.tally.get(before.status) ?? 0) - 1);
    this.known.set(sale.key, sale);
    this.tally.set(sale.status, (this.tally.get(sale.status) ?? 0) + 1);
    this.changedWhileReading?.add(sale.key);
    this.publish();
  }

  private forget(key: string): void {
    const before = this.known.get(key);
    if (before) {
      this.tally.set(before.status, (this.tally.get(before.status) ?? 0) - 1);
      this.known.delete(key);
    }
    this.changedWhileReading?.add(key);
    this.publish();
  }

  /** Tells the watchers, and the listeners when the counts changed. */
  private publish(): void {
    let noRegister = 0;
    const elsewhere = new Map<string, ElsewhereCount>();
    for (const sale of this.known.values()) {
      if (sale.status === "pending" && this.isElsewhere(sale)) {
        const storeName = this.storeNameOf(sale);
        const server = sale.server ?? null;
        const id = `${sale.tenantId}\n${serverAddressOf(server) ?? ""}`;
        const group = elsewhere.get(id) ?? { storeName, server, count: 0 };
        elsewhere.set(id, { ...group, count: group.count + 1 });
      } else if (sale.status === "pending" && sale.noRegister && !this.isElsewhere(sale)) {
        noRegister += 1;
      }
    }
    let notOnDisk = 0;
    for (const key of this.persistence.keys()) if (this.known.has(key)) notOnDisk += 1;
    const next: OutboxCounts = {
      waiting: this.tally.get("pending") ?? 0,
      refused: this.tally.get("refused") ?? 0,
      notOnDisk,
      waitingForSignIn: this.waitingForSignIn,
      noRegister,
      elsewhere: [...elsewhere.values()],
    };
    for (const watcher of this.watchers) this.tell(watcher);
    const previous = this.counts;
    if (
      previous.waiting === next.waiting &&
      previous.refused === next.refused &&
      previous.notOnDisk === next.notOnDisk &&
      previous.waitingForSignIn === next.waitingForSignIn &&
      previous.noRegister === next.noRegister &&
      JSON.stringify(previous.elsewhere) === JSON.stringify(next.elsewhere)
    ) {
      return;
    }
    this.counts = next;
    for (const listener of this.listeners) this.tell(() => listener(next));
  }

  /** A view's handler that fails must not break a send half-way. */
  private tell(handler: () => void): void {
    try {
      handler();
    } catch (error) {
      this.deps.logger.error("outbox listener failed", { error: errorText(error) });
    }
  }

  private async ensureLoaded(): Promise<void> {
    if (!this.loaded) await this.readDisk().catch(() => undefined);
  }

  /** Reads the whole disk into `known`, once at a time; a call during a read gets a fresh one after it. */
  private readDisk(): Promise<void> {
    if (this.reading) {
      this.readAgain = true;
      return this.reading;
    }
    const reading = (async () => {
      try {
        do {
          this.readAgain = false;
          await this.readDiskOnce();
        } while (this.readAgain);
      } finally {
        this.reading = null;
      }
    })();
    this.reading = reading;
    return reading;
  }

  private async readDiskOnce(): Promise<void> {
    await this.currentAddress();
    const changed = new Set<string>();
    this.changedWhileReading = changed;
    let stored: StoredSale[];
    try {
      stored = await this.onStore((store) => store.all());
    } finally {
      this.changedWhileReading = null;
    }
    const next = new Map(stored.map((sale) => [sale.key, this.adopt(sale)]));
    // What changed here meanwhile, or is still on its way to the disk, is newer than the read.
    for (const key of new Set([...changed, ...this.settling.keys()])) {
      const mine = this.known.get(key);
      if (mine) next.set(key, mine);
      else next.delete(key);
    }
    for (const [key, sale] of this.unsaved) next.set(key, sale);
    this.known.clear();
    this.tally.clear();
    for (const [key, sale] of next) {
      this.known.set(key, sale);
      this.tally.set(sale.status, (this.tally.get(sale.status) ?? 0) + 1);
    }
    this.loaded = true;
    this.readAt = this.monotonicNow();
    this.publish();
  }

  // -------------------------------------------------------------------------------------
  // Storage: the disk, and memory for what the disk refused

  private store(): Promise<SaleStore> {
    if (this.openedStore?.isClosed()) this.storeLost(this.openedStore);
    if (!this.storeOpening) {
      const opening = this.deps.openStore();
      this.storeOpening = opening;
      opening.then(
        (store) => {
          if (this.storeOpening !== opening) return;
          this.openedStore = store;
          void store.closed.then(() => this.storeLost(store));
        },
        // A store that could not be opened is tried again at the next use.
        () => {
          if (this.storeOpening === opening) this.storeOpening = null;
        },
      );
    }
    return this.storeOpening;
  }

  /**
   * The engine closed the connection (its storage process went away): what is on disk is
   * still there. A new connection is opened and the disk read back, until it works.
   */
  private storeLost(store: SaleStore): void {
    if (this.openedStore !== store) return;
    this.openedStore = null;
    this.storeOpening = null;
    this.loaded = false;
    this.deps.logger.warn("the outbox's storage connection was closed; it is opened again and read back");
    this.reopenStore();
  }

  private reopenStore(): void {
    if (this.reopenTimer !== undefined) clearTimeout(this.reopenTimer);
    this.reopenTimer = setTimeout(() => {
      this.reopenTimer = undefined;
      this.readDisk().then(
        () => {
          this.reopenFailures = 0;
          this.deps.logger.info("the outbox's storage is open again", { waiting: this.counts.waiting, refused: this.counts.refused });
          // What waits goes now; what was kept in memory meanwhile goes to the disk.
          this.requestPass();
        },
        () => {
          if (this.openedStore !== null || this.loaded) return;
          this.reopenFailures += 1;
          this.reopenStore();
        },
      );
    }, pauseAfter(this.reopenFailures));
  }

  /** Runs `op` on the store, once more on a new connection when the engine closed the one it had. */
  private async onStore<T>(op: (store: SaleStore) => Promise<T>): Promise<T> {
    const store = await this.store();
    try {
      return await op(store);
    } catch (error) {
      if (!store.isClosed()) throw error;
      this.storeLost(store);
      return op(await this.store());
    }
  }

  /** `onStore` for one sale's write or removal, which a read of the whole disk must not undo. */
  private async onStoreFor<T>(key: string, op: (store: SaleStore) => Promise<T>): Promise<T> {
    this.settling.set(key, (this.settling.get(key) ?? 0) + 1);
    try {
      return await this.onStore(op);
    } finally {
      const left = (this.settling.get(key) ?? 1) - 1;
      if (left > 0) this.settling.set(key, left);
      else this.settling.delete(key);
    }
  }

  /**
   * Writes a record; when the disk refuses, keeps it in memory (and says so once per sale).
   * Resolves true when it reached the disk.
   */
  private async write(sale: StoredSale, { isNew = false } = {}): Promise<boolean> {
    if (isNew) this.persistence.set(sale.key, "writing");
    this.remember(sale);
    try {
      await this.onStoreFor(sale.key, (store) => store.put(sale));
      this.unsaved.delete(sale.key);
      this.persistence.delete(sale.key);
      this.publish();
      return true;
    } catch (error) {
      const firstFailure = !this.unsaved.has(sale.key);
      this.unsaved.set(sale.key, sale);
      // A sale that never reached the disk is in memory only; one that did keeps its older record there.
      if (this.persistence.has(sale.key)) this.persistence.set(sale.key, "memory");
      if (isNew) {
        this.deps.logger.error("sale could not be kept on disk: kept in memory and sent, lost if the workstation stops", {
          idempotency_key: sale.key,
          error: errorText(error),
        });
      } else if (firstFailure && !this.persistence.has(sale.key)) {
        this.deps.logger.warn("outbox record could not be updated on disk; the change is kept in memory", {
          idempotency_key: sale.key,
          error: errorText(error),
        });
      }
      this.publish();
      return false;
    }
  }

  /**
   * The sale's record, read under its lock: memory's when the disk has an older one, else
   * the disk's; the outbox's own copy when the disk cannot be read. Undefined when it is
   * gone: a sale that was on disk and no longer is was delivered by another sender, and
   * this page's newer copy of it goes too.
   */
  private async read(key: string): Promise<StoredSale | undefined> {
    const held = this.unsaved.get(key);
    if (held && this.persistenceOf(key) === "memory") return held;
    let stored: StoredSale | undefined;
    try {
      stored = await this.onStore((store) => store.get(key));
    } catch {
      return held ?? this.known.get(key);
    }
    if (stored) return held ?? this.adopt(stored);
    if (held) this.unsaved.delete(key);
    return undefined;
  }

  private async remove(key: string): Promise<void> {
    const wasOnDisk = this.persistenceOf(key) !== "memory";
    this.unsaved.delete(key);
    this.persistence.delete(key);
    this.retries.delete(key);
    this.forget(key);
    if (!wasOnDisk) return;
    try {
      await this.onStoreFor(key, (store) => store.delete(key));
    } catch (error) {
      // It stays waiting on disk and goes again under the same key; the server answers it once.
      this.deps.logger.warn("sent sale could not be removed from the outbox", { idempotency_key: key, error: errorText(error) });
    }
  }

  /**
   * Gives the disk another chance at what it refused before (space freed, storage back).
   * Each sale under its lock: a send of it that ends meanwhile must not be undone by an
   * older copy reaching the disk after it.
   */
  private async saveUnsaved(): Promise<void> {
    for (const key of [...this.unsaved.keys()]) {
      const attempt = await this.deps.locks.tryHold(key, async () => {
        if (!(await this.read(key))) {
          this.forget(key);
          return true;
        }
        const sale = this.unsaved.get(key);
        if (!sale) return true;
        try {
          await this.onStoreFor(key, (store) => store.put(sale));
        } catch {
          return false;
        }
        if (this.unsaved.get(key) === sale) {
          this.unsaved.delete(key);
          this.persistence.delete(key);
          this.deps.logger.info("sale kept in memory is now on disk", { idempotency_key: key });
          this.publish();
        }
        return true;
      });
      // The disk still refuses: the others wait for the next pass too. A sale being sent now goes at the next one.
      if (attempt.held && !attempt.value) return;
    }
  }

  // -------------------------------------------------------------------------------------
  // Sending

  private clearTimer(): void {
    if (this.timer !== undefined) clearTimeout(this.timer);
    this.timer = undefined;
    this.timerDue = Infinity;
  }

  /** A pass at the monotonic time `dueAt`, unless one is already set for earlier. */
  private passAt(dueAt: number): void {
    if (!this.running || this.waitingForSignIn || dueAt >= this.timerDue) return;
    this.clearTimer();
    this.timerDue = dueAt;
    this.timer = setTimeout(
      () => {
        this.timer = undefined;
        this.timerDue = Infinity;
        this.requestPass();
      },
      Math.max(0, dueAt - this.monotonicNow()),
    );
  }

  private afterSend(outcome: SendOutcome): void {
    // The server answers again: whatever else waits goes now.
    if (outcome.kind === "sent") this.requestPass();
    else this.passAtNextDue();
  }

  /** A pass when the next sale that failed is due again. */
  private passAtNextDue(): void {
    const now = this.monotonicNow();
    let next = Infinity;
    for (const { dueAt } of this.retries.values()) if (dueAt > now) next = Math.min(next, dueAt);
    if (next !== Infinity) this.passAt(next);
  }

  private requestPass(): void {
    if (!this.running) return;
    if (this.pass) {
      this.passAgain = true;
      return;
    }
    this.pass = (async () => {
      try {
        do {
          this.passAgain = false;
          await this.runPass();
        } while (this.passAgain && this.running);
      } catch (error) {
        this.deps.logger.error("sales outbox pass failed", { error: errorText(error) });
        this.passAt(this.monotonicNow() + FIRST_PAUSE_MS);
      } finally {
        this.pass = null;
      }
    })();
  }

  /**
   * Sends every sale of the signed-in store whose time has come, oldest first; a sale that
   * fails waits for its own next try and never holds back the ones behind it.
   */
  private async runPass(): Promise<void> {
    if (!this.running || this.waitingForSignIn) return;
    if (!this.loaded || this.monotonicNow() - this.readAt >= REREAD_AFTER_MS) {
      // A disk that cannot be read now leaves what the outbox knows; it is read again next pass.
      await this.readDisk().catch(() => undefined);
    }
    await this.saveUnsaved();
    const session = await this.deps.getSession().catch(() => null);
    const tenantId = session?.tenant.id;
    const address = await this.currentAddress();
    const waiting = [...this.known.values()].filter((sale) => sale.status === "pending" && this.isHere(sale, tenantId, address)).sort(byAge);

    // What is no longer waiting here (sent by another window, refused, of another store) has no next try.
    const waitingKeys = new Set(waiting.map((sale) => sale.key));
    for (const key of this.retries.keys()) if (!waitingKeys.has(key)) this.retries.delete(key);

    const leftBehind = new Set<string>();
    for (const sale of waiting) {
      if (!this.running || this.waitingForSignIn) return;
      if (!this.isDue(sale.key)) continue;
      let attempt: { held: true; value: SendOutcome } | { held: false };
      try {
        attempt = await this.deps.locks.tryHold(sale.key, () => this.sendHeld(sale.key));
      } catch (error) {
        // One sale's trouble never ends the pass: it waits for its own next try, the others go on.
        this.deps.logger.error("sale send failed", { idempotency_key: sale.key, error: errorText(error) });
        const failures = (this.retries.get(sale.key)?.failures ?? 0) + 1;
        this.retries.set(sale.key, { failures, dueAt: this.monotonicNow() + pauseAfter(failures) });
        continue;
      }
      if (!attempt.held) {
        // Another sender has it right now; look again shortly.
        leftBehind.add(sale.key);
        continue;
      }
      if (attempt.value.kind === "signIn") return;
    }
    if (leftBehind.size > 0) this.passAt(this.monotonicNow() + FIRST_PAUSE_MS);
    // A sale whose time came while this pass was busy with others goes in the next one, now:
    // also one that failed early in this pass and whose pause is already over (a long pass
    // behind it), which no timer would wake. One that another sender holds waits for its look.
    const now = this.monotonicNow();
    for (const [key, { dueAt }] of this.retries) if (dueAt <= now && !leftBehind.has(key)) this.passAgain = true;
    this.passAtNextDue();
  }

  private isDue(key: string): boolean {
    const retry = this.retries.get(key);
    return !retry || retry.dueAt <= this.monotonicNow();
  }

  /**
   * One send of one sale; the caller holds the sale's lock. The record is read afresh,
   * since another sender may have sent it in the meantime.
   */
  private async sendHeld(key: string, { due = false } = {}): Promise<SendOutcome> {
    let sale = await this.read(key);
    if (!sale) {
      // Sent (or removed) by another window.
      this.forget(key);
      return { kind: "skipped" };
    }
    if (sale.status !== "pending") {
      if (this.known.get(key)?.status !== sale.status) this.remember(sale);
      return { kind: "skipped" };
    }
    if (this.waitingForSignIn) return { kind: "skipped" };
    if (!due && !this.isDue(key)) return { kind: "skipped" };
    const session = await this.deps.getSession().catch(() => null);
    // Only to the store and the server address it was made for: never with this session's token to another.
    const address = await this.currentAddress();
    if (!session || !this.isHere(sale, session.tenant.id, address)) return { kind: "skipped" };
    // Addressed to the sale's own server, not to whatever address is stored by the time the request goes.
    const server = sale.server === undefined ? {} : { baseUrl: sale.server };

    let reply: unknown;
    try {
      if (sale.registerId === null) {
        // Rung up while no register was known: it goes to the store's first register,
        // the one the cashier screen would have chosen.
        const registers = await this.deps.http.request<unknown>("pos/registers", server);
        if (Array.isArray(registers) && registers.length === 0) throw new NoRegisterError();
        const registerId = firstRegisterId(registers);
        if (registerId === undefined) throw new Error("the store has no register to send the sale to");
        const { noRegister: _none, ...found } = sale;
        sale = { ...found, registerId };
        await this.write(sale);
      }
      reply = await this.deps.http.request<unknown>(`pos/registers/${sale.registerId}/sales`, {
        ...server,
        method: "POST",
        headers: { "Idempotency-Key": sale.key },
        body: sale.body,
        numberTextOf: SALE_NUMBER_MEMBERS,
      });
    } catch (error) {
      return this.failed(sale, error, session);
    }

    let result: SaleResult | undefined;
    try {
      result = readSaleResult(reply);
    } catch (error) {
      // A reply that breaks its reading is this sale's failure, never the pass's.
      return this.retryLater(sale, { lastError: errorText(error), lastErrorCode: "unreadable_reply", lastStatus: null }, null);
    }
    if (!result) {
      // A gateway or a portal answered, not the store server: the sale may not be there.
      const text = `reply without a sale result: ${replyText(reply)}`;
      this.deps.logger.warn("the store server's reply names no sale; the sale waits and is sent again", {
        idempotency_key: sale.key,
        reply: replyText(reply),
      });
      return this.retryLater(sale, { lastError: text, lastErrorCode: null, lastStatus: null }, null);
    }
    this.delivered.delete(sale.key);
    this.delivered.set(sale.key, result);
    if (this.delivered.size > REMEMBERED_DELIVERIES) this.delivered.delete(this.delivered.keys().next().value as string);
    await this.remove(sale.key);
    return { kind: "sent", reply: result };
  }

  private async failed(sale: StoredSale, error: unknown, sentUnder: AuthSession): Promise<SendOutcome> {
    if (isRedirectRefused(error) || isUnreadableReply(error)) {
      // Something in the way answered (a proxy, a moved address, a broken gateway): the
      // sale was not followed anywhere else and waits like any "not now", on its own pause.
      // The engine hides a redirect's status and address from the page; what it shows is named.
      const code = isRedirectRefused(error)
        ? `redirect ${error.status ?? "3xx"}${error.location === null ? "" : ` → ${error.location}`}`
        : `unreadable_reply: ${error.reason}`;
      const lastStatus = isRedirectRefused(error) ? error.status : null;
      this.deps.logger.warn("the sale's reply cannot be taken as the store server's; the sale waits and is sent again", {
        idempotency_key: sale.key,
        error: errorText(error),
      });
      return this.retryLater(sale, { lastError: errorText(error), lastErrorCode: code, lastStatus }, null);
    }
    const failure = readStoreServerFailure(error);
    const status = failure?.status ?? null;
    const envelope = failure?.error ?? null;
    const details = { lastError: errorText(error), lastErrorCode: envelope?.code ?? null, lastStatus: status, noRegister: error instanceof NoRegisterError };

    // A 401 to a session that a new sign-in replaced while the sale was on its way says
    // nothing about the new one: the sale simply goes again.
    const current = status === 401 ? await this.deps.getSession().catch(() => null) : null;
    if (status === 401 && current && current.token !== sentUnder.token) {
      return this.retryLater(sale, details, null);
    }
    if (status === 401) {
      // The HTTP port has ended the stored session; the sale waits for the next sign-in.
      this.waitingForSignIn = true;
      this.clearTimer();
      await this.write(withDetails(sale, details));
      return { kind: "signIn" };
    }
    if (status !== null && envelope && isFinalRefusal(status, envelope)) {
      this.retries.delete(sale.key);
      await this.write({ ...withDetails(sale, details), status: "refused" });
      this.deps.logger.error("sale refused by the store server; kept in the outbox until it is sent again", {
        idempotency_key: sale.key,
        status,
        code: envelope.code,
        tenant_id: sale.tenantId,
        register_id: sale.registerId,
        error: details.lastError,
      });
      return { kind: "refused", code: envelope.code };
    }
    // No answer, a time-out, a body that is not the server's own, a server in trouble (any
    // 5xx) or one saying "again later": this sale waits for its next try.
    const retryAfter = envelope?.retryAfterSeconds ?? null;
    return this.retryLater(sale, details, retryAfter === null ? null : serverPause(retryAfter));
  }

  private async retryLater(
    sale: StoredSale,
    details: Pick<StoredSale, "lastError" | "lastErrorCode" | "lastStatus" | "noRegister">,
    pauseMs: number | null,
  ): Promise<SendOutcome> {
    const failures = (this.retries.get(sale.key)?.failures ?? 0) + 1;
    this.retries.set(sale.key, { failures, dueAt: this.monotonicNow() + (pauseMs ?? pauseAfter(failures)) });
    await this.write({ ...withDetails(sale, details), attempts: sale.attempts + 1 });
    return { kind: "retry" };
  }
}

/** What `work` resolves with, or null when `ms` pass first; `work` goes on either way. */
async function within<T>(work: Promise<T>, ms: number): Promise<T | null> {
  let timer: ReturnType<typeof setTimeout> | undefined;
  const late = new Promise<null>((resolve) => {
    timer = setTimeout(() => resolve(null), ms);
  });
  try {
    return await Promise.race([work, late]);
  } finally {
    clearTimeout(timer);
  }
}
