// What of the cashier belongs to the signed-in session rather than to the screen: the shift,
// the cart, the held carts, the register and the working session. It lives from the taking up
// of a session to sign-out, whichever tab is shown.
import type { PlatformKind, AuthSession } from "../../platform";
import type { PosCartLine } from "./cart";
import { clockTime, INITIAL_SHIFT, signedInShift, timeOfDay, type ShiftState } from "./shift";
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

/** What a working session from the store server brings to the shift; absent fields keep theirs. */
export interface WorkingSessionStart {
  sessionId: string;
  cashierName?: string;
  openedAt?: Date;
  openingFloatSar?: string;
}

/**
 * The server's working session arrived: the shift is open with the values it brings. Its
 * number and its totals stay, so a sale made before the reply came still counts.
 */
export function withWorkingSession(state: PosSessionState, start: WorkingSessionStart): PosSessionState {
  const { shift } = state;
  return {
    ...state,
    activeSessionId: start.sessionId,
    shift: {
      ...shift,
      isOpen: true,
      cashierName: start.cashierName ?? shift.cashierName,
      openedAt: start.openedAt ? timeOfDay(start.openedAt) : shift.openedAt,
      openedAtClock: start.openedAt ? clockTime(start.openedAt) : shift.openedAtClock,
      openingFloatSar: start.openingFloatSar ?? shift.openingFloatSar,
    },
  };
}
