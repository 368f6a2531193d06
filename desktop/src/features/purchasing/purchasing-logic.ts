import { parseMoney } from "../../platform/contract/primitives";
import { centsText, readAmount, type FieldReading } from "../../shared/number-fields";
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

/** The order total, quantity times unit cost exact in cents; null while either field is refused. */
export function orderTotal(quantity: FieldReading<number>, unitCost: FieldReading<bigint>): string | null {
  return quantity.ok && unitCost.ok ? centsText(BigInt(quantity.value) * unitCost.value) : null;
}

/** "PO-2026-00" and the list's next row number, unpadded: PO-2026-003, ..., PO-2026-0010. */
export function nextPoNumber(orderCount: number): string {
  return `PO-2026-00${orderCount + 1}`;
}

/** The UTC calendar date of an instant, YYYY-MM-DD. */
export function utcDate(now: Date): string {
  return now.toISOString().slice(0, 10);
}

export const OVER_BALANCE_MESSAGE = "مبلغ الدفعة أكبر من الرصيد القائم";

/** A balance text in cents; the sample balances are decimal strings. */
function balanceCents(balanceSar: string): bigint {
  const { negative, integer, fraction } = parseMoney(balanceSar);
  const cents = BigInt(integer) * 100n + BigInt(fraction.slice(0, 2).padEnd(2, "0"));
  return negative ? -cents : cents;
}

/** A payment as typed, in cents: an amount (`readAmount`) of at most the balance. */
export function readPayment(balanceSar: string, typed: string): FieldReading<bigint> {
  const amount = readAmount(typed);
  if (!amount.ok) return amount;
  return amount.value <= balanceCents(balanceSar) ? amount : { ok: false, message: OVER_BALANCE_MESSAGE };
}

/** The balance left after a payment that `readPayment` took. */
export function balanceAfterPayment(balanceSar: string, paidCents: bigint): string {
  return centsText(balanceCents(balanceSar) - paidCents);
}

/** Whether a balance is owed: the text read as a number is above 0. */
export function isOwed(balanceSar: string): boolean {
  return Number.parseFloat(balanceSar) > 0;
}
