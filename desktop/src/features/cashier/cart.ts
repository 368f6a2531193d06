// Cart lines and the totals of a cart.
import type { PosProduct } from "./catalog";
import { priceToCents, totalsFromGross, type CartTotals } from "./cents";

export interface PosCartLine {
  readonly product: PosProduct;
  /** A whole number, at least 1. */
  readonly quantity: number;
}

/**
 * One more of a product: an existing line of the same id is replaced in its place by the
 * given product with its quantity plus one; a new product is appended.
 */
export function addLine(cart: readonly PosCartLine[], product: PosProduct): PosCartLine[] {
  const index = cart.findIndex((line) => line.product.id === product.id);
  if (index === -1) return [...cart, { product, quantity: 1 }];
  return cart.map((line, at) => (at === index ? { product, quantity: line.quantity + 1 } : line));
}

/** Changes the quantity of every line of that product; a line that reaches 0 or less goes. */
export function changeQuantity(cart: readonly PosCartLine[], productId: string, delta: number): PosCartLine[] {
  return cart
    .map((line) => (line.product.id === productId ? { product: line.product, quantity: line.quantity + delta } : line))
    .filter((line) => line.quantity > 0);
}

export function itemCount(cart: readonly PosCartLine[]): number {
  return cart.reduce((sum, line) => sum + line.quantity, 0);
}

// Reading a price text as a big integer is the costly part of a total: a line that has not
// changed (the same object) keeps its amount, so a change in a long cart reads one price.
const lineAmounts = new WeakMap<PosCartLine, bigint>();

function lineCents(line: PosCartLine): bigint {
  let cents = lineAmounts.get(line);
  if (cents === undefined) {
    cents = priceToCents(line.product.price) * BigInt(line.quantity);
    lineAmounts.set(line, cents);
  }
  return cents;
}

export function cartTotalCents(cart: readonly PosCartLine[]): bigint {
  let sum = 0n;
  for (const line of cart) sum += lineCents(line);
  return sum;
}

/** Total, VAT and subtotal of a cart, all in cents. */
export function cartTotals(cart: readonly PosCartLine[]): CartTotals {
  return totalsFromGross(cartTotalCents(cart));
}
