// The receipt and the Z-report as ESC/POS byte streams for a thermal printer.
//
// Thermal printers cannot shape Arabic or print direction marks, so every amount and time
// on paper is written in ASCII digits ("185.00", "-50.00", "08:00"); the screen keeps its
// own texts. Every field from outside the stream is printed without control characters.
import { asciiDigits } from "../../shared/digits";
import { printableField } from "../../shared/escpos";

/** ESC @ (initialise) then ESC a 1 (centre the following lines). */
const START = "\x1b@\x1ba\x01";
/** GS V 0: full cut, right after the last line feed. */
const CUT = "\x1dV\x00";
const SEPARATOR = "-".repeat(32);

/** A printed document: the start bytes, each line ending in one line feed, the cut. */
function escposDocument(lines: readonly string[]): string {
  return START + lines.map((line) => `${line}\n`).join("") + CUT;
}

/** Cents as an ASCII decimal: "-" for a negative value, the quotient, ".", two digits. */
export function printedAmount(cents: bigint): string {
  const sign = cents < 0n ? "-" : "";
  const magnitude = cents < 0n ? -cents : cents;
  return `${sign}${magnitude / 100n}.${(magnitude % 100n).toString().padStart(2, "0")}`;
}

export interface ReceiptFields {
  shiftNumber: number;
  cashierName: string;
  /** The server's receipt number, or "LOCAL-" and the milliseconds for a sale it did not confirm. */
  receiptNumber: string;
  methodLabel: string;
  totalCents: bigint;
  vatCents: bigint;
}

export function receiptText(fields: ReceiptFields): string {
  return escposDocument([
    "QUELLOR SALES OS",
    "Simplified Tax Invoice",
    SEPARATOR,
    `Shift: #${fields.shiftNumber} | Cashier: ${printableField(fields.cashierName)}`,
    `Receipt: ${printableField(fields.receiptNumber)}`,
    `Method: ${printableField(fields.methodLabel)}`,
    `Total: ${printedAmount(fields.totalCents)} SAR`,
    `VAT (15%): ${printedAmount(fields.vatCents)} SAR`,
    SEPARATOR,
    "Thank you for shopping!",
  ]);
}

export interface ZReportFields {
  shiftNumber: number;
  cashierName: string;
  /** The opening time, 24-hour HH:MM; any Arabic digits in it are printed in ASCII. */
  openedAt: string;
  /** The closing time, 24-hour HH:MM; any Arabic digits in it are printed in ASCII. */
  closedAt: string;
  /** The float as stored, a decimal text; printed in ASCII digits. */
  openingFloatSar: string;
  cashSalesCents: bigint;
  cardSalesCents: bigint;
  totalSalesCents: bigint;
  expectedCashCents: bigint;
  /** As typed, blanks included; Arabic digits and decimal separator printed in ASCII. */
  countedCash: string;
  /** False: the store server never heard of this shift, and the report says so. */
  serverKnows?: boolean;
}

/** The report's line for a shift the store server never heard of: its figures are this till's alone. */
export const NOT_ON_SERVER_LINE = "Server: shift NOT recorded (this till only)";

export function zReport(fields: ZReportFields): string {
  return escposDocument([
    "*** Z-REPORT (SHIFT CLOSEOUT) ***",
    `Shift: #${fields.shiftNumber} | Cashier: ${printableField(fields.cashierName)}`,
    `Opened: ${asciiDigits(printableField(fields.openedAt))}`,
    `Closed: ${asciiDigits(printableField(fields.closedAt))}`,
    SEPARATOR,
    `Opening Float: ${asciiDigits(printableField(fields.openingFloatSar))} SAR`,
    `Cash Sales: ${printedAmount(fields.cashSalesCents)} SAR`,
    `Card Sales: ${printedAmount(fields.cardSalesCents)} SAR`,
    `Total Sales: ${printedAmount(fields.totalSalesCents)} SAR`,
    `Expected Cash: ${printedAmount(fields.expectedCashCents)} SAR`,
    `Counted Cash: ${asciiDigits(printableField(fields.countedCash))} SAR`,
    SEPARATOR,
    ...(fields.serverKnows === false ? [NOT_ON_SERVER_LINE] : []),
    "Shift successfully closed.",
  ]);
}

/** The bytes handed to the printer port. */
export function printBytes(text: string): Uint8Array {
  return new TextEncoder().encode(text);
}
