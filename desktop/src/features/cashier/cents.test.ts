import { describe, expect, it } from "vitest";
import { formatSar } from "../../shared/money";
import { centsToDecimal, formatCents, priceToCents, totalsFromGross } from "./cents";

describe("priceToCents", () => {
  it.each([
    ["185.00", 18500n],
    ["95.5", 9550n],
    ["10.999", 1099n],
    ["85", 8500n],
    ["0.07", 7n],
    [".5", 50n],
    ["007.05", 705n],
    ["12345678901234567890.12", 1234567890123456789012n],
    ["-3.40", -340n],
  ])("%s is %s cents", (price, cents) => {
    expect(priceToCents(price)).toBe(cents);
  });
});

describe("totals from a gross amount", () => {
  // VAT is 15/115 of the gross, rounded down; the subtotal is the rest.
  it.each([
    ["185.00", "24.13", "160.87"],
    ["115.00", "15.00", "100.00"],
    ["0.08", "0.01", "0.07"],
    ["0.07", "0.00", "0.07"],
    ["0.00", "0.00", "0.00"],
    ["10000000000000000.00", "1304347826086956.52", "8695652173913043.48"],
  ])("a total of %s gives VAT %s and subtotal %s", (total, vat, subtotal) => {
    const totals = totalsFromGross(priceToCents(total));
    expect(centsToDecimal(totals.vatCents)).toBe(vat);
    expect(centsToDecimal(totals.subtotalCents)).toBe(subtotal);
    expect(totals.vatCents + totals.subtotalCents).toBe(totals.totalCents);
  });
});

describe("formatCents", () => {
  it.each([
    [5n, formatSar("0.05")],
    [18500n, formatSar("185.00")],
    [0n, formatSar("0.00")],
    [-12345n, `-${formatSar("123.45")}`],
    [-5n, `-${formatSar("0.05")}`],
  ])("%s cents", (cents, text) => {
    expect(formatCents(cents)).toBe(text);
  });

  it("carries exactly one riyal sign", () => {
    expect(formatCents(2413n).split("ر.س").length - 1).toBe(1);
  });
});
