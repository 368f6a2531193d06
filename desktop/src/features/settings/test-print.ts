// The receipt printer's self-test: a short ESC/POS stream that names the printer.
import { printableField } from "../../shared/escpos";

const ESC = "\x1b";
const GS = "\x1d";
const RULE = "-".repeat(32);

/** The printer line's name when the system's default printer is used. */
export const DEFAULT_PRINTER_LABEL = "Default";

/**
 * The test receipt's bytes: initialise, centre, five lines between two rules, full cut.
 * The printer's name goes in as its UTF-8 bytes, without control characters; nothing else
 * is added (no code page, no feed before the cut).
 */
export function testPrintBytes(printerName: string): Uint8Array {
  const text =
    `${ESC}@` +
    `${ESC}a\x01` +
    "QUELLOR PRINTER TEST\n" +
    `${RULE}\n` +
    `Printer: ${printableField(printerName) || DEFAULT_PRINTER_LABEL}\n` +
    // The same on every operating system: the line names the kind of station, not the system.
    "Workstation: Windows PC POS\n" +
    "Hardware connection: OK\n" +
    `${RULE}\n` +
    `${GS}V\x00`;
  return new TextEncoder().encode(text);
}
