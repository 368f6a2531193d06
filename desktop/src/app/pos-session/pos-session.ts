// The till of one signed-in session: its shift, cart, held carts, register and working
// session. It is taken up with the session and dropped only at sign-out or a new start, so
// a visit to another tab loses nothing; the cashier screen reads and changes it.
import type { AuthSession, Platform } from "../../platform";
import { initPos } from "../../features/cashier/server";
import { initialPosSessionState, POS_SESSION_FIELDS, withWorkingSession, type PosSessionState } from "../../features/cashier/session-state";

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

  constructor(
    private readonly platform: Platform,
    session: AuthSession | null,
    takenUpAt: Date = new Date(),
  ) {
    this.storeId = session?.tenant?.id ?? null;
    this.state = initialPosSessionState(platform.kind, session, takenUpAt);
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
    this.state = next;
    for (const listener of [...this.listeners]) listener();
  }

  update(change: (state: PosSessionState) => PosSessionState): void {
    this.replace(change(this.state));
  }

  /**
   * Finds the register and asks for the working session, until the server has answered that:
   * a start cut short (no answer, a sign-in that had ended) runs again when the session is
   * taken up again, as after the cashier signs in once more. Replies that come after the
   * session was dropped change nothing. `baseUrl`: the store server's checked address, when the
   * caller holds it (at start, so that no read of the stored address waits behind the first render).
   */
  start(session: AuthSession | null, baseUrl?: string): void {
    if (this.starting || this.answered || this.dropped) return;
    this.starting = true;
    void initPos(this.platform, session, {
      isAlive: () => !this.dropped,
      onRegister: (registerId) => this.update((state) => ({ ...state, activeRegisterId: registerId })),
      onWorkingSession: (start) => this.update((state) => withWorkingSession(state, start)),
    }, baseUrl).then((answered) => {
      this.starting = false;
      if (answered) this.answered = true;
    });
  }

  /** Sign-out: the store server's replies to its start no longer change this till. */
  drop(): void {
    this.dropped = true;
  }
}

/** The till of a session just read or signed in: its store requests start at once. */
export function createPosSession(platform: Platform, session: AuthSession, baseUrl?: string): PosSession {
  const till = new PosSession(platform, session);
  till.start(session, baseUrl);
  return till;
}

/**
 * The till for a session taken up (read at start, or signed in): the current one when it
 * sells for the same store (a sign-in again after the server ended the old one), else a new one.
 */
export function takeUpPosSession(current: PosSession | null, platform: Platform, session: AuthSession, baseUrl?: string): PosSession {
  if (current && current.storeId !== null && current.storeId === session.tenant?.id) {
    // A start that the ended sign-in cut short goes again under the new one.
    current.start(session);
    return current;
  }
  current?.drop();
  return createPosSession(platform, session, baseUrl);
}
