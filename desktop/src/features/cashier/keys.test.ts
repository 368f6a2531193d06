import { describe, expect, it } from "vitest";
import { DEMO_PRODUCTS } from "./catalog";
import { decideKey } from "./keys";
import { cashierReducer, initialCashierState, type CashierDialog, type CashierState } from "./state";

/** `state` with `dialogs` opened one after the other, the last on top. */
const opening = (state: CashierState, ...dialogs: CashierDialog[]) =>
  dialogs.reduce((current, dialog) => cashierReducer(current, { type: "open", dialog }), state);

const empty = initialCashierState();
const withCart: CashierState = { ...empty, cart: [{ product: DEMO_PRODUCTS[0]!, quantity: 1 }] };
const paying = opening(withCart, "payment");
const payingThenShift = opening(withCart, "payment", "shift");
const shiftThenPaying = opening(withCart, "shift", "payment");
const returnsThenHeld = opening(empty, "returns", "heldCarts");
const returnsOnly = opening(empty, "returns");
const checkingOut: CashierState = { ...paying, checkoutRunning: true };

describe("keyboard shortcuts", () => {
  it.each<[string, string, CashierState, boolean, unknown]>([
    ["Escape", "no dialog", empty, false, null],
    ["Escape", "shift opened over payment", payingThenShift, true, { kind: "close", dialog: "shift" }],
    ["Escape", "payment opened over shift", shiftThenPaying, true, { kind: "close", dialog: "payment" }],
    ["Escape", "held carts opened over returns", returnsThenHeld, true, { kind: "close", dialog: "heldCarts" }],
    ["Escape", "returns open", returnsOnly, true, { kind: "close", dialog: "returns" }],
    ["F1", "empty cart", empty, true, { kind: "pay" }],
    ["F2", "empty cart", empty, true, { kind: "toggleHeldCarts" }],
    ["F2", "a cart", withCart, true, { kind: "hold" }],
    ["F3", "any", empty, true, { kind: "openReturns" }],
    ["F4", "any", empty, true, { kind: "focusSearch" }],
    ["F9", "any", empty, true, { kind: "openShift" }],
    ["F9", "a checkout running", checkingOut, true, null],
    ["1", "paying", paying, true, { kind: "checkout", label: "نقدي (Cash)" }],
    ["2", "paying", paying, true, { kind: "checkout", label: "مدى / شبكة (Mada/Card)" }],
    ["3", "paying", paying, true, { kind: "checkout", label: "Apple Pay" }],
    ["4", "paying", paying, true, { kind: "checkout", label: "تقسيم دفع (Split)" }],
    ["1", "not paying", withCart, false, null],
    ["1", "shift dialog over payment", payingThenShift, false, null],
    ["1", "payment over shift dialog", shiftThenPaying, true, { kind: "checkout", label: "نقدي (Cash)" }],
    ["5", "paying", paying, false, null],
    ["١", "paying, Arabic-Indic digit", paying, false, null],
    ["F5", "any", withCart, false, null],
    ["Enter", "paying", paying, false, null],
    ["f1", "lower case is another key", withCart, false, null],
  ])("%s with %s", (key, _situation, state, preventDefault, effect) => {
    expect(decideKey(key, state)).toStrictEqual({ preventDefault, effect });
  });
});
