import { describe, expect, it } from "vitest";
import { asciiDigits } from "./digits";

describe("asciiDigits", () => {
  it.each([
    ["Arabic-Indic digits", "٢٦٤٣", "2643"],
    ["every Arabic-Indic digit", "٠١٢٣٤٥٦٧٨٩", "0123456789"],
    ["every Eastern Arabic digit", "۰۱۲۳۴۵۶۷۸۹", "0123456789"],
    ["the Arabic decimal separator", "١٢٫٥٠", "12.50"],
    ["a mix with ASCII digits", "1٢3۴.5", "1234.5"],
    ["ASCII text unchanged", "-12.50", "-12.50"],
    ["letters and blanks kept", " ١٠ abc ", " 10 abc "],
    ["the empty text", "", ""],
    ["the Arabic thousands separator left alone", "١٬٠٠٠", "1٬000"],
  ])("%s", (_name, input, expected) => {
    expect(asciiDigits(input)).toBe(expected);
  });
});
