// The sales outbox: every sale is kept on disk before it is first sent, and sent again in
// the background, always under its own idempotency key with the same body, until the store
// server names it in a sale result or refuses it with its own error envelope. It runs from
// sign-in to sign-out, whichever view is shown.
import type { AuthSession, HttpPort } from "../../platform";
import { firstRegisterId, readSaleResult, readStoreServerFailure, type SaleResult } from "../../platform/contract/store-server";
import type { Logger } from "../../shared/log";
import type { SaleLocks } from "./locks";
import type { SaleRequest, SaleStore, StoredSale } from "./store";

export type { SaleResult };

export interface NewSale {
  key: string;
  registerId: string | null;
  body: SaleRequest;
}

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
  /** Sales, waiting or refused, that live in memory only: lost if the workstation stops now. */
  notOnDisk: number;
  /** A 401 ended the session: nothing is sent until the next sign-in. */
  waitingForSignIn: boolean;
}

/** One sale still in the outbox, as the list shows it. */
export interface OutboxEntry extends StoredSale {
  onDisk: boolean;
}

export interface SalesOutboxDeps {
  /** Opened on first use, so that a page that never sells never opens the database. */
  openStore: () => Promise<SaleStore>;
  http: HttpPort;
  getSession: () => Promise<AuthSession | null>;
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

/** Statuses that say "not now" rather than "never", whatever the body says. */
const PASSING_STATUSES = new Set([408, 425, 429]);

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

const byAge = (a: StoredSale, b: StoredSale) => a.createdAt - b.createdAt || (a.key < b.key ? -1 : a.key > b.key ? 1 : 0);

export class SalesOutbox {
  private readonly deps: SalesOutboxDeps;
  private readonly now: () => number;
  private readonly monotonicNow: () => number;
  private running = false;
  private signedInTenant: string | null = null;
  private waitingForSignIn = false;
  /** Each waiting sale's failures and the monotonic time of its next try; none: due now. */
  private readonly retries = new Map<string, { failures: number; dueAt: number }>();
  /** The latest record of every sale whose last write did not reach the disk. */
  private readonly unsaved = new Map<string, StoredSale>();
  /** Sales that never reached the disk at all. */
  private readonly neverSaved = new Set<string>();
  private timer: ReturnType<typeof setTimeout> | undefined;
  private timerDue = Infinity;
  private pass: Promise<void> | null = null;
  private passAgain = false;
  private counts: OutboxCounts = { waiting: 0, refused: 0, notOnDisk: 0, waitingForSignIn: false };
  private countsSeq = 0;
  private readonly listeners = new Set<(counts: OutboxCounts) => void>();
  private readonly watchers = new Set<() => void>();
  private storeOpening: Promise<SaleStore> | null = null;

  constructor(deps: SalesOutboxDeps) {
    this.deps = deps;
    this.now = deps.now ?? Date.now;
    this.monotonicNow = deps.monotonicNow ?? (() => performance.now());
  }

  /** At sign-in (and when a stored session is taken up at start): everything waiting goes now. */
  start(session: AuthSession | null): void {
    this.running = true;
    this.signedInTenant = session?.tenant.id ?? null;
    this.waitingForSignIn = false;
    this.retries.clear();
    this.requestPass();
  }

  /** At sign-out: nothing more is sent; what waits stays for the next sign-in. */
  stop(): void {
    this.running = false;
    this.signedInTenant = null;
    this.clearTimer();
  }

  current(): OutboxCounts {
    return this.counts;
  }

  /** Called whenever the counts change. */
  subscribe(listener: (counts: OutboxCounts) => void): () => void {
    this.listeners.add(listener);
    void this.refreshCounts();
    return () => this.listeners.delete(listener);
  }

  /** Called after every change to any sale in the outbox (a send, a failure, a resend). */
  watch(watcher: () => void): () => void {
    this.watchers.add(watcher);
    return () => this.watchers.delete(watcher);
  }

  /** Every sale still in the outbox, oldest first. */
  async entries(): Promise<OutboxEntry[]> {
    return (await this.all()).map((sale) => ({ ...sale, onDisk: !this.neverSaved.has(sale.key) }));
  }

  /**
   * Keeps the sale (on disk, or in memory when the disk refuses it), then sends it once.
   * Resolves with how that send ended; a sale not taken waits in the outbox. Never rejects.
   */
  async submit(sale: NewSale): Promise<SubmitResult> {
    const session = await this.deps.getSession().catch(() => null);
    const tenantId = this.signedInTenant ?? session?.tenant.id ?? null;
    if (!tenantId) {
      this.deps.logger.error("sale not kept: no signed-in store to send it to", { idempotency_key: sale.key });
      return { kind: "notKept" };
    }
    const record: StoredSale = {
      key: sale.key,
      tenantId,
      registerId: sale.registerId,
      body: sale.body,
      createdAt: this.now(),
      status: "pending",
      attempts: 0,
      lastError: null,
    };
    let outcome: SendOutcome;
    try {
      // The lock is taken before the record exists, so no background sender can pick
      // the sale up while its first send runs.
      outcome = await this.deps.locks.hold(record.key, async () => {
        await this.write(record, { isNew: true });
        void this.refreshCounts();
        return this.sendHeld(record.key, { due: true });
      });
    } catch (error) {
      this.deps.logger.error("sale send failed", { idempotency_key: record.key, error: errorText(error) });
      outcome = { kind: "retry" };
    }
    // The counts are current before the checkout shows how its sale ended.
    await this.refreshCounts();
    this.afterSend(outcome);
    const onDisk = !this.neverSaved.has(record.key);
    switch (outcome.kind) {
      case "sent":
        return { kind: "delivered", reply: outcome.reply };
      case "refused":
        return { kind: "refused", code: outcome.code, onDisk };
      default:
        return { kind: "waiting", onDisk };
    }
  }

