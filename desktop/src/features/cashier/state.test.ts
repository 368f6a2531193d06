import { describe, expect, it } from "vitest";
import { DEMO_PRODUCTS } from "./catalog";
import { INITIAL_SHIFT } from "./shift";
import { cashierReducer, initialCashierState, splitCashierState, topDialog, type CashierAction, type CashierDialog, type CashierState } from "./state";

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
      cashierName: "خالد العتيبي",
      openedAt: "08:00 ص",
      openedAtClock: "08:00",
      openingFloatSar: "500.00",
      totalSalesCents: 145000n,
      cashSalesCents: 65000n,
      cardSalesCents: 80000n,
      workingSessionId: null,
      serverKnows: true,
      openDayPending: false,
    });
    expect(state.openingFloatInput).toBe("500.00");
  });

  it("a catalogue reply that brings the same products changes nothing; a changed one keeps the unchanged objects", () => {
    const start = initialCashierState();
    expect(run(start, { type: "catalogue", term: "", products: DEMO_PRODUCTS.map((product) => ({ ...product })) })).toBe(start);
    const cheaper = { ...DEMO_PRODUCTS[1]!, price: "200.00" };
    const next = run(start, { type: "catalogue", term: "", products: [{ ...shirt }, cheaper] });
    expect(next.products).toStrictEqual([shirt, cheaper]);
    expect(next.products[0]).toBe(shirt);
    expect(next.products[1]).toBe(cheaper);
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

  it("splits into the screen's part and the session's part, which together make the whole", () => {
    const state = run(initialCashierState(), { type: "add", product: shirt }, { type: "hold", at: new Date() }, { type: "search", text: "x" });
    const [view, session] = splitCashierState(state);
    expect(Object.keys(session).sort()).toStrictEqual(["activeRegisterId", "activeSessionId", "cart", "checkoutRunning", "heldCarts", "shift"]);
    expect(session.heldCarts).toBe(state.heldCarts);
    expect(view).not.toHaveProperty("cart");
    expect(view).toMatchObject({ search: "x", paymentSuccess: state.paymentSuccess });
    expect({ ...view, ...session }).toStrictEqual(state);
  });

  it("keeps the open dialogs in the order they opened; closing one leaves the others in theirs", () => {
    const open = (dialog: CashierDialog) => ({ type: "open", dialog }) as const;
    const withCart = run(initialCashierState(), { type: "add", product: shirt });
    let state = run(withCart, open("returns"), open("payment"), open("shift"), open("payment"));
    expect(state.openDialogs).toStrictEqual(["returns", "payment", "shift"]);
    expect(topDialog(state)).toBe("shift");
    state = run(state, { type: "close", dialog: "payment" });
    expect(state.openDialogs).toStrictEqual(["returns", "shift"]);
    expect([state.isPaymentOpen, state.isShiftModalOpen, state.isReturnsModalOpen]).toStrictEqual([false, true, true]);
    state = run(state, { type: "toggle", dialog: "heldCarts" });
    expect(topDialog(state)).toBe("heldCarts");
    expect(topDialog(run(state, { type: "resume", held: { id: "h", note: "n", cart: [], timestamp: "t", totalCents: 0n } }))).toBe("shift");
    expect(topDialog(run(withCart, open("shift"), { type: "shiftClosed" }))).toBeUndefined();
  });

  it("the shift dialog does not open while a checkout runs, from the button or F9", () => {
    const running = { ...run(initialCashierState(), { type: "add", product: shirt }, { type: "open", dialog: "payment" }), checkoutRunning: true };
    expect(run(running, { type: "open", dialog: "shift" }).openDialogs).toStrictEqual(["payment"]);
    expect(run(running, { type: "toggle", dialog: "shift" }).openDialogs).toStrictEqual(["payment"]);
    const ended = run(running, { type: "checkoutEnded", paid: running.cart, totalCents: 18500n, cash: true, status: "s" });
    expect(run(ended, { type: "open", dialog: "shift" }).openDialogs).toStrictEqual(["shift"]);
  });

  it("F2's toggle opens and closes the held carts", () => {
    const toggle = { type: "toggle", dialog: "heldCarts" } as const;
    expect(run(initialCashierState(), toggle).isHeldCartsModalOpen).toBe(true);
    expect(run(initialCashierState(), toggle, toggle).isHeldCartsModalOpen).toBe(false);
  });
});

