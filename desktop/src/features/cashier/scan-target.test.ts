import { describe, expect, it } from "vitest";
import { DEMO_PRODUCTS } from "./catalog";
import { cashierReducer, initialCashierState, scanDroppedStatus, type CashierAction, type CashierState } from "./state";

const shirt = DEMO_PRODUCTS[0]!;
const jeans = DEMO_PRODUCTS[1]!;
const run = (state: CashierState, ...actions: CashierAction[]) => actions.reduce(cashierReducer, state);
const withShirt = run(initialCashierState(), { type: "add", product: shirt });
const scanned: CashierAction = { type: "scanStarted", id: 1, code: jeans.barcode };
const answered: CashierAction = { type: "scanAnswered", id: 1, product: jeans };
const held = { id: "held_1", note: "عميل #1", cart: [{ product: shirt, quantity: 1 }], timestamp: "10:00", totalCents: 18500n };

describe("a scan's product and the cart it was made for", () => {
  it("shows the scan while it is looked up and adds its product to the same cart", () => {
    const waiting = run(withShirt, scanned);
    expect(waiting.scansLookingUp).toStrictEqual([{ id: 1, code: jeans.barcode, cartRound: 0 }]);
    const done = run(waiting, answered);
    expect(done.scansLookingUp).toStrictEqual([]);
    expect(done.cart.map((line) => line.product.id)).toStrictEqual(["p1", "p2"]);
    expect(done.paymentSuccess).toBeNull();
  });

  it("a scan that finds nothing only stops showing", () => {
    const done = run(withShirt, scanned, { type: "scanAnswered", id: 1 });
    expect(done.scansLookingUp).toStrictEqual([]);
    expect(done.cart).toBe(withShirt.cart);
    expect(done.paymentSuccess).toBeNull();
  });

  it.each<[string, CashierAction[]]>([
    ["paid (the payment was chosen)", [{ type: "checkoutStarted" }]],
    [
      "paid, and the checkout ended",
      [{ type: "checkoutStarted" }, { type: "checkoutEnded", paid: withShirt.cart, totalCents: 18500n, cash: true, status: "تم" }],
    ],
    ["held", [{ type: "hold", at: new Date(0) }]],
    ["emptied", [{ type: "clearCart" }]],
    ["swapped for a held cart", [{ type: "resume", held }]],
  ])("the cart was %s meanwhile: the product does not reach the next cart and the banner names the code", (_name, meanwhile) => {
    const done = run(withShirt, scanned, ...meanwhile, { type: "add", product: DEMO_PRODUCTS[2]! }, answered);
    expect(done.cart.some((line) => line.product.id === jeans.id)).toBe(false);
    expect(done.paymentSuccess).toBe(scanDroppedStatus(jeans.barcode));
    expect(done.paymentSuccess).toContain(jeans.barcode);
    expect(done.warningStatus).toBe(done.paymentSuccess);
    expect(done.scansLookingUp).toStrictEqual([]);
  });

  it("a scan made after the cart changed goes into the new cart", () => {
    const done = run(withShirt, { type: "clearCart" }, scanned, answered);
    expect(done.cart.map((line) => line.product.id)).toStrictEqual([jeans.id]);
  });

  it("a line's quantity changing, even to nothing, keeps the cart", () => {
    const done = run(withShirt, scanned, { type: "quantity", productId: shirt.id, delta: -1 }, answered);
    expect(done.cart.map((line) => line.product.id)).toStrictEqual([jeans.id]);
  });

  it("the payment dialog stays open while its sale is being sent", () => {
    const paying = run(withShirt, { type: "open", dialog: "payment" }, { type: "checkoutStarted" });
    expect(run(paying, { type: "close", dialog: "payment" }).isPaymentOpen).toBe(true);
    const ended = run(paying, { type: "checkoutEnded", paid: withShirt.cart, totalCents: 18500n, cash: true, status: "تم" });
    expect(ended.isPaymentOpen).toBe(false);
  });
});
