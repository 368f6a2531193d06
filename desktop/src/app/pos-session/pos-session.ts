// The till of one signed-in session: its shift, cart, held carts, register and working
// session. It is taken up with the session and dropped only at sign-out or a new start, so
// a visit to another tab loses nothing; the cashier screen reads and changes it.
import type { AuthSession, Platform } from "../../platform";
import { findRegisterId, openDay, requestWorkingSession, type OpenDayOutcome } from "../../features/cashier/server";
import { initialPosSessionState, POS_SESSION_FIELDS, withWorkingSession, type PosSessionState } from "../../features/cashier/session-state";
import { recordOf, shiftOnOpenDayTaken, shiftOnRecordRead, tillKey, type TillRecord } from "./shift-record";
import { NO_SHIFT_STORE, pageShiftStore, type ShiftRecordStore } from "./shift-store";

/** How long an opening waits for the server before the shift opens on this till alone. */
export const OPEN_DAY_WAIT_MS = 6000;
/** The waits before an opening the server did not take is asked again; the last one repeats. */
export const OPEN_DAY_RETRY_MS: readonly number[] = [2000, 5000, 15000, 30000, 60000];

export interface PosSessionOptions {
  /** Where the shift record is kept; by default the page's IndexedDB (none on the browser fallback platform). */
  shiftStore?: ShiftRecordStore;
}

/** A flag that outlives the screen that set it. */
export interface Guard {
  current: boolean;
}

let tills = 0;

export class PosSession {
  /** Tells this till from every other of the page: the workstation is keyed by it. */
  readonly id = ++tills;
  /** The store this till sells for: a sign-in to the same store keeps the till. */
  readonly storeId: string | null;
  /** One checkout at a time, and no shift opened or closed meanwhile, whichever screen started it. */
  readonly guards: { readonly checkoutRunning: Guard; readonly shiftBusy: Guard } = {
    checkoutRunning: { current: false },
    shiftBusy: { current: false },
  };

  private state: PosSessionState;
  private readonly listeners = new Set<() => void>();
  /** A start is on its way. */
  private starting = false;
  /** The server answered the working-session call: the till's start is done. */
  private answered = false;
  private dropped = false;

  private readonly shiftStore: ShiftRecordStore;
  /** The disk record of this till (server, store, register); null until it was read. */
  private till: TillRecord | null = null;
  /** A sign-in again came while a start was on its way: the start runs again if that one fails. */
  private startAgain: AuthSession | null = null;
  private openDayRunning = false;
  private openDayTimer: ReturnType<typeof setTimeout> | null = null;
  private openDayTries = 0;
  private readonly stopFollowingConnection: () => void;

  constructor(
    private readonly platform: Platform,
    session: AuthSession | null,
    takenUpAt: Date = new Date(),
    options: PosSessionOptions = {},
  ) {
    this.storeId = session?.tenant?.id ?? null;
    this.state = initialPosSessionState(platform.kind, session, takenUpAt);
    // The browser fallback platform's sample shift is no till's record.
    this.shiftStore = options.shiftStore ?? (platform.kind === "noop" ? NO_SHIFT_STORE : pageShiftStore());
    // The server answers again: an opening it has not taken is asked again at once.
    this.stopFollowingConnection = platform.connection.subscribe(() => {
      if (platform.connection.state() === "connected") this.askOpenDayAgain();
    });
  }

  /** The state of the moment; the same object until something changes. */
  readonly current = (): PosSessionState => this.state;

  /** Calls `listener` after every change; answers the function that stops it. */
  readonly subscribe = (listener: () => void): (() => void) => {
    this.listeners.add(listener);
    return () => this.listeners.delete(listener);
  };

  /** How many carts are held: what a sign-out would lose. */
  heldCartCount(): number {
    return this.state.heldCarts.length;
  }

  /** Puts `next` in place; listeners hear of it only when one of its members changed. */
  replace(next: PosSessionState): void {
    if (POS_SESSION_FIELDS.every((field) => next[field] === this.state[field])) return;
    const before = this.state;
    this.state = next;
    if (next.shift !== before.shift) this.shiftChanged(before.shift.number);
    for (const listener of [...this.listeners]) listener();
  }

  update(change: (state: PosSessionState) => PosSessionState): void {
    this.replace(change(this.state));
  }

  /**
   * Finds the register, reads this till's shift record from disk and asks for the working
   * session, until the server has answered that: a start cut short (no answer, a sign-in that
   * had ended) runs again when the session is taken up again, as after the cashier signs in
   * once more, also when that comes while the first call still waits. Replies that come after
   * the session was dropped change nothing. `baseUrl`: the store server's checked address, when
   * the caller holds it (at start, so that no read of the stored address waits behind the first
   * render).
   */
  start(session: AuthSession | null, baseUrl?: string): void {
    if (this.dropped) return;
    this.askOpenDayAgain();
    if (this.answered) return;
    if (this.starting) {
      this.startAgain = session;
      return;
    }
    this.starting = true;
    void this.run(session, baseUrl).then((answered) => {
      this.starting = false;
      if (answered) this.answered = true;
      const again = this.startAgain;
      this.startAgain = null;
      if (!answered && again) this.start(again);
    });
  }

  /** One start; true once the server answered the working-session call. */
  private async run(session: AuthSession | null, baseUrl?: string): Promise<boolean> {
    let registerId: string | undefined;
    try {
      registerId = await findRegisterId(this.platform, session, baseUrl);
    } catch {
      return false;
    }
    if (!registerId || this.dropped) return false;
    const register = registerId;
    this.update((state) => ({ ...state, activeRegisterId: register }));
    // The record is read while the server is asked: neither waits for the other.
    const reading = this.readShiftRecord(register, baseUrl);
    const asking = requestWorkingSession(this.platform, register, session, baseUrl).then(
      (start) => ({ answered: true as const, start }),
      () => ({ answered: false as const }),
    );
    await reading;
    const reply = await asking;
    if (!reply.answered) return false;
    // A shift the cashier opened while the server did not take it is asked for by its opening.
    if (reply.start && !this.dropped && !this.state.shift.openDayPending) {
      const start = reply.start;
      this.update((state) => withWorkingSession(state, start, this.till?.lastNumber ?? state.shift.number));
    }
    return true;
  }

