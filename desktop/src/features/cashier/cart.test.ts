import { describe, expect, it } from "vitest";
import { addLine, cartTotals, changeQuantity, itemCount, type PosCartLine } from "./cart";
import { DEMO_PRODUCTS, type PosProduct } from "./catalog";
import { centsToDecimal } from "./cents";

const [shirt, jeans] = DEMO_PRODUCTS as [PosProduct, PosProduct];
const priced = (id: string, price: string): PosProduct => ({ ...shirt, id, price });
const ids = (cart: readonly PosCartLine[]) => cart.map((line) => `${line.product.id}x${line.quantity}`);

describe("addLine", () => {
  it("appends a new product and counts up an existing one in its place, keeping the record added last", () => {
    let cart = addLine([], shirt);
    cart = addLine(cart, jeans);
    const renamed = { ...shirt, name: "قميص معدل" };
    cart = addLine(cart, renamed);
    expect(ids(cart)).toStrictEqual(["p1x2", "p2x1"]);
    expect(cart[0]?.product).toBe(renamed);
  });

  it("puts records without an id on one shared line", () => {
    const cart = addLine(addLine([], priced("", "1.00")), priced("", "2.00"));
    expect(ids(cart)).toStrictEqual(["x2"]);
  });
});

describe("lines that do not change stay the same objects", () => {
  const third = { ...shirt, id: "p9" };
  const cart = addLine(addLine(addLine([], shirt), jeans), third);
  it.each<[string, PosCartLine[]]>([
    ["one more of the middle line", addLine(cart, jeans)],
    ["its quantity changed", changeQuantity(cart, "p2", 3)],
    ["it removed", changeQuantity(cart, "p2", -1)],
  ])("%s", (_name, next) => {
    expect(next.filter((line) => line.product.id !== "p2")).toStrictEqual([cart[0], cart[2]]);
    expect(next[0]).toBe(cart[0]);
    expect(next.at(-1)).toBe(cart[2]);
  });
});

describe("changeQuantity", () => {
  it.each([
    [1, ["p1x3", "p2x1"]],
    [-1, ["p1x1", "p2x1"]],
    [-2, ["p2x1"]],
    [-5, ["p2x1"]],
  ])("by %s", (delta, expected) => {
    const cart: PosCartLine[] = [
      { product: shirt, quantity: 2 },
      { product: jeans, quantity: 1 },
    ];
    expect(ids(changeQuantity(cart, "p1", delta))).toStrictEqual(expected);
  });

  it("leaves a cart without that product as it was", () => {
    expect(ids(changeQuantity([{ product: shirt, quantity: 1 }], "p9", -1))).toStrictEqual(["p1x1"]);
  });
});

describe("cart totals", () => {
  it.each<[string, Array<[string, number]>, string, string, string]>([
    ["one shirt", [["185.00", 1]], "185.00", "24.13", "160.87"],
    ["two lines of 0.04", [["0.04", 1], ["0.04", 1]], "0.08", "0.01", "0.07"],
    ["0.07", [["0.07", 1]], "0.07", "0.00", "0.07"],
    ["10.999 counts as 10.99 a piece", [["10.999", 3]], "32.97", "4.30", "28.67"],
    ["95.5 and 85 without cents", [["95.5", 2], ["85", 1]], "276.00", "36.00", "240.00"],
    ["empty", [], "0.00", "0.00", "0.00"],
  ])("%s", (_name, lines, total, vat, subtotal) => {
    const cart = lines.map(([price, quantity], index) => ({ product: priced(`x${index}`, price), quantity }));
    const totals = cartTotals(cart);
    expect([centsToDecimal(totals.totalCents), centsToDecimal(totals.vatCents), centsToDecimal(totals.subtotalCents)]).toStrictEqual([
      total,
      vat,
      subtotal,
    ]);
  });

  it("counts the items of every line", () => {
    expect(itemCount([{ product: shirt, quantity: 2 }, { product: jeans, quantity: 3 }])).toBe(5);
  });
});
