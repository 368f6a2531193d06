import { describe, expect, it } from "vitest";
import { DEMO_PRODUCTS } from "./catalog";
import { INITIAL_SHIFT } from "./shift";
import { cashierReducer, initialCashierState, type CashierAction, type CashierState } from "./state";

const shirt = DEMO_PRODUCTS[0]!;
const run = (state: CashierState, ...actions: CashierAction[]) => actions.reduce(cashierReducer, state);
const closedShift: CashierState = { ...initialCashierState(), shift: { ...INITIAL_SHIFT, isOpen: false } };

describe("cashier state", () => {
  it("starts with the built-in catalogue, an empty cart and the built-in open shift", () => {
    const state = initialCashierState();
    expect(state.products).toBe(DEMO_PRODUCTS);
    expect(state.cart).toStrictEqual([]);
    expect(state.shift).toStrictEqual({
      isOpen: true,
      number: 42,
      cashierName: "خالد الكاشير",
      openedAt: "08:00 ص",
      openingFloatSar: "500.00",
      totalSalesCents: 145000n,
      cashSalesCents: 65000n,
      cardSalesCents: 80000n,
    });
    expect(state.openingFloatInput).toBe("500.00");
  });

  it("with the shift closed, adding opens the shift dialog and adds nothing, while quantities still change", () => {
    const start = { ...closedShift, cart: [{ product: shirt, quantity: 2 }] };
    const added = run(start, { type: "add", product: DEMO_PRODUCTS[1]! });
    expect(added.isShiftModalOpen).toBe(true);
    expect(added.cart).toBe(start.cart);
    expect(run(added, { type: "quantity", productId: "p1", delta: -1 }).cart).toStrictEqual([{ product: shirt, quantity: 1 }]);
  });

  it("opens the payment dialog only with an open shift and a cart", () => {
    const open = { type: "open", dialog: "payment" } as const;
    expect(run(initialCashierState(), open).isPaymentOpen).toBe(false);
    expect(run(closedShift, { type: "quantity", productId: "x", delta: 1 }, open).isPaymentOpen).toBe(false);
    expect(run({ ...closedShift, cart: [{ product: shirt, quantity: 1 }] }, open).isPaymentOpen).toBe(false);
    expect(run(initialCashierState(), { type: "add", product: shirt }, open).isPaymentOpen).toBe(true);
  });

  it("closing the returns dialog forgets its receipt and finding", () => {
    const state = { ...initialCashierState(), isReturnsModalOpen: true, returnReceiptInput: "REC-1", returnFound: true };
    expect(run(state, { type: "close", dialog: "returns" })).toMatchObject({ isReturnsModalOpen: false, returnReceiptInput: "", returnFound: false });
  });

  it("a working session opens the shift and takes only the values it brings", () => {
    const state = run(closedShift, { type: "workingSession", start: { sessionId: "ws-1", openedAt: "09:15 ص" } });
    expect(state.activeSessionId).toBe("ws-1");
    expect(state.shift).toStrictEqual({ ...INITIAL_SHIFT, isOpen: true, openedAt: "09:15 ص" });
  });

  it("F2's toggle opens and closes the held carts", () => {
    const toggle = { type: "toggle", dialog: "heldCarts" } as const;
    expect(run(initialCashierState(), toggle).isHeldCartsModalOpen).toBe(true);
    expect(run(initialCashierState(), toggle, toggle).isHeldCartsModalOpen).toBe(false);
  });
});
