import { describe, expect, it } from "vitest";
import { testPrintBytes } from "./test-print";

const ascii = (text: string) => [...text].map((c) => c.charCodeAt(0));
const rule = [...Array(32).fill(0x2d), 0x0a];

/** The whole stream written out byte by byte, with the printer line's bytes given. */
function expected(printerLine: number[]): number[] {
  return [
    0x1b, 0x40,
    0x1b, 0x61, 0x01,
    ...ascii("QUELLOR PRINTER TEST\n"),
    ...rule,
    ...printerLine,
    ...ascii("Workstation: Windows PC POS\n"),
    ...ascii("Hardware connection: OK\n"),
    ...rule,
    0x1d, 0x56, 0x00,
  ];
}

describe("test print stream", () => {
  it("is 164 bytes for the default printer, exactly as written out", () => {
    const bytes = testPrintBytes("");
    expect(bytes.length).toBe(164);
    expect([...bytes]).toStrictEqual(expected(ascii("Printer: Default\n")));
  });

  it.each<[string, string, number[]]>([
    ["an ASCII name", "EPSON TM-T20", ascii("Printer: EPSON TM-T20\n")],
    // ط = D8 B7, ا = D8 A7, ب = D8 A8, ع = D8 B9, ة = D8 A9
    ["an Arabic name as its UTF-8 bytes", "طابعة", [...ascii("Printer: "), 0xd8, 0xb7, 0xd8, 0xa7, 0xd8, 0xa8, 0xd8, 0xb9, 0xd8, 0xa9, 0x0a]],
    ["a name outside the basic plane", "Caisse 🧾", [...ascii("Printer: Caisse "), 0xf0, 0x9f, 0xa7, 0xbe, 0x0a]],
    // A name that holds printer commands prints without them: no drawer kick, cut or reset.
    ["a name holding ESC p, GS V and ESC @", "POS\x1bp\x00\x19\xfa-1\x1dV\x00\x1b@", [...ascii("Printer: POSp"), 0xc3, 0xba, ...ascii("-1V@\n")]],
    ["a name of control characters only, as the default", "\x1b\x1d\n", ascii("Printer: Default\n")],
  ])("names %s in the printer line", (_case, name, printerLine) => {
    const bytes = [...testPrintBytes(name)];
    expect(bytes).toStrictEqual(expected(printerLine));
    expect(bytes.length).toBe(164 - "Printer: Default\n".length + printerLine.length);
  });
});
