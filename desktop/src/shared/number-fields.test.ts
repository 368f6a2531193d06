import { describe, expect, it } from "vitest";
import { AMOUNT_MESSAGE, centsText, QUANTITY_MESSAGE, readAmount, readQuantity } from "./number-fields";

describe("amount fields", () => {
  it.each<[string, bigint]>([
    ["150", 15000n],
    ["150.5", 15050n],
    ["150.50", 15050n],
    ["150.", 15000n],
    [".5", 50n],
    ["0.01", 1n],
    ["  12400.00 ", 1240000n],
    ["007.10", 710n],
    ["١٥٠٫٥٠", 15050n],
    ["۲۵۰۰", 250000n],
    ["1٢3.4", 12340n],
    ["123456789012345678901234567890.99", 12345678901234567890123456789099n],
  ])("%j reads as %d cents", (typed, cents) => {
    expect(readAmount(typed)).toStrictEqual({ ok: true, value: cents });
  });

  it.each(["", "   ", "0", "0.00", ".", "-", "-5", "+5", "12400.005", "2500.555", "1,000", "١٬٠٠٠", "100abc", "abc", "1e3", "5 0", ". 5", "Infinity"])(
    "%j is refused with the message",
    (typed) => {
      expect(readAmount(typed)).toStrictEqual({ ok: false, message: AMOUNT_MESSAGE });
    },
  );
});

describe("quantity fields", () => {
  it.each<[string, number]>([
    ["1", 1],
    ["10", 10],
    [" 25 ", 25],
    ["007", 7],
    ["١٢", 12],
    ["۳", 3],
    ["999999999", 999999999],
  ])("%j reads as %d", (typed, quantity) => {
    expect(readQuantity(typed)).toStrictEqual({ ok: true, value: quantity });
  });

  it.each(["", "0", "00", "-", "-3", "+3", "2.7", "2.0", "1e3", "abc", "12abc", "1000000000", "99999999999999999999", "١٫٥"])(
    "%j is refused with the message",
    (typed) => {
      expect(readQuantity(typed)).toStrictEqual({ ok: false, message: QUANTITY_MESSAGE });
    },
  );
});

describe("cents as text", () => {
  it.each<[bigint, string]>([
    [0n, "0.00"],
    [5n, "0.05"],
    [1250n, "12.50"],
    [1240000n, "12400.00"],
    [-5n, "-0.05"],
  ])("%d cents is %s", (cents, text) => {
    expect(centsText(cents)).toBe(text);
  });
});
