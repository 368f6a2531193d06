import { describe, expect, it } from "vitest";
import { asciiDigits } from "../../shared/digits";
import { printBytes, printedAmount, receiptText, zReport } from "./printing";

/** Bytes as hex, one entry per printed line (the start bytes and the cut on their own). */
function hexLines(bytes: Uint8Array): string[] {
  const hex = Array.from(bytes, (b) => b.toString(16).padStart(2, "0")).join("");
  const start = "1b401b6101";
  const cut = "1d5600";
  expect(hex.startsWith(start)).toBe(true);
  expect(hex.endsWith(`0a${cut}`)).toBe(true);
  const body = hex.slice(start.length, -cut.length);
  const lines = body.split(/(?<=^(?:..)*?0a)/).filter(Boolean);
  return ["1b40 1b6101", ...lines, cut];
}

const SEPARATOR = "2d".repeat(32) + "0a";
const CASHIER_LINE_42 = "53686966743a20233432207c20436173686965723a20d8aed8a7d984d8af20d8a7d984d8b9d8aad98ad8a8d98a0a";

describe("receipt", () => {
  it("a cash sale with a server receipt number and an Arabic cashier name, byte for byte", () => {
    const text = receiptText({
      shiftNumber: 42,
      cashierName: "خالد العتيبي",
      receiptNumber: "REG_SOUTH_1-000001",
      methodLabel: "نقدي (Cash)",
      totalCents: 18500n,
      vatCents: 2413n,
    });
    expect(hexLines(printBytes(text))).toStrictEqual([
      "1b40 1b6101",
      "5155454c4c4f522053414c4553204f530a", // QUELLOR SALES OS
      "53696d706c69666965642054617820496e766f6963650a", // Simplified Tax Invoice
      SEPARATOR,
      CASHIER_LINE_42, // Shift: #42 | Cashier: خالد العتيبي
      "526563656970743a205245475f534f5554485f312d3030303030310a", // Receipt: REG_SOUTH_1-000001
      "4d6574686f643a20d986d982d8afd98a202843617368290a", // Method: نقدي (Cash)
      "546f74616c3a203138352e3030205341520a", // Total: 185.00 SAR
      "5641542028313525293a2032342e3133205341520a", // VAT (15%): 24.13 SAR
      SEPARATOR,
      "5468616e6b20796f7520666f722073686f7070696e67210a", // Thank you for shopping!
      "1d5600",
    ]);
  });

  it("a local sale prints its LOCAL receipt number and card method as given", () => {
    const lines = receiptText({
      shiftNumber: 7,
      cashierName: "x",
      receiptNumber: "LOCAL-1765550000123",
      methodLabel: "Apple Pay",
      totalCents: 5n,
      vatCents: 0n,
    }).split("\n");
    expect(lines.slice(4, 8)).toStrictEqual(["Receipt: LOCAL-1765550000123", "Method: Apple Pay", "Total: 0.05 SAR", "VAT (15%): 0.00 SAR"]);
  });
});

describe("Z-report", () => {
  it("a negative expected cash, times in ASCII digits and the counted cash as typed, byte for byte", () => {
    const text = zReport({
      shiftNumber: 43,
      cashierName: "خالد العتيبي",
      openedAt: "٠٨:٠٠ ص",
      closedAt: "٤:٤٥:١٢ م",
      openingFloatSar: "-50.00",
      cashSalesCents: 0n,
      cardSalesCents: 5n,
      totalSalesCents: 12345678n,
      expectedCashCents: -5000n,
      countedCash: " 1200 ",
    });
    expect(hexLines(printBytes(text))).toStrictEqual([
      "1b40 1b6101",
      "2a2a2a205a2d5245504f52542028534849465420434c4f53454f555429202a2a2a0a", // *** Z-REPORT (SHIFT CLOSEOUT) ***
      "53686966743a20233433207c20436173686965723a20d8aed8a7d984d8af20d8a7d984d8b9d8aad98ad8a8d98a0a",
      "4f70656e65643a2030383a303020d8b50a", // Opened: 08:00 ص
      "436c6f7365643a20343a34353a313220d9850a", // Closed: 4:45:12 م
      SEPARATOR,
      "4f70656e696e6720466c6f61743a202d35302e3030205341520a", // Opening Float: -50.00 SAR
      "436173682053616c65733a20302e3030205341520a", // Cash Sales: 0.00 SAR
      "436172642053616c65733a20302e3035205341520a", // Card Sales: 0.05 SAR
      "546f74616c2053616c65733a203132333435362e3738205341520a", // Total Sales: 123456.78 SAR
      "457870656374656420436173683a202d35302e3030205341520a", // Expected Cash: -50.00 SAR
      "436f756e74656420436173683a20203132303020205341520a", // Counted Cash:  1200  SAR
      SEPARATOR,
      "5368696674207375636365737366756c6c7920636c6f7365642e0a", // Shift successfully closed.
      "1d5600",
    ]);
  });
});

