import { describe, expect, it } from "vitest";
import { formatCents } from "../../features/cashier/cents";
import {
  clockTime,
  expectedCashCents,
  floatCents,
  INITIAL_SHIFT,
  openedShift,
  readAmount,
  readOpeningFloat,
  shiftClosedStatus,
  shiftOpenedStatus,
  signedInShift,
  timeOfDay,
  withSale,
  type ShiftCloseFailure,
  type ShiftClosingFailure,
} from "./shift";

describe("opening float", () => {
  it.each<[string, number, string]>([
    ["500.00", 500, "500.00"],
    ["12abc", 12, "12.00"],
    ["", 0, "0.00"],
    // Typed on an Arabic layout: Arabic-Indic and Eastern Arabic digits, the Arabic decimal separator.
    ["٥٠٠", 500, "500.00"],
    ["٢٦٤٣٫٥", 2643.5, "2643.50"],
    ["۳۰۰", 300, "300.00"],
    ["١٬٠٠٠", 1, "1.00"], // the thousands separator ends the number, as a comma would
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
    const at = new Date(2026, 0, 1, 21, 30);
    const next = openedShift(INITIAL_SHIFT, "200.00", at, "ws-3");
    expect(next).toStrictEqual({
      isOpen: true,
      number: 43,
      cashierName: INITIAL_SHIFT.cashierName,
      openedAt: timeOfDay(at),
      openedAtClock: "21:30",
      openingFloatSar: "200.00",
      totalSalesCents: 0n,
      cashSalesCents: 0n,
      cardSalesCents: 0n,
      workingSessionId: "ws-3",
      serverKnows: true,
      openDayPending: false,
    });
    expect(expectedCashCents(next)).toBe(20000n);
  });

  it("a server float of -50.00 leaves the drawer expected at -50.00, shown with a leading minus", () => {
    const next = { ...INITIAL_SHIFT, openingFloatSar: "-50.00", cashSalesCents: 0n };
    expect(expectedCashCents(next)).toBe(-5000n);
    expect(formatCents(-5000n).startsWith("-")).toBe(true);
  });

  it("a sale counts in the total and in cash or card sales", () => {
    expect(withSale(INITIAL_SHIFT, 18500n, true)).toMatchObject({ totalSalesCents: 163500n, cashSalesCents: 83500n, cardSalesCents: 80000n });
    expect(withSale(INITIAL_SHIFT, 18500n, false)).toMatchObject({ totalSalesCents: 163500n, cashSalesCents: 65000n, cardSalesCents: 98500n });
  });
});

describe("a signed-in till's shift", () => {
  it("is open from the taking up, with nothing sold and no float: the drawer expects only what this till sells", () => {
    const at = new Date(2026, 4, 3, 7, 5);
    const shift = signedInShift("ليلى الحربي", at);
    expect(shift).toStrictEqual({
      isOpen: true,
      number: 42,
      cashierName: "ليلى الحربي",
      openedAt: timeOfDay(at),
      openedAtClock: "07:05",
      openingFloatSar: "0.00",
      totalSalesCents: 0n,
      cashSalesCents: 0n,
      cardSalesCents: 0n,
      workingSessionId: null,
      serverKnows: false,
      openDayPending: false,
    });
    expect(expectedCashCents(withSale(shift, 37345n, true))).toBe(37345n);
    expect(signedInShift(undefined, at).cashierName).toBe(INITIAL_SHIFT.cashierName);
    expect(signedInShift("", at).cashierName).toBe(INITIAL_SHIFT.cashierName);
  });
});