  /**
   * Sends a refused sale again, with its own key and body, under the same rules as any
   * waiting sale. Resolves false when the sale is not (or no longer) refused.
   */
  async resend(key: string): Promise<boolean> {
    const done = await this.deps.locks.hold(key, async () => {
      const sale = await this.read(key);
      if (!sale || sale.status !== "refused") return false;
      this.retries.delete(key);
      await this.write({ ...sale, status: "pending" });
      this.deps.logger.info("refused sale sent again by hand", { idempotency_key: key });
      return true;
    });
    void this.refreshCounts();
    if (done) this.requestPass();
    return done;
  }

  // -------------------------------------------------------------------------------------
  // Storage: the disk, and memory for what the disk refused

  private store(): Promise<SaleStore> {
    if (!this.storeOpening) {
      const opening = this.deps.openStore();
      this.storeOpening = opening;
      // A store that could not be opened is tried again at the next write.
      opening.catch(() => {
        if (this.storeOpening === opening) this.storeOpening = null;
      });
    }
    return this.storeOpening;
  }

  /** Writes a record; when the disk refuses, keeps it in memory (and says so once per sale). */
  private async write(sale: StoredSale, { isNew = false } = {}): Promise<void> {
    try {
      await (await this.store()).put(sale);
      this.unsaved.delete(sale.key);
      this.neverSaved.delete(sale.key);
    } catch (error) {
      const firstFailure = !this.unsaved.has(sale.key);
      this.unsaved.set(sale.key, sale);
      if (isNew) {
        this.neverSaved.add(sale.key);
        this.deps.logger.error("sale could not be kept on disk: kept in memory and sent, lost if the workstation stops", {
          idempotency_key: sale.key,
          error: errorText(error),
        });
      } else if (firstFailure && !this.neverSaved.has(sale.key)) {
        this.deps.logger.warn("outbox record could not be updated on disk; the change is kept in memory", {
          idempotency_key: sale.key,
          error: errorText(error),
        });
      }
    }
  }

  private async read(key: string): Promise<StoredSale | undefined> {
    const held = this.unsaved.get(key);
    if (held) return held;
    return (await this.store()).get(key);
  }

  private async remove(key: string): Promise<void> {
    const wasOnDisk = !this.neverSaved.has(key);
    this.unsaved.delete(key);
    this.neverSaved.delete(key);
    this.retries.delete(key);
    if (!wasOnDisk) return;
    try {
      await (await this.store()).delete(key);
    } catch (error) {
      // It stays waiting on disk and goes again under the same key; the server answers it once.
      this.deps.logger.warn("sent sale could not be removed from the outbox", { idempotency_key: key, error: errorText(error) });
    }
  }

  /** The disk's records with memory's newer ones over them. A disk that cannot be read adds nothing. */
  private async all(): Promise<StoredSale[]> {
    let stored: StoredSale[] = [];
    try {
      stored = await (await this.store()).all();
    } catch {
      // What memory holds is still listed and sent.
    }
    const merged = new Map(stored.map((sale) => [sale.key, sale]));
    for (const [key, sale] of this.unsaved) merged.set(key, sale);
    return [...merged.values()].sort(byAge);
  }