describe("Z-report in ASCII", () => {
  const fields = {
    shiftNumber: 44,
    cashierName: "x",
    openedAt: "05:02",
    closedAt: "17:45",
    openingFloatSar: "300.00",
    cashSalesCents: 0n,
    cardSalesCents: 0n,
    totalSalesCents: 0n,
    expectedCashCents: 30000n,
  };

  it.each<[string, string]>([
    ["٢٦٤٣", "2643"],
    ["۲۶۴۳", "2643"],
    [" ٢٦٤٣٫٥٠ ", " 2643.50 "],
    ["2643", "2643"],
  ])("counted cash %j prints as %j", (countedCash, printed) => {
    const lines = zReport({ ...fields, countedCash }).split("\n");
    expect(lines[2]).toBe("Opened: 05:02");
    expect(lines[3]).toBe("Closed: 17:45");
    expect(lines[10]).toBe(`Counted Cash: ${printed} SAR`);
  });
});

describe("fields from outside the stream", () => {
  const CONTROLS = /[\u0000-\u0009\u000b-\u001f\u007f-\u009f]/;
  /** The stream without its own sequences: the start, the line feeds and the cut. */
  const body = (text: string) => text.slice("\x1b@\x1ba\x01".length, -"\x1dV\x00".length);

  it("a receipt number holding ESC p, GS V and ESC @ prints without them", () => {
    const text = receiptText({
      shiftNumber: 42,
      cashierName: "ليلى\x1b@",
      receiptNumber: "R-1\x1bp\x00\x19\xfa\x1dV\x00",
      methodLabel: "نقدي (Cash)\u009b",
      totalCents: 18500n,
      vatCents: 2413n,
    });
    expect(text.split("\n").slice(3, 6)).toStrictEqual(["Shift: #42 | Cashier: ليلى@", "Receipt: R-1p\xfaV", "Method: نقدي (Cash)"]);
    expect(body(text)).not.toMatch(CONTROLS);
    // The stream's own sequences are all still there, once each.
    expect(text.startsWith("\x1b@\x1ba\x01QUELLOR")).toBe(true);
    expect(text.endsWith("shopping!\n\x1dV\x00")).toBe(true);
    expect(text.split("\x1b").length - 1).toBe(2);
    expect(text.split("\x1d").length - 1).toBe(1);
  });

  it("every field of the Z-report prints without control characters", () => {
    const text = zReport({
      shiftNumber: 43,
      cashierName: "\x1bpLayla",
      openedAt: "٠٨:٠٠\r ص",
      closedAt: "4:45:12\x7f م",
      openingFloatSar: "500.00\x1dV\x00",
      cashSalesCents: 0n,
      cardSalesCents: 0n,
      totalSalesCents: 0n,
      expectedCashCents: 50000n,
      countedCash: " 1200\t\n",
    });
    expect(body(text)).not.toMatch(CONTROLS);
    expect(text.split("\n").slice(1, 5)).toStrictEqual(["Shift: #43 | Cashier: pLayla", "Opened: 08:00 ص", "Closed: 4:45:12 م", "-".repeat(32)]);
    expect(text).toContain("\nOpening Float: 500.00V SAR\n");
    expect(text).toContain("\nCounted Cash:  1200 SAR\n");
  });
});

describe("asciiDigits on paper", () => {
  it.each([
    ["٠١٢٣٤٥٦٧٨٩", "0123456789"],
    ["۰۱۲۳۴۵۶۷۸۹", "0123456789"],
    ["٠٨:٠٥ ص", "08:05 ص"],
    ["08:00 ص", "08:00 ص"],
  ])("%s prints as %s", (text, printed) => {
    expect(asciiDigits(text)).toBe(printed);
  });
});

describe("printedAmount", () => {
  it.each([
    [18500n, "185.00"],
    [-5000n, "-50.00"],
    [5n, "0.05"],
    [-5n, "-0.05"],
    [0n, "0.00"],
    [109n, "1.09"],
    [123456789012345678901n, "1234567890123456789.01"],
  ])("%s cents print as %s", (cents, text) => {
    expect(printedAmount(cents)).toBe(text);
    expect(text).toMatch(/^[-0-9.]+$/);
  });
});
