import { describe, expect, it } from "vitest";
import { formatCents } from "./cents";
import { expectedCashCents, floatCents, INITIAL_SHIFT, openedShift, readOpeningFloat, withSale } from "./shift";

describe("opening float", () => {
  it.each<[string, number, string]>([
    ["500.00", 500, "500.00"],
    ["12abc", 12, "12.00"],
    ["", 0, "0.00"],
    ["٥٠٠", 0, "0.00"], // Arabic-Indic digits are not read as a number
    ["-50", -50, "-50.00"],
    ["  7.5 ريال", 7.5, "7.50"],
    ["1e999", 0, "0.00"], // does not read as a finite number
    ["-1e999", 0, "0.00"],
    ["Infinity", 0, "0.00"],
    ["abc", 0, "0.00"],
    // toFixed(2) writes these with an exponent: no decimal text, so no float.
    ["1e21", 0, "0.00"],
    ["-1e21", 0, "0.00"],
    ["1000000000000000000000.00", 0, "0.00"],
    ["1e300", 0, "0.00"],
    // The largest that still reads as a plain decimal.
    ["999999999999999900000", 999999999999999900000, "999999999999999868928.00"],
  ])("%j reads as %s and posts %s", (text, value, posted) => {
    expect(readOpeningFloat(text)).toBe(value);
    expect(readOpeningFloat(text).toFixed(2)).toBe(posted);
  });

  it.each<[string, bigint]>([
    ["500.00", 50000n],
    ["-50.00", -5000n],
    ["0.015", 2n], // rounded to the nearest cent, as JavaScript rounds
    ["1e999", 0n],
    ["1e307", 0n], // finite, but not in cents
    ["not a number", 0n],
    ["1e21", 0n],
    ["1000000000000000000000.00", 0n],
  ])("float text %j is %s cents in the drawer", (text, cents) => {
    expect(floatCents(text)).toBe(cents);
  });
});

describe("shift", () => {
  it("the built-in shift expects its float of 500.00 and cash sales of 650.00 in the drawer", () => {
    expect(expectedCashCents(INITIAL_SHIFT)).toBe(115000n);
  });

  it("opening after the built-in shift gives shift 43 with nothing sold, expecting only the float", () => {
    const next = openedShift(INITIAL_SHIFT, 200, "09:30 ص");
    expect(next).toStrictEqual({
      isOpen: true,
      number: 43,
      cashierName: INITIAL_SHIFT.cashierName,
      openedAt: "09:30 ص",
      openingFloatSar: "200.00",
      totalSalesCents: 0n,
      cashSalesCents: 0n,
      cardSalesCents: 0n,
    });
    expect(expectedCashCents(next)).toBe(20000n);
  });

  it("a float of -50 leaves the drawer expected at -50.00, shown with a leading minus", () => {
    const next = openedShift(INITIAL_SHIFT, readOpeningFloat("-50"), "x");
    expect(expectedCashCents(next)).toBe(-5000n);
    expect(formatCents(-5000n).startsWith("-")).toBe(true);
  });

  it("a sale counts in the total and in cash or card sales", () => {
    expect(withSale(INITIAL_SHIFT, 18500n, true)).toMatchObject({ totalSalesCents: 163500n, cashSalesCents: 83500n, cardSalesCents: 80000n });
    expect(withSale(INITIAL_SHIFT, 18500n, false)).toMatchObject({ totalSalesCents: 163500n, cashSalesCents: 65000n, cardSalesCents: 98500n });
  });
});