describe("times on paper", () => {
  it.each<[Date, string]>([
    [new Date(2026, 0, 1, 0, 0), "00:00"],
    [new Date(2026, 0, 1, 5, 2), "05:02"],
    [new Date(2026, 0, 1, 5, 7, 32), "05:07"], // seconds are not printed
    [new Date(2026, 0, 1, 12, 0), "12:00"],
    [new Date(2026, 0, 1, 17, 45), "17:45"],
    [new Date(2026, 0, 1, 23, 59, 59), "23:59"],
  ])("%s prints as %s", (date, printed) => {
    expect(clockTime(date)).toBe(printed);
  });

  it("the sample shift's opening prints in the same form", () => {
    expect(INITIAL_SHIFT.openedAtClock).toBe("08:00");
  });
});

describe("a typed amount of cash", () => {
  it.each<[string, string | null]>([
    ["500.00", "500.00"],
    ["300", "300.00"],
    ["0", "0.00"],
    ["007.5", "7.50"],
    [" 12.3 ", "12.30"],
    // Typed on an Arabic layout: Arabic-Indic and Eastern Arabic digits, the Arabic decimal separator.
    ["٣٠٠", "300.00"],
    ["٢٦٤٣٫٥", "2643.50"],
    ["۳۵۰٫۵۰", "350.50"],
    ["999999999.99", "999999999.99"],
    // Refused: no amount of at least 0 with at most two decimals.
    ["-50", null],
    ["12abc", null],
    ["abc", null],
    ["", null],
    ["   ", null],
    ["1e20", null],
    ["1.234", null],
    ["12.", null],
    [".5", null],
    ["١٬٠٠٠", null],
    ["1,000", null],
    ["+5", null],
    ["Infinity", null],
    ["1000000000", null],
    ["9".repeat(10_000), null],
    ["1".repeat(10_000) + ".00", null],
  ])("%j reads as %j", (text, amount) => {
    expect(readAmount(text)).toBe(amount);
  });
});

describe("the banner after an opening", () => {
  it.each<[string, ShiftCloseFailure | undefined, string]>([
    ["taken by the server", undefined, "تم فتح الوردية #43 بعهدة نقدية 300.00 ر.س"],
    [
      "refused with the server's code",
      { kind: "refused", status: 500, code: "injected" },
      "رفض السيرفر فتح الوردية #43 — الرمز: 500 injected. فُتحت الوردية محلياً بعهدة نقدية 300.00 ر.س وسيُعاد إبلاغ السيرفر",
    ],
    ["no answer", { kind: "unreached" }, "تعذر إبلاغ السيرفر بفتح الوردية #43. فُتحت الوردية محلياً بعهدة نقدية 300.00 ر.س وسيُعاد إبلاغ السيرفر"],
  ])("%s", (_name, failure, text) => {
    expect(shiftOpenedStatus(43, "300.00", failure)).toBe(text);
  });
});

describe("the banner after a closing", () => {
  it.each<[string, ShiftClosingFailure | undefined, string]>([
    ["taken by the server, or no working session to tell", undefined, "تم إقفال الوردية #43 بنجاح وطباعة تقرير الـ Z-Report"],
    [
      "refused with the server's code",
      { kind: "refused", status: 422, code: "invalid_counted_cash" },
      "رفض السيرفر إقفال الوردية #43 — الرمز: 422 invalid_counted_cash. أُقفلت الوردية محلياً وطُبع تقرير الـ Z-Report",
    ],
    ["refused without an envelope", { kind: "refused", status: 502, code: null }, "رفض السيرفر إقفال الوردية #43 — الرمز: 502. أُقفلت الوردية محلياً وطُبع تقرير الـ Z-Report"],
    ["no answer", { kind: "unreached" }, "تعذر إبلاغ السيرفر بإقفال الوردية #43. أُقفلت الوردية محلياً وطُبع تقرير الـ Z-Report"],
    [
      "a shift the server never heard of",
      { kind: "unknownToServer" },
      "لم يعلم السيرفر بالوردية #43 قط، فلم يُبلَّغ بإقفالها. أُقفلت الوردية محلياً وطُبع تقرير الـ Z-Report",
    ],
  ])("%s", (_name, failure, text) => {
    expect(shiftClosedStatus(43, failure)).toBe(text);
  });
});
