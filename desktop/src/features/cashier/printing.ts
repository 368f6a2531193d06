// The receipt and the Z-report as ESC/POS byte streams for a thermal printer.
//
// Thermal printers cannot shape Arabic or print direction marks, so every amount on
// paper is plain ASCII ("185.00", "-50.00"); the screen keeps its own amount text.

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
    `Shift: #${fields.shiftNumber} | Cashier: ${fields.cashierName}`,
    `Receipt: ${fields.receiptNumber}`,
    `Method: ${fields.methodLabel}`,
    `Total: ${printedAmount(fields.totalCents)} SAR`,
    `VAT (15%): ${printedAmount(fields.vatCents)} SAR`,
    SEPARATOR,
    "Thank you for shopping!",
  ]);
}

export interface ZReportFields {
  shiftNumber: number;
  cashierName: string;
  openedAt: string;
  /** The closing time as display text. */
  closedAt: string;
  /** The float as stored, a decimal text. */
  openingFloatSar: string;
  cashSalesCents: bigint;
  cardSalesCents: bigint;
  totalSalesCents: bigint;
  expectedCashCents: bigint;
  /** Exactly as typed, blanks included. */
  countedCash: string;
}

export function zReport(fields: ZReportFields): string {
  return escposDocument([
    "*** Z-REPORT (SHIFT CLOSEOUT) ***",
    `Shift: #${fields.shiftNumber} | Cashier: ${fields.cashierName}`,
    `Opened: ${fields.openedAt}`,
    `Closed: ${fields.closedAt}`,
    SEPARATOR,
    `Opening Float: ${fields.openingFloatSar} SAR`,
    `Cash Sales: ${printedAmount(fields.cashSalesCents)} SAR`,
    `Card Sales: ${printedAmount(fields.cardSalesCents)} SAR`,
    `Total Sales: ${printedAmount(fields.totalSalesCents)} SAR`,
    `Expected Cash: ${printedAmount(fields.expectedCashCents)} SAR`,
    `Counted Cash: ${fields.countedCash} SAR`,
    SEPARATOR,
    "Shift successfully closed.",
  ]);
}

/** The bytes handed to the printer port. */
export function printBytes(text: string): Uint8Array {
  return new TextEncoder().encode(text);
}
