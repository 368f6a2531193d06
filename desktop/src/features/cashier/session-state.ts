// What of the cashier belongs to the signed-in session rather than to the screen: the shift,
// the cart, the held carts, the register and the working session. It lives from the taking up
// of a session to sign-out, whichever tab is shown.
import type { PlatformKind, AuthSession } from "../../platform";
import type { PosCartLine } from "./cart";
import { shiftOnWorkingSession, type WorkingSessionStart } from "../../app/pos-session/shift-record";
import { INITIAL_SHIFT, signedInShift, type ShiftState } from "./shift";
import type { HeldCart } from "./state";

export interface PosSessionState {
  /** Insertion order; at most one line per product id. */
  readonly cart: readonly PosCartLine[];
  /** Newest first. */
  readonly heldCarts: readonly HeldCart[];
  readonly shift: ShiftState;
  /** The register sales and shift openings are posted to. */
  readonly activeRegisterId: string | null;
  /** The store server's working session: enables server scans and the shift-closing call. */
  readonly activeSessionId: string | null;
  /** A checkout is running: payment choices are refused until it ends. */
  readonly checkoutRunning: boolean;
}

/** The members of `PosSessionState`, by which a screen's state is split. */
export const POS_SESSION_FIELDS = ["cart", "heldCarts", "shift", "activeRegisterId", "activeSessionId", "checkoutRunning"] as const satisfies readonly (keyof PosSessionState)[];

/**
 * A session taken up at `at`. Only a till without a store server (the browser fallback
 * platform) shows the built-in sample shift; a signed-in till counts its own sales alone.
 */
export function initialPosSessionState(kind: PlatformKind, session: AuthSession | null, at: Date): PosSessionState {
  return {
    cart: [],
    heldCarts: [],
    shift: kind === "noop" ? INITIAL_SHIFT : signedInShift(session?.user?.name, at),
    activeRegisterId: null,
    activeSessionId: null,
    checkoutRunning: false,
  };
}

export type { WorkingSessionStart } from "../../app/pos-session/shift-record";

/**
 * The server's working session arrived (at `at`): the shift is that session's (see
 * `shiftOnWorkingSession`), and the session enables server scans and the closing call.
 * `lastNumber`: the last shift number this till used.
 */
export function withWorkingSession(state: PosSessionState, start: WorkingSessionStart, lastNumber = state.shift.number, at = new Date()): PosSessionState {
  return { ...state, activeSessionId: start.sessionId, shift: shiftOnWorkingSession(state.shift, lastNumber, start, at) };
}