describe("held carts", () => {
  const at = new Date(2026, 11, 12, 14, 5);
  const [p2, p3] = [DEMO_PRODUCTS[1]!, DEMO_PRODUCTS[2]!];
  const withCart = (...products: (typeof shirt)[]) => products.map((product) => ({ type: "add", product }) as const);

  it("notes count the carts held at that moment: resuming the first and holding a third gives #2 again", () => {
    let state = run(initialCashierState(), ...withCart(shirt), { type: "hold", at }, ...withCart(p2, p2), { type: "hold", at });
    expect(state.heldCarts.map((h) => [h.note, h.totalCents, h.cart.length])).toStrictEqual([
      ["عميل #2", 48000n, 1],
      ["عميل #1", 18500n, 1],
    ]);
    expect(state.heldCarts[0]?.id).toBe(`held_${at.getTime()}`);
    expect(state.paymentSuccess).toBe("تم تعليق الفاتورة بنجاح وحفظها في قائمة الانتظار");
    state = run(state, { type: "resume", held: state.heldCarts[1]! }, ...withCart(p3), { type: "hold", at });
    expect(state.heldCarts.map((h) => h.note)).toStrictEqual(["عميل #2", "عميل #2"]);
    expect(state.cart).toStrictEqual([]);
  });

  it("holding works with the shift closed; an empty cart holds nothing", () => {
    const held = run({ ...closedShift, cart: [{ product: shirt, quantity: 1 }] }, { type: "hold", at });
    expect(held.heldCarts.map((h) => h.note)).toStrictEqual(["عميل #1"]);
    expect(run(initialCashierState(), { type: "hold", at })).toStrictEqual(initialCashierState());
  });

  it("resuming replaces the cart, closes the dialog, says which cart and removes only that entry", () => {
    const two = run(initialCashierState(), ...withCart(shirt), { type: "hold", at }, ...withCart(p2), { type: "hold", at });
    const state = run({ ...two, isHeldCartsModalOpen: true }, ...withCart(p3), { type: "resume", held: two.heldCarts[0]! });
    expect(state.cart).toStrictEqual([{ product: p2, quantity: 1 }]);
    expect(state.heldCarts).toStrictEqual([two.heldCarts[1]]);
    expect(state.isHeldCartsModalOpen).toBe(false);
    expect(state.paymentSuccess).toBe("تم استرجاع سلة: عميل #2");
  });

  it("while a checkout runs the cart is neither held nor swapped for a held one", () => {
    const held = run(initialCashierState(), ...withCart(p2), { type: "hold", at });
    const running = run(held, ...withCart(shirt), { type: "checkoutStarted" });
    expect(run(running, { type: "hold", at })).toBe(running);
    expect(run(running, { type: "resume", held: held.heldCarts[0]! })).toBe(running);
  });
});

describe("checkout, shift and refund", () => {
  it("a checkout's end counts the sale, removes what it paid for, keeps what came meanwhile and closes the dialog", () => {
    const paying = run(initialCashierState(), { type: "add", product: shirt }, { type: "open", dialog: "payment" }, { type: "checkoutStarted" });
    const paid = paying.cart;
    const meanwhile = run(paying, { type: "add", product: DEMO_PRODUCTS[5]! }, { type: "add", product: shirt });
    const ended = run(meanwhile, { type: "checkoutEnded", paid, totalCents: 18500n, cash: true, status: "s" });
    expect(ended.cart).toStrictEqual([
      { product: shirt, quantity: 1 },
      { product: DEMO_PRODUCTS[5]!, quantity: 1 },
    ]);
    expect(ended).toMatchObject({ checkoutRunning: false, isPaymentOpen: false, paymentSuccess: "s" });
    expect(ended.shift).toMatchObject({ totalSalesCents: 163500n, cashSalesCents: 83500n, cardSalesCents: 80000n });
  });

  it("opening and closing: numbers, session, banner, inputs and cart", () => {
    const at = new Date(2026, 0, 1, 9, 0);
    const cart = [{ product: shirt, quantity: 1 }];
    const closed = run({ ...initialCashierState(), activeSessionId: "ws-1", cart, countedCashInput: " 1200 ", isShiftModalOpen: true }, { type: "shiftClosed" });
    expect(closed).toMatchObject({ activeSessionId: null, isShiftModalOpen: false, countedCashInput: "", cart });
    expect(closed.shift).toStrictEqual({ ...INITIAL_SHIFT, isOpen: false });
    expect(closed.paymentSuccess).toBe("تم إقفال الوردية #42 بنجاح وطباعة تقرير الـ Z-Report");
    // A close the server refused is done all the same, and said.
    const refused = run({ ...initialCashierState(), activeSessionId: "ws-1", isShiftModalOpen: true }, { type: "shiftClosed", failure: { kind: "refused", status: 422, code: "x" } });
    expect(refused).toMatchObject({ activeSessionId: null, isShiftModalOpen: false, shift: { isOpen: false, number: 42 } });
    expect(refused.paymentSuccess).toMatch(/^رفض السيرفر إقفال الوردية #42 — الرمز: 422 x\./);

    const opened = run({ ...closed, openingFloatInput: "١٢", isShiftModalOpen: true }, { type: "shiftOpened", float: "12.00", at, sessionId: "ws-2" });
    expect(opened).toMatchObject({ activeSessionId: "ws-2", isShiftModalOpen: false, openingFloatInput: "١٢", cart });
    expect(opened.shift).toMatchObject({ isOpen: true, number: 43, openingFloatSar: "12.00", totalSalesCents: 0n, workingSessionId: "ws-2", serverKnows: true });
    expect(opened.paymentSuccess).toBe("تم فتح الوردية #43 بعهدة نقدية 12.00 ر.س");
    // An opening the server refused opens the shift here alone, owed to the server, and says so.
    const local = run(opened, { type: "shiftClosed" }, { type: "shiftOpened", float: "0.00", at, sessionId: null, failure: { kind: "refused", status: 500, code: "injected" } });
    expect(local).toMatchObject({ activeSessionId: null, shift: { number: 44, serverKnows: false, openDayPending: true, workingSessionId: null } });
    expect(local.paymentSuccess).toBe("رفض السيرفر فتح الوردية #44 — الرمز: 500 injected. فُتحت الوردية محلياً بعهدة نقدية 0.00 ر.س وسيُعاد إبلاغ السيرفر");
  });

  it("a refund closes the returns dialog, forgets the lookup and leaves the shift's totals alone", () => {
    const state = run({ ...initialCashierState(), isReturnsModalOpen: true, returnReceiptInput: "x" }, { type: "returnLookedUp" });
    expect(state.returnFound).toBe(true);
    const refunded = run(state, { type: "refunded" });
    expect(refunded).toMatchObject({ isReturnsModalOpen: false, returnReceiptInput: "", returnFound: false, shift: INITIAL_SHIFT });
    expect(refunded.paymentSuccess).toBe("تم إرجاع الصنف بنجاح وصرف 185.00 ر.س نقداً للعميل وفتح الدرج");
  });
});
