import { describe, expect, it } from "vitest";
import { INITIAL_PURCHASE_ORDERS, INITIAL_SUPPLIERS } from "./purchasing-data";
import { AMOUNT_MESSAGE, readAmount, readQuantity } from "../../shared/number-fields";
import { balanceAfterPayment, filterOrders, filterSuppliers, isOwed, nextPoNumber, orderTotal, OVER_BALANCE_MESSAGE, readPayment, utcDate } from "./purchasing-logic";

describe("search", () => {
  it.each<[string, string[]]>([
    ["", ["po1", "po2"]],
    ["   ", ["po1", "po2"]],
    ["po-2026-00", ["po1", "po2"]],
    ["  PO-2026-002 ", ["po2"]],
    ["النسيج", ["po1"]],
    ["الأناقة", ["po2"]],
    ["0551234567", []],
    ["PO-2026-003", []],
  ])("orders for %j", (search, ids) => {
    expect(filterOrders(INITIAL_PURCHASE_ORDERS, search).map((o) => o.id)).toEqual(ids);
  });

  it.each<[string, string[]]>([
    ["", ["s1", "s2", "s3"]],
    ["05", ["s1", "s2", "s3"]],
    ["0569", ["s2"]],
    ["الخليج", ["s3"]],
    ["الشمري", ["s1"]],
    [" ريم ", ["s3"]],
    ["po-2026", []],
  ])("suppliers for %j", (search, ids) => {
    expect(filterSuppliers(INITIAL_SUPPLIERS, search).map((s) => s.id)).toEqual(ids);
  });

  it("compares Latin letters without regard to case", () => {
    const rows = [{ ...INITIAL_SUPPLIERS[0]!, name: "ACME Trading", contactPerson: "Omar" }];
    expect(filterSuppliers(rows, "acme")).toHaveLength(1);
    expect(filterSuppliers(rows, "OMAR")).toHaveLength(1);
  });
});

describe("order total", () => {
  it.each<[string, string, string | null]>([
    ["10", "50.00", "500.00"],
    ["7", "0.15", "1.05"],
    ["3", "0.1", "0.30"],
    ["١٠", "٥٠٫٥", "505.00"],
    ["999999999", "99999.99", "99999989900000.01"],
    ["-3", "50.00", null],
    ["0", "50.00", null],
    ["2.7", "50.00", null],
    ["10", "0.145", null],
    ["10", "", null],
    ["10", "abc", null],
    ["10", "-", null],
    ["10", "0", null],
  ])("%j × %j gives %j", (quantity, cost, total) => {
    expect(orderTotal(readQuantity(quantity), readAmount(cost))).toBe(total);
  });
});

describe("order numbers and dates", () => {
  it.each<[number, string]>([
    [2, "PO-2026-003"],
    [8, "PO-2026-009"],
    [9, "PO-2026-0010"],
    [99, "PO-2026-00100"],
  ])("after %d orders the next is %s", (count, number) => {
    expect(nextPoNumber(count)).toBe(number);
  });

  it("takes the UTC date, not the local one", () => {
    // 01:30 in Riyadh (UTC+3) is still the previous day in UTC.
    expect(utcDate(new Date("2026-11-23T01:30:00+03:00"))).toBe("2026-11-22");
    expect(utcDate(new Date("2026-11-23T03:00:00+03:00"))).toBe("2026-11-23");
  });
});

describe("supplier payment", () => {
  it.each<[string, string, string]>([
    ["6800.00", "2500.55", "4299.45"],
    ["6800.00", "6800.00", "0.00"],
    ["6800.00", "6800", "0.00"],
    ["12400.00", "0.01", "12399.99"],
    ["12400.00", "١٠٠٠", "11400.00"],
    ["12400.5", "0.5", "12400.00"],
  ])("%s less %j leaves %s", (balance, typed, left) => {
    const payment = readPayment(balance, typed);
    if (!payment.ok) throw new Error(payment.message);
    expect(balanceAfterPayment(balance, payment.value)).toBe(left);
  });

  it.each<[string, string, string]>([
    ["12400.00", "12400.005", AMOUNT_MESSAGE],
    ["12400.00", "2500.555", AMOUNT_MESSAGE],
    ["12400.00", "12400.01", OVER_BALANCE_MESSAGE],
    ["12400.00", "20000", OVER_BALANCE_MESSAGE],
    ["12400.00", "", AMOUNT_MESSAGE],
    ["12400.00", "abc", AMOUNT_MESSAGE],
    ["12400.00", "100abc", AMOUNT_MESSAGE],
    ["12400.00", "1,000", AMOUNT_MESSAGE],
    ["12400.00", "0", AMOUNT_MESSAGE],
    ["12400.00", "-5", AMOUNT_MESSAGE],
  ])("%s: a payment of %j is refused", (balance, typed, message) => {
    expect(readPayment(balance, typed)).toStrictEqual({ ok: false, message });
  });

  it.each<[string, boolean]>([
    ["12400.00", true],
    ["0.01", true],
    ["0.00", false],
    ["0", false],
  ])("a balance of %s is owed: %s", (balance, owed) => {
    expect(isOwed(balance)).toBe(owed);
  });
});
