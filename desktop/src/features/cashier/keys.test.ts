import { describe, expect, it } from "vitest";
import { DEMO_PRODUCTS } from "./catalog";
import { decideKey } from "./keys";
import { initialCashierState, type CashierState } from "./state";

const empty = initialCashierState();
const withCart: CashierState = { ...empty, cart: [{ product: DEMO_PRODUCTS[0]!, quantity: 1 }] };
const paying: CashierState = { ...withCart, isPaymentOpen: true };
const payingAndShift: CashierState = { ...paying, isShiftModalOpen: true };
const heldAndReturns: CashierState = { ...empty, isHeldCartsModalOpen: true, isReturnsModalOpen: true };
const returnsOnly: CashierState = { ...empty, isReturnsModalOpen: true };

describe("keyboard shortcuts", () => {
  it.each<[string, string, CashierState, boolean, unknown]>([
    ["Escape", "no dialog", empty, false, null],
    ["Escape", "payment and shift open", payingAndShift, true, { kind: "close", dialog: "payment" }],
    ["Escape", "held carts and returns open", heldAndReturns, true, { kind: "close", dialog: "heldCarts" }],
    ["Escape", "returns open", returnsOnly, true, { kind: "close", dialog: "returns" }],
    ["F1", "empty cart", empty, true, { kind: "pay" }],
    ["F2", "empty cart", empty, true, { kind: "toggleHeldCarts" }],
    ["F2", "a cart", withCart, true, { kind: "hold" }],
    ["F3", "any", empty, true, { kind: "openReturns" }],
    ["F4", "any", empty, true, { kind: "focusSearch" }],
    ["F9", "any", empty, true, { kind: "openShift" }],
    ["1", "paying", paying, true, { kind: "checkout", label: "نقدي (Cash)" }],
    ["2", "paying", paying, true, { kind: "checkout", label: "مدى / شبكة (Mada/Card)" }],
    ["3", "paying", paying, true, { kind: "checkout", label: "Apple Pay" }],
    ["4", "paying", paying, true, { kind: "checkout", label: "تقسيم دفع (Split)" }],
    ["1", "not paying", withCart, false, null],
    ["5", "paying", paying, false, null],
    ["١", "paying, Arabic-Indic digit", paying, false, null],
    ["F5", "any", withCart, false, null],
    ["Enter", "paying", paying, false, null],
    ["f1", "lower case is another key", withCart, false, null],
  ])("%s with %s", (key, _situation, state, preventDefault, effect) => {
    expect(decideKey(key, state)).toStrictEqual({ preventDefault, effect });
  });
});
