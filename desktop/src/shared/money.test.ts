import { afterEach, describe, expect, it, vi } from "vitest";
import { MoneyError } from "../platform/contract/primitives";
import { formatMoney, formatSar } from "./money";

// Pieces of the ar-SA currency format: Arabic letter mark, right-to-left mark,
// no-break space and the riyal sign.
const ALM = "\u061c";
const RLM = "\u200f";
const NBSP = "\u00a0";
const NNBSP = "\u202f";
const RIYAL = "ر.س.";
const sar = (minus: boolean, number: string) => `${ALM}${minus ? "-" : ""}${RLM}${number}${NBSP}${RIYAL}${RLM}`;

afterEach(() => {
  vi.restoreAllMocks();
});

describe("formatSar", () => {
  it.each([
    ["0", sar(false, "٠")],
    ["-0", sar(true, "٠")],
    ["-0.00", sar(true, "٠٫٠٠")],
    ["-0.5", sar(true, "٠٫٥")],
    ["007.50", sar(false, "٧٫٥٠")],
    ["12.500", sar(false, "١٢٫٥٠٠")],
    ["0.129", sar(false, "٠٫١٢٩")],
    ["185.00", sar(false, "١٨٥٫٠٠")],
    ["1234567", sar(false, "١٬٢٣٤٬٥٦٧")],
    ["-1234.5", sar(true, "١٬٢٣٤٫٥")],
    ["9007199254740993.01", sar(false, "٩٬٠٠٧٬١٩٩٬٢٥٤٬٧٤٠٬٩٩٣٫٠١")],
    ["0.123456789012345678901234567890", sar(false, "٠٫١٢٣٤٥٦٧٨٩٠١٢٣٤٥٦٧٨٩٠١٢٣٤٥٦٧٨٩٠")],
  ])("%s", (input, expected) => {
    expect(formatSar(input)).toBe(expected);
  });

  it.each(["1,000", "1e3", "+5", " 5", "5.", ".5", "", "١٢"])("throws MoneyError for %j", (input) => {
    expect(() => formatSar(input)).toThrow(MoneyError);
  });
});

describe("the number formats", () => {
  it("are made once, not for every amount", () => {
    formatSar("1.00");
    formatMoney("1.00", { locale: "en-US", currency: "USD" });
    const Original = Intl.NumberFormat;
    const made = vi.spyOn(Intl, "NumberFormat").mockImplementation(function (...args: ConstructorParameters<typeof Intl.NumberFormat>) {
      return new Original(...args);
    } as typeof Intl.NumberFormat);
    for (const value of ["185.00", "-0.5", "1234567", "0"]) formatSar(value);
    expect(formatMoney("-1234.5", { locale: "en-US", currency: "USD" })).toBe("-$1,234.5");
    expect(made).not.toHaveBeenCalled();
    formatMoney("1.5", { locale: "de-DE", currency: "EUR" });
    expect(made).toHaveBeenCalledTimes(2);
  });
});

describe("formatMoney in other locales", () => {
  it.each([
    ["-1234.5", "en-US", "USD", "-$1,234.5"],
    ["1234.50", "en-US", "USD", "$1,234.50"],
    ["0.129", "en-US", "USD", "$0.129"],
    ["12", "en-US", "USD", "$12"],
    ["-1234.50", "de-DE", "EUR", `-1.234,50${NBSP}€`],
    ["12.5", "ja-JP", "JPY", "￥12.5"],
    ["98765432109876543210", "en-US", "USD", "$98,765,432,109,876,543,210"],
  ])("%s in %s %s", (value, locale, currency, expected) => {
    expect(formatMoney(value, { locale, currency })).toBe(expected);
  });

  it("makes a locale's two formatters once, not for every amount", () => {
    const Real = Intl.NumberFormat;
    const made = vi.spyOn(Intl, "NumberFormat").mockImplementation(function (...args: ConstructorParameters<typeof Real>) {
      return new Real(...args);
    } as unknown as typeof Real);
    const amounts = ["1.00", "2.50", "-3.75", "1234567.89", "0", "10.5"];
    const texts = amounts.map((value) => formatMoney(value, { locale: "fr-FR", currency: "EUR" }));
    expect(made).toHaveBeenCalledTimes(2);
    expect(texts[3]).toBe(`1${NNBSP}234${NNBSP}567,89${NBSP}€`);
    expect(amounts.map((value) => formatMoney(value, { locale: "fr-FR", currency: "EUR" }))).toEqual(texts);
    expect(made).toHaveBeenCalledTimes(2);
  });

  it("fails for a locale whose currency format has no decimal separator, also for whole values", () => {
    vi.spyOn(Intl.NumberFormat.prototype, "formatToParts").mockImplementation(() => [
      { type: "integer", value: "2" },
    ]);
    expect(() => formatMoney("5", { locale: "en-US", currency: "USD" })).toThrow("locale has no decimal separator");
  });
});
