import { describe, expect, it } from "vitest";
import { INITIAL_PURCHASE_ORDERS, INITIAL_SUPPLIERS } from "./purchasing-data";
import { balanceAfterPayment, filterOrders, filterSuppliers, isOwed, nextPoNumber, orderTotal, readQuantity, utcDate } from "./purchasing-logic";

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

describe("quantity field", () => {
  it.each<[string, number]>([
    ["10", 10],
    ["", 1],
    ["0", 1],
    ["-0", 1],
    ["2.7", 2],
    ["-3", -3],
    ["abc", 1],
    ["12abc", 12],
  ])("%j reads as %d", (typed, quantity) => {
    expect(readQuantity(typed)).toBe(quantity);
  });
});

describe("order total", () => {
  it.each<[number, string, string | null]>([
    [10, "50.00", "500.00"],
    [7, "0.145", "1.01"],
    [3, "", "0.00"],
    [-3, "500", "-1500.00"],
    [2, " 12.5kg", "25.00"],
    [1, "1,000", "1.00"],
    [1, "1e3", "1000.00"],
    [1, "abc", null],
    [1, ".", null],
    [1, "-", null],
    [1, "٥٠", null],
    [1, " ", null],
    [1, "Infinity", null],
    [1, "1e21", null],
    [1000, "1e18", null],
    [1, "999999999999999900000", "999999999999999868928.00"],
  ])("%d × %j gives %j", (quantity, cost, total) => {
    expect(orderTotal(quantity, cost)).toBe(total);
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
  it.each<[string, string, string | null]>([
    ["6800.00", "2500.555", "4299.44"],
    ["6800.00", "6800.00", "0.00"],
    ["12400.00", "20000", "0.00"],
    ["12400.00", "100abc", "12300.00"],
    ["12400.00", "1,000", "12399.00"],
    ["12400.00", "0.001", "12400.00"],
    ["12400.00", "1e400", "0.00"],
    ["12400.00", "", null],
    ["12400.00", "abc", null],
    ["12400.00", "0", null],
    ["12400.00", "-5", null],
    ["12400.00", "٥٠٠", null],
  ])("%s less %j leaves %j", (balance, amount, left) => {
    expect(balanceAfterPayment(balance, amount)).toBe(left);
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