  /** Gives the disk another chance at what it refused before (space freed, storage back). */
  private async saveUnsaved(): Promise<void> {
    if (this.unsaved.size === 0) return;
    let store: SaleStore;
    try {
      store = await this.store();
    } catch {
      return;
    }
    for (const [key, sale] of [...this.unsaved]) {
      try {
        await store.put(sale);
      } catch {
        return;
      }
      if (this.unsaved.get(key) === sale) {
        this.unsaved.delete(key);
        this.neverSaved.delete(key);
        this.deps.logger.info("sale kept in memory is now on disk", { idempotency_key: key });
      }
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
    await this.saveUnsaved();
    const session = await this.deps.getSession().catch(() => null);
    const tenantId = session?.tenant.id;
    const waiting = (await this.all()).filter((sale) => sale.status === "pending" && sale.tenantId === tenantId);

    // What is no longer waiting here (sent by another window, refused, of another store) has no next try.
    const waitingKeys = new Set(waiting.map((sale) => sale.key));
    for (const key of this.retries.keys()) if (!waitingKeys.has(key)) this.retries.delete(key);

    const leftBehind = new Set<string>();
    const tried = new Set<string>();
    for (const sale of waiting) {
      if (!this.running || this.waitingForSignIn) return;
      if (!this.isDue(sale.key)) continue;
      tried.add(sale.key);
      const attempt = await this.deps.locks.tryHold(sale.key, () => this.sendHeld(sale.key));
      void this.refreshCounts();
      if (!attempt.held) {
        // Another sender has it right now; look again shortly.
        leftBehind.add(sale.key);
        continue;
      }
      if (attempt.value.kind === "signIn") return;
    }
    if (leftBehind.size > 0) this.passAt(this.monotonicNow() + FIRST_PAUSE_MS);
    // A sale whose time came while this pass was busy with others goes in the next one, now.
    const now = this.monotonicNow();
    for (const [key, { dueAt }] of this.retries) if (dueAt <= now && !tried.has(key)) this.passAgain = true;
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
    if (!sale || sale.status !== "pending" || this.waitingForSignIn) return { kind: "skipped" };
    if (!due && !this.isDue(key)) return { kind: "skipped" };
    const session = await this.deps.getSession().catch(() => null);
    if (!session || session.tenant.id !== sale.tenantId) return { kind: "skipped" };

    let reply: unknown;
    try {
      if (sale.registerId === null) {
        // Rung up while no register was known: it goes to the store's first register,
        // the one the cashier screen would have chosen.
        const registerId = firstRegisterId(await this.deps.http.request<unknown>("pos/registers"));
        if (registerId === undefined) throw new Error("the store has no register to send the sale to");
        sale = { ...sale, registerId };
        await this.write(sale);
      }
      reply = await this.deps.http.request<unknown>(`pos/registers/${sale.registerId}/sales`, {
        method: "POST",
        headers: { "Idempotency-Key": sale.key },
        body: sale.body,
      });
    } catch (error) {
      return this.failed(sale, error, session);
    }

    const result = readSaleResult(reply);
    if (!result) {
      // A gateway or a portal answered, not the store server: the sale may not be there.
      const text = `reply without a sale result: ${replyText(reply)}`;
      this.deps.logger.warn("the store server's reply names no sale; the sale waits and is sent again", {
        idempotency_key: sale.key,
        reply: replyText(reply),
      });
      return this.retryLater(sale, { lastError: text, lastErrorCode: null, lastStatus: null }, null);
    }
    await this.remove(sale.key);
    return { kind: "sent", reply: result };
  }

  private async failed(sale: StoredSale, error: unknown, sentUnder: AuthSession): Promise<SendOutcome> {
    const failure = readStoreServerFailure(error);
    const status = failure?.status ?? null;
    const envelope = failure?.error ?? null;
    const details = { lastError: errorText(error), lastErrorCode: envelope?.code ?? null, lastStatus: status };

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
      await this.write({ ...sale, ...details });
      return { kind: "signIn" };
    }
    if (envelope && !envelope.retryable && status !== null && !PASSING_STATUSES.has(status)) {
      this.retries.delete(sale.key);
      await this.write({ ...sale, ...details, status: "refused" });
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
    // No answer, a time-out, a body that is not the server's own, or the server saying
    // "again later": this sale waits for its next try.
    const serverPause = envelope?.retryAfterSeconds ?? null;
    return this.retryLater(sale, details, serverPause === null ? null : Math.max(SHORTEST_SERVER_PAUSE_MS, serverPause * 1000));
  }

  private async retryLater(
    sale: StoredSale,
    details: Pick<StoredSale, "lastError" | "lastErrorCode" | "lastStatus">,
    pauseMs: number | null,
  ): Promise<SendOutcome> {
    const failures = (this.retries.get(sale.key)?.failures ?? 0) + 1;
    this.retries.set(sale.key, { failures, dueAt: this.monotonicNow() + (pauseMs ?? pauseAfter(failures)) });
    await this.write({ ...sale, ...details, attempts: sale.attempts + 1 });
    return { kind: "retry" };
  }

  private async refreshCounts(): Promise<void> {
    const seq = ++this.countsSeq;
    let next: OutboxCounts;
    try {
      const all = await this.all();
      next = {
        waiting: all.filter((sale) => sale.status === "pending").length,
        refused: all.filter((sale) => sale.status === "refused").length,
        notOnDisk: all.filter((sale) => this.neverSaved.has(sale.key)).length,
        waitingForSignIn: this.waitingForSignIn,
      };
    } catch {
      return;
    }
    // Only the latest count is shown; an older read that ends later is dropped.
    if (seq !== this.countsSeq) return;
    for (const watcher of this.watchers) watcher();
    const previous = this.counts;
    if (
      previous.waiting === next.waiting &&
      previous.refused === next.refused &&
      previous.notOnDisk === next.notOnDisk &&
      previous.waitingForSignIn === next.waitingForSignIn
    ) {
      return;
    }
    this.counts = next;
    for (const listener of this.listeners) listener(next);
  }
}
