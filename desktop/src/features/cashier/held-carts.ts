// Parking a cart under a note and bringing it back.
import { cartTotalCents, type PosCartLine } from "./cart";
import { timeOfDay } from "./shift";
import type { HeldCart } from "./state";

/** "عميل #" and the place the new cart takes: one more than the carts held now. */
export function heldCartNote(heldCount: number): string {
  return `عميل #${heldCount + 1}`;
}

export function makeHeldCart(cart: readonly PosCartLine[], heldCount: number, at: Date): HeldCart {
  return {
    id: `held_${at.getTime()}`,
    note: heldCartNote(heldCount),
    cart: [...cart],
    timestamp: timeOfDay(at),
    totalCents: cartTotalCents(cart),
  };
}
