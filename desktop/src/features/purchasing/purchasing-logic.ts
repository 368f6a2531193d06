import { DECIMAL_STRING } from "../../platform/contract/primitives";
import type { PurchaseOrder, Supplier } from "./purchasing-data";

function query(search: string): string {
  return search.trim().toLowerCase();
}

export function filterOrders(orders: readonly PurchaseOrder[], search: string): PurchaseOrder[] {
  const q = query(search);
  if (q === "") return [...orders];
  return orders.filter((order) => order.poNumber.toLowerCase().includes(q) || order.supplierName.toLowerCase().includes(q));
}

export function filterSuppliers(suppliers: readonly Supplier[], search: string): Supplier[] {
  const q = query(search);
  if (q === "") return [...suppliers];
  return suppliers.filter(
    (supplier) =>
      supplier.name.toLowerCase().includes(q) || supplier.phone.includes(q) || supplier.contactPerson.toLowerCase().includes(q),
  );
}

/**
 * The quantity field as the form keeps it: the leading integer of what was typed
 * (a fraction is dropped, a negative kept), and 1 for zero or no number at all.
 */
export function readQuantity(typed: string): number {
  return Number.parseInt(typed, 10) || 1;
}

/** `toFixed(2)` of a double, or null where that gives no plain decimal text (NaN, ±Infinity, 1e21 and above). */
function twoDecimals(value: number): string | null {
  const text = value.toFixed(2);
  return DECIMAL_STRING.test(text) ? text : null;
}

/**
 * The order total: quantity times the unit-cost text read by `parseFloat` (an empty
 * text counts as 0), with two fraction digits. Null when the cost text starts with
 * no number or the product is too large to write as a plain decimal; such an order
 * cannot be saved.
 */
export function orderTotal(quantity: number, unitCost: string): string | null {
  const cost = unitCost === "" ? 0 : Number.parseFloat(unitCost);
  return twoDecimals(quantity * cost);
}

/** "PO-2026-00" and the list's next row number, unpadded: PO-2026-003, ..., PO-2026-0010. */
export function nextPoNumber(orderCount: number): string {
  return `PO-2026-00${orderCount + 1}`;
}

/** The UTC calendar date of an instant, YYYY-MM-DD. */
export function utcDate(now: Date): string {
  return now.toISOString().slice(0, 10);
}

/**
 * The balance left after paying `amountText`: max(0, balance − amount) with two
 * fraction digits. Null when the payment is refused: empty, no number, zero or negative.
 */
export function balanceAfterPayment(balanceSar: string, amountText: string): string | null {
  if (amountText === "") return null;
  const amount = Number.parseFloat(amountText);
  if (Number.isNaN(amount) || amount <= 0) return null;
  return twoDecimals(Math.max(0, Number.parseFloat(balanceSar) - amount));
}

/** Whether a balance is owed: the text read as a number is above 0. */
export function isOwed(balanceSar: string): boolean {
  return Number.parseFloat(balanceSar) > 0;
}
