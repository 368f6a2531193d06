// The sales outbox: every sale is kept on disk before it is first sent, and sent again
// in the background, always under its own idempotency key with the same body, until the
// store server answers it with a success status. It runs from sign-in to sign-out,
// whichever view is shown.
import type { AuthSession, HttpPort } from "../../platform";
import type { Logger } from "../../shared/log";
import type { SaleLocks } from "./locks";
import type { SaleRequest, SaleStore, StoredSale } from "./store";

/** The server's answer to a sale; only `receipt_number` is used. */
export interface SaleResponse {
  order_id?: string;
  receipt_number?: string;
  grand_total?: string;
}

export interface NewSale {
  key: string;
  registerId: string | null;
  body: SaleRequest;
}

export interface OutboxCounts {
  /** Sales kept and not yet answered by the server. */
  waiting: number;
  /** Sales the server refused for good; kept in storage, never resent. */
  refused: number;
  /** A 401 ended the session: nothing is sent until the next sign-in. */
  waitingForSignIn: boolean;
}

export interface SalesOutboxDeps {
  /** Opened on first use, so that a page that never sells never opens the database. */
  openStore: () => Promise<SaleStore>;
  http: HttpPort;
  getSession: () => Promise<AuthSession | null>;
  locks: SaleLocks;
  logger: Logger;
  now?: () => number;
}

/** Pause after the first failed send; it doubles with each further failure. */
export const FIRST_PAUSE_MS = 2_000;
export const LONGEST_PAUSE_MS = 60_000;

export function pauseAfter(failures: number): number {
  if (failures <= 0) return 0;
  return Math.min(LONGEST_PAUSE_MS, FIRST_PAUSE_MS * 2 ** Math.min(failures - 1, 16));
}

type SendOutcome =
  | { kind: "sent"; reply: SaleResponse }
  | { kind: "retry" }
  | { kind: "refused" }
  | { kind: "signIn" }
  /** Not this sender's to send now: gone, refused, or of another store than the session's. */
  | { kind: "skipped" };

/** The status of a failed store-server request, from the HTTP port's error text. */
function failedStatus(error: unknown): number | null {
  const match = error instanceof Error ? /^HTTP Error (\d{3})\b/.exec(error.message) : null;
  return match ? Number(match[1]) : null;
}

/** Client errors that say "not now" rather than "never". */
const PASSING_CLIENT_ERRORS = new Set([408, 425, 429]);

function errorText(error: unknown): string {
  const text = error instanceof Error ? `${error.name}: ${error.message}` : String(error);
  return text.length > 300 ? `${text.slice(0, 300)}…` : text;
}

function firstRegisterId(reply: unknown): string | null {
  const first: unknown = Array.isArray(reply) ? reply[0] : undefined;
  if (typeof first !== "object" || first === null) return null;
  const id = (first as { id?: unknown }).id;
  return typeof id === "string" && id !== "" ? id : null;
}

export class SalesOutbox {
  private readonly deps: SalesOutboxDeps;
  private readonly now: () => number;
  private running = false;
  private signedInTenant: string | null = null;
  private waitingForSignIn = false;
  private failures = 0;
  private pauseUntil = 0;
  private timer: ReturnType<typeof setTimeout> | undefined;
  private pass: Promise<void> | null = null;
  private passAgain = false;
  private counts: OutboxCounts = { waiting: 0, refused: 0, waitingForSignIn: false };
  private countsSeq = 0;
  private readonly listeners = new Set<(counts: OutboxCounts) => void>();
  private storeOpening: Promise<SaleStore> | null = null;

  constructor(deps: SalesOutboxDeps) {
    this.deps = deps;
    this.now = deps.now ?? Date.now;
  }

  /** At sign-in (and when a stored session is taken up at start): sends what waits. */
  start(session: AuthSession | null): void {
    this.running = true;
    this.signedInTenant = session?.tenant.id ?? null;
    this.waitingForSignIn = false;
    this.failures = 0;
    this.pauseUntil = 0;
    this.requestPass();
  }

