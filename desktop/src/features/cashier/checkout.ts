// The rules of one checkout, apart from the screen: cash or card, the idempotency key,
// the sale's body, what is left in the cart afterwards and the status texts.
import type { SaleRequest } from "../../app/sales-outbox/store";
import type { PosCartLine } from "./cart";
import { centsToDecimal, formatCents } from "./cents";

/** A method counts as cash when its label says so, in Arabic or, in any letter case, in English. */
export function isCashMethod(label: string): boolean {
  return label.includes("نقدي") || label.toLowerCase().includes("cash");
}

/** "pos_sale_", the milliseconds, "_", a whole number from 0 to 999. */
export function newIdempotencyKey(nowMs: number, random: number): string {
  return `pos_sale_${nowMs}_${Math.floor(random * 1000)}`;
}

/** The sale as posted: one item per cart line, one payment of the whole total. */
export function buildSaleRequest(cart: readonly PosCartLine[], totalCents: bigint, cash: boolean): SaleRequest {
  return {
    items: cart.map((line) => ({ variant_id: line.product.id, quantity: line.quantity })),
    payments: [{ method: cash ? "cash" : "card", amount: centsToDecimal(totalCents) }],
  };
}

/**
 * The cart after a checkout: what it paid for goes, what reached the cart while it ran
 * stays. A line keeps the pieces added to it meanwhile; a line the checkout did not pay
 * for stays whole.
 */
export function removePaidLines(cart: readonly PosCartLine[], paid: readonly PosCartLine[]): PosCartLine[] {
  const paidQuantity = new Map<string, number>();
  for (const line of paid) paidQuantity.set(line.product.id, (paidQuantity.get(line.product.id) ?? 0) + line.quantity);
  const left: PosCartLine[] = [];
  for (const line of cart) {
    const remaining = line.quantity - (paidQuantity.get(line.product.id) ?? 0);
    if (remaining > 0) left.push(remaining === line.quantity ? line : { product: line.product, quantity: remaining });
  }
  return left;
}

export function saleStatus(receiptNumber: string | null, totalCents: bigint, methodLabel: string): string {
  return receiptNumber !== null
    ? `تمت معالجة الفاتورة ${receiptNumber} بنجاح ودفع ${formatCents(totalCents)} عبر ${methodLabel}`
    : `تم إتمام البيع محلياً (${formatCents(totalCents)}) — سيُرسل للسيرفر عند الاتصال`;
}
