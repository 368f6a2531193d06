// The cashier's keyboard shortcuts as a table from a key and the state to what happens, and
// the guard that keeps a barcode scanner's keys from acting as shortcuts.
import { PAYMENT_METHODS } from "./payment-methods";
import { canPay, topDialog, type CashierDialog, type CashierState } from "./state";

export type KeyEffect =
  | { kind: "close"; dialog: CashierDialog }
  | { kind: "pay" }
  | { kind: "hold" }
  | { kind: "toggleHeldCarts" }
  | { kind: "openReturns" }
  | { kind: "focusSearch" }
  | { kind: "openShift" }
  | { kind: "checkout"; label: string };

export interface KeyDecision {
  preventDefault: boolean;
  effect: KeyEffect | null;
}

const PASS: KeyDecision = { preventDefault: false, effect: null };
/** Taken from the engine, and nothing done. */
const TAKEN: KeyDecision = { preventDefault: true, effect: null };

/**
 * What a key press does, told by its key value alone (modifiers are not looked at, and
 * the keys act in text fields too). Keys not listed pass untouched. While the payment dialog
 * is on top only its own keys act: 1 to 4 while there is something to pay and no checkout
 * runs, and Escape; the other shortcuts are taken and do nothing.
 */
export function decideKey(key: string, state: CashierState): KeyDecision {
  const paying = topDialog(state) === "payment";
  switch (key) {
    case "Escape": {
      const dialog = topDialog(state);
      // A sale being sent keeps its payment dialog: the cashier sees it go out.
      if (paying && state.checkoutRunning) return TAKEN;
      return dialog ? { preventDefault: true, effect: { kind: "close", dialog } } : PASS;
    }
    case "F1":
      return paying ? TAKEN : { preventDefault: true, effect: { kind: "pay" } };
    case "F2":
      if (paying) return TAKEN;
      return { preventDefault: true, effect: state.cart.length > 0 ? { kind: "hold" } : { kind: "toggleHeldCarts" } };
    case "F3":
      return paying ? TAKEN : { preventDefault: true, effect: { kind: "openReturns" } };
    case "F4":
      return paying ? TAKEN : { preventDefault: true, effect: { kind: "focusSearch" } };
    case "F9":
      // Opening or closing a shift waits for a running checkout, whose sale belongs to this shift.
      return paying || state.checkoutRunning ? TAKEN : { preventDefault: true, effect: { kind: "openShift" } };
    default: {
      // Only while the payment dialog is on top: a digit typed into a dialog opened over it
      // (the counted cash, a receipt number) is that dialog's text, not a payment choice.
      const method = paying ? PAYMENT_METHODS.find((m) => m.key === key) : undefined;
      if (!method) return PASS;
      return canPay(state) && !state.checkoutRunning ? { preventDefault: true, effect: { kind: "checkout", label: method.label } } : TAKEN;
    }
  }
}

/** The scan bridge's longest pause between two keys of one scanner burst, in milliseconds. */
export const BURST_GAP_MS = 80;

/**
 * How long a payment digit waits for a key that would make it the first key of a burst.
 * Twice the burst's pause: room for a following key that the machine hands on late.
 */
export const PAYMENT_KEY_SETTLE_MS = 2 * BURST_GAP_MS;

/** The parts of a key event the guard reads. */
export interface KeyStroke {
  readonly key: string;
  readonly code: string;
  /** The event's time, on one clock for all keys (the engine takes it from the input event). */
  readonly timeStamp: number;
}

const SHIFT_CODES = new Set(["ShiftLeft", "ShiftRight"]);
const BARCODE_CODES = /^(?:Key[A-Z]|Digit[0-9]|Numpad[0-9]|Minus|Period|Comma|Slash|Equal)$/;

/** A key that a barcode scanner types: by its physical key, as the scan bridge reads it. */
export function isBarcodeKey({ key, code }: KeyStroke): boolean {
  return code === "" ? [...key].length === 1 : BARCODE_CODES.test(code);
}

/**
 * Tells a scanner's burst from a person's keys by the events' times, the way the scan bridge
 * does: a barcode key within `BURST_GAP_MS` of the one before belongs to a burst. The first
 * key of a burst looks like a person's until the next one comes, so a key that must not act
 * for a scanner is held (`hold`) until `PAYMENT_KEY_SETTLE_MS` have passed without another key
 * right behind it, or until a later key shows it stood alone; a key that follows it within the
 * burst's pause drops it.
 */
export class BurstGuard {
  private lastBarcodeKeyAt: number | null = null;
  private held: { at: number; timer: ReturnType<typeof setTimeout>; run: () => void } | null = null;

  /** Every key press, before anything else looks at it. Answers whether it continues a burst. */
  observe(stroke: KeyStroke): boolean {
    const at = stroke.timeStamp;
    if (this.held) {
      const held = this.held;
      this.drop();
      // Alone for longer than a burst's pause: the held key was a person's, and acts first.
      if (at - held.at > BURST_GAP_MS) held.run();
    }
    const follows = this.lastBarcodeKeyAt !== null && at - this.lastBarcodeKeyAt <= BURST_GAP_MS;
    if (isBarcodeKey(stroke)) {
      this.lastBarcodeKeyAt = at;
      return follows;
    }
    // Shift inside a burst (a capital letter) keeps it going; any other key ends it.
    if (SHIFT_CODES.has(stroke.code) && follows) {
      this.lastBarcodeKeyAt = at;
      return true;
    }
    this.lastBarcodeKeyAt = null;
    return false;
  }

  /** Runs `run` once the key observed at `at` has stood alone long enough; a newer hold replaces it. */
  hold(at: number, run: () => void): void {
    this.drop();
    const timer = setTimeout(() => {
      this.held = null;
      run();
    }, PAYMENT_KEY_SETTLE_MS);
    this.held = { at, timer, run };
  }

  /** Forgets a held key without running it. */
  drop(): void {
    if (this.held) clearTimeout(this.held.timer);
    this.held = null;
  }
}

/** A key event as the cashier's listener gets it. */
export interface CashierKeyEvent extends KeyStroke {
  readonly defaultPrevented: boolean;
  preventDefault(): void;
}

/**
 * The cashier's key listener: each key is decided against the state of its moment; a payment
 * digit acts only when it is no scanner's (the scan adds its product instead), and then once it
 * has stood alone, against the state of that moment.
 */
export class CashierKeys {
  private readonly guard = new BurstGuard();

  constructor(
    private readonly readState: () => CashierState,
    private readonly act: (effect: KeyEffect) => void,
  ) {}

  keyDown(event: CashierKeyEvent): void {
    // Every key counts for the guard, also one that someone else has handled (the scan
    // bridge's closing Enter, a dialog's Escape).
    const inBurst = this.guard.observe(event);
    // A key someone already handled is not ours: the scan bridge swallows the scanner's
    // Enter this way, and a dialog its Escape.
    if (event.defaultPrevented) return;
    const { key } = event;
    const decision = decideKey(key, this.readState());
    if (decision.preventDefault) event.preventDefault();
    const effect = decision.effect;
    if (!effect) return;
    if (effect.kind !== "checkout") {
      this.act(effect);
      return;
    }
    if (inBurst) return;
    this.guard.hold(event.timeStamp, () => {
      const now = decideKey(key, this.readState()).effect;
      if (now?.kind === "checkout") this.act(now);
    });
  }

  /** The listener is going: a held key is dropped. */
  dispose(): void {
    this.guard.drop();
  }
}