  /** At sign-out: nothing more is sent; what waits stays on disk for the next sign-in. */
  stop(): void {
    this.running = false;
    this.signedInTenant = null;
    this.clearTimer();
  }

  current(): OutboxCounts {
    return this.counts;
  }

  subscribe(listener: (counts: OutboxCounts) => void): () => void {
    this.listeners.add(listener);
    void this.refreshCounts();
    return () => this.listeners.delete(listener);
  }

  /**
   * Keeps the sale on disk, then sends it once. Resolves with the server's answer, or
   * null when there was none with a success status; the sale then waits in the outbox
   * (or, refused for good, stays there marked so). Never rejects.
   */
  async submit(sale: NewSale): Promise<SaleResponse | null> {
    const session = await this.deps.getSession().catch(() => null);
    const tenantId = this.signedInTenant ?? session?.tenant.id ?? null;
    if (!tenantId) {
      this.deps.logger.error("sale not kept: no signed-in store to send it to", { idempotency_key: sale.key });
      return null;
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
        let stored = true;
        try {
          await (await this.store()).put(record);
        } catch (error) {
          stored = false;
          this.deps.logger.error("sale could not be kept on disk; sending it once", {
            idempotency_key: record.key,
            error: errorText(error),
          });
        }
        void this.refreshCounts();
        return this.sendHeld(record.key, stored ? undefined : record);
      });
    } catch (error) {
      this.deps.logger.error("sale send failed", { idempotency_key: record.key, error: errorText(error) });
      outcome = { kind: "retry" };
    }
    void this.refreshCounts();
    this.scheduleAfter(outcome);
    return outcome.kind === "sent" ? outcome.reply : null;
  }

  // -------------------------------------------------------------------------------------

  private store(): Promise<SaleStore> {
    this.storeOpening ??= this.deps.openStore();
    return this.storeOpening;
  }

  private clearTimer(): void {
    if (this.timer !== undefined) clearTimeout(this.timer);
    this.timer = undefined;
  }

  private schedule(delayMs: number): void {
    if (!this.running || this.waitingForSignIn) return;
    this.clearTimer();
    this.timer = setTimeout(() => {
      this.timer = undefined;
      this.requestPass();
    }, Math.max(0, delayMs));
  }

  private scheduleAfter(outcome: SendOutcome): void {
    if (outcome.kind === "retry") this.schedule(this.pauseUntil - this.now());
    // The server answers again: whatever else waits goes now.
    else if (outcome.kind === "sent") this.requestPass();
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
        this.schedule(pauseAfter(Math.max(1, this.failures)));
      } finally {
        this.pass = null;
      }
    })();
  }

  /** Sends every waiting sale of the signed-in store, oldest first, until one fails. */
  private async runPass(): Promise<void> {
    if (!this.running || this.waitingForSignIn) return;
    if (this.now() < this.pauseUntil) {
      this.schedule(this.pauseUntil - this.now());
      return;
    }
    const store = await this.store();
    const session = await this.deps.getSession().catch(() => null);
    const tenantId = session?.tenant.id;
    const waiting = (await store.all())
      .filter((sale) => sale.status === "pending" && sale.tenantId === tenantId)
      .sort((a, b) => a.createdAt - b.createdAt || (a.key < b.key ? -1 : 1));

    let leftBehind = false;
    for (const sale of waiting) {
      if (!this.running || this.waitingForSignIn) return;
      const attempt = await this.deps.locks.tryHold(sale.key, () => this.sendHeld(sale.key));
      void this.refreshCounts();
      if (!attempt.held) {
        // Another sender has it right now; look again shortly.
        leftBehind = true;
        continue;
      }
      const { kind } = attempt.value;
      if (kind === "signIn") return;
      if (kind === "retry") {
        this.schedule(this.pauseUntil - this.now());
        return;
      }
    }
    if (leftBehind) this.schedule(FIRST_PAUSE_MS);
  }

  /**
   * One send of one sale; the caller holds the sale's lock. The record is read afresh,
   * since another sender may have sent it in the meantime.
   */
  private async sendHeld(key: string, unstored?: StoredSale): Promise<SendOutcome> {
    const store = await this.store();
    let sale = unstored ?? (await store.get(key));
    if (!sale || sale.status !== "pending" || this.waitingForSignIn) return { kind: "skipped" };
    const session = await this.deps.getSession().catch(() => null);
    if (!session || session.tenant.id !== sale.tenantId) return { kind: "skipped" };

    try {
      if (sale.registerId === null) {
        // Rung up while no register was known: it goes to the store's first register,
        // the one the cashier screen would have chosen.
        const registerId = firstRegisterId(await this.deps.http.request("pos/registers"));
        if (registerId === null) throw new Error("the store has no register to send the sale to");
        sale = { ...sale, registerId };
        if (!unstored) await store.put(sale);
      }
      const reply = await this.deps.http.request<SaleResponse | null>(`pos/registers/${sale.registerId}/sales`, {
        method: "POST",
        headers: { "Idempotency-Key": sale.key },
        body: sale.body,
      });
      this.failures = 0;
      this.pauseUntil = 0;
      try {
        await store.delete(sale.key);
      } catch (error) {
        // It stays pending and goes again under the same key; the server answers it once.
        this.deps.logger.warn("sent sale could not be removed from the outbox", { idempotency_key: sale.key, error: errorText(error) });
      }
      return { kind: "sent", reply: typeof reply === "object" && reply !== null ? reply : {} };
    } catch (error) {
      return this.failed(store, sale, error, Boolean(unstored));
    }
  }

  private async failed(store: SaleStore, sale: StoredSale, error: unknown, unstored: boolean): Promise<SendOutcome> {
    const status = failedStatus(error);
    const lastError = errorText(error);
    const keep = async (next: StoredSale) => {
      try {
        if (!unstored) await store.put(next);
      } catch (putError) {
        this.deps.logger.warn("outbox record could not be updated", { idempotency_key: sale.key, error: errorText(putError) });
      }
    };

    if (status === 401) {
      // The HTTP port has ended the stored session; the sale waits for the next sign-in.
      this.waitingForSignIn = true;
      this.clearTimer();
      await keep({ ...sale, lastError });
      return { kind: "signIn" };
    }
    if (status !== null && status >= 400 && status < 500 && !PASSING_CLIENT_ERRORS.has(status)) {
      await keep({ ...sale, status: "refused", lastError });
      this.deps.logger.error("sale refused by the store server; kept in the outbox, not resent", {
        idempotency_key: sale.key,
        status,
        tenant_id: sale.tenantId,
        register_id: sale.registerId,
        error: lastError,
      });
      return { kind: "refused" };
    }
    // No answer, a time-out, a server error or a reply that is not JSON: again later.
    this.failures += 1;
    this.pauseUntil = this.now() + pauseAfter(this.failures);
    await keep({ ...sale, attempts: sale.attempts + 1, lastError });
    return { kind: "retry" };
  }

  private async refreshCounts(): Promise<void> {
    const seq = ++this.countsSeq;
    let next: OutboxCounts;
    try {
      const all = await (await this.store()).all();
      next = {
        waiting: all.filter((sale) => sale.status === "pending").length,
        refused: all.filter((sale) => sale.status === "refused").length,
        waitingForSignIn: this.waitingForSignIn,
      };
    } catch {
      return;
    }
    // Only the latest count is shown; an older read that ends later is dropped.
    if (seq !== this.countsSeq) return;
    const previous = this.counts;
    if (previous.waiting === next.waiting && previous.refused === next.refused && previous.waitingForSignIn === next.waitingForSignIn) {
      return;
    }
    this.counts = next;
    for (const listener of this.listeners) listener(next);
  }
}
