// The snapshot of the cart that the cashier posts to the customer display.
import {
  DISPLAY_STORE_NAME,
  type CustomerCartItem,
  type CustomerDisplayState,
} from "../customer-display/channel";
import type { PosCartLine } from "./cart";
import { formatCents, type CartTotals } from "./cents";

/**
 * The display's lines show a price times the quantity rounded to the cent, in floating
 * point; the totals are the cart's own integer-cent totals. The two need not add up.
 */
export function buildDisplayState(cart: readonly PosCartLine[], totals: CartTotals): CustomerDisplayState {
  const items: CustomerCartItem[] = cart.map((line) => ({
    id: line.product.id,
    name: line.product.name,
    quantity: line.quantity,
    priceSar: line.product.price,
    totalSar: (Number(line.product.price) * line.quantity).toFixed(2),
  }));
  return {
    items,
    subtotalSar: formatCents(totals.subtotalCents),
    vatSar: formatCents(totals.vatCents),
    totalSar: formatCents(totals.totalCents),
    storeName: DISPLAY_STORE_NAME,
  };
}
