// The cashier's keyboard shortcuts as a table from a key and the state to what happens.
import { PAYMENT_METHODS } from "./payment-methods";
import { topDialog, type CashierDialog, type CashierState } from "./state";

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

/**
 * What a key press does, told by its key value alone (modifiers are not looked at, and
 * the keys act in text fields too). Keys not listed pass untouched.
 */
export function decideKey(key: string, state: CashierState): KeyDecision {
  switch (key) {
    case "Escape": {
      const dialog = topDialog(state);
      return dialog ? { preventDefault: true, effect: { kind: "close", dialog } } : PASS;
    }
    case "F1":
      return { preventDefault: true, effect: { kind: "pay" } };
    case "F2":
      return { preventDefault: true, effect: state.cart.length > 0 ? { kind: "hold" } : { kind: "toggleHeldCarts" } };
    case "F3":
      return { preventDefault: true, effect: { kind: "openReturns" } };
    case "F4":
      return { preventDefault: true, effect: { kind: "focusSearch" } };
    case "F9":
      // Opening or closing a shift waits for a running checkout, whose sale belongs to this shift.
      return { preventDefault: true, effect: state.checkoutRunning ? null : { kind: "openShift" } };
    default: {
      // Only while the payment dialog is on top: a digit typed into a dialog opened over it
      // (the counted cash, a receipt number) is that dialog's text, not a payment choice.
      const method = topDialog(state) === "payment" ? PAYMENT_METHODS.find((m) => m.key === key) : undefined;
      return method ? { preventDefault: true, effect: { kind: "checkout", label: method.label } } : PASS;
    }
  }
}