  /** Reads the till's record once and brings its shift back; a record that cannot be read is never overwritten. */
  private async readShiftRecord(registerId: string, baseUrl?: string): Promise<void> {
    if (this.till || this.storeId === null) return;
    let address: string;
    let record: TillRecord | undefined;
    try {
      address = baseUrl ?? (await this.platform.runtime.apiBaseUrl()) ?? "";
      record = await this.shiftStore.get(tillKey(address, this.storeId, registerId));
    } catch {
      return;
    }
    if (this.dropped || this.till) return;
    const key = tillKey(address, this.storeId, registerId);
    this.till = record ?? { key, lastNumber: this.state.shift.number, shift: null };
    this.update((state) => {
      const shift = shiftOnRecordRead(record, state.shift);
      const sessionId = shift.serverKnows ? shift.workingSessionId : null;
      return { ...state, shift, activeSessionId: sessionId ?? state.activeSessionId };
    });
    this.keepShift();
  }

  /** The shift changed: it goes to disk, and an opening the server has not taken is asked again. */
  private shiftChanged(numberBefore: number): void {
    if (this.state.shift.number !== numberBefore) this.openDayTries = 0;
    this.keepShift();
    this.scheduleOpenDayAgain();
  }

  /** Writes the shift of the moment to the till's record; the write goes on after a sign-out. */
  private keepShift(): void {
    if (!this.till) return;
    this.till = recordOf(this.till.key, this.state.shift, this.till);
    void this.shiftStore.put(this.till).catch(() => undefined);
  }

  /**
   * Opens the register's day at the server with `float` for the shift about to open. An
   * opening not answered within `OPEN_DAY_WAIT_MS` opens the shift on this till alone; a
   * session the server names later still becomes that shift's.
   */
  async openDay(registerId: string, float: string): Promise<OpenDayOutcome> {
    const opening = this.state.shift.number + 1;
    this.openDayRunning = true;
    const call = openDay(this.platform, registerId, float).finally(() => {
      this.openDayRunning = false;
      this.scheduleOpenDayAgain();
    });
    let timer: ReturnType<typeof setTimeout> | undefined;
    const late = new Promise<null>((resolve) => (timer = setTimeout(() => resolve(null), OPEN_DAY_WAIT_MS)));
    const outcome = await Promise.race([call, late]);
    clearTimeout(timer);
    if (outcome) return outcome;
    void call.then((answer) => {
      if ("sessionId" in answer) this.openDayTaken(opening, answer.sessionId);
    });
    return { failure: { kind: "unreached" } };
  }

  private openDayTaken(number: number, sessionId: string): void {
    if (this.dropped) return;
    this.update((state) => {
      const shift = shiftOnOpenDayTaken(state.shift, number, sessionId);
      return shift === state.shift ? state : { ...state, shift, activeSessionId: sessionId };
    });
  }

  /** Asks the server again, now, to open the day of a shift it has not taken. */
  private askOpenDayAgain(): void {
    const { shift, activeRegisterId } = this.state;
    if (this.dropped || this.openDayRunning || !shift.isOpen || !shift.openDayPending || !activeRegisterId) return;
    if (this.openDayTimer) clearTimeout(this.openDayTimer);
    this.openDayTimer = null;
    this.openDayRunning = true;
    this.openDayTries += 1;
    void openDay(this.platform, activeRegisterId, shift.openingFloatSar).then((answer) => {
      this.openDayRunning = false;
      if ("sessionId" in answer) this.openDayTaken(shift.number, answer.sessionId);
      this.scheduleOpenDayAgain();
    });
  }

  private scheduleOpenDayAgain(): void {
    const { shift } = this.state;
    if (this.dropped || this.openDayRunning || this.openDayTimer || !shift.isOpen || !shift.openDayPending) return;
    const wait = OPEN_DAY_RETRY_MS[Math.min(this.openDayTries, OPEN_DAY_RETRY_MS.length - 1)];
    this.openDayTimer = setTimeout(() => {
      this.openDayTimer = null;
      this.askOpenDayAgain();
    }, wait);
  }

  /** Sign-out: the store server's replies to its start no longer change this till; its record stays on disk. */
  drop(): void {
    this.dropped = true;
    if (this.openDayTimer) clearTimeout(this.openDayTimer);
    this.openDayTimer = null;
    this.stopFollowingConnection();
  }
}

/** The till of a session just read or signed in: its store requests start at once. */
export function createPosSession(platform: Platform, session: AuthSession, baseUrl?: string, options?: PosSessionOptions): PosSession {
  const till = new PosSession(platform, session, new Date(), options);
  till.start(session, baseUrl);
  return till;
}

/**
 * The till for a session taken up (read at start, or signed in): the current one when it
 * sells for the same store (a sign-in again after the server ended the old one), else a new one.
 */
export function takeUpPosSession(
  current: PosSession | null,
  platform: Platform,
  session: AuthSession,
  baseUrl?: string,
  options?: PosSessionOptions,
): PosSession {
  if (current && current.storeId !== null && current.storeId === session.tenant?.id) {
    // A start that the ended sign-in cut short goes again under the new one.
    current.start(session);
    return current;
  }
  current?.drop();
  return createPosSession(platform, session, baseUrl, options);
}
