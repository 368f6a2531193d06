import { describe, expect, it } from "vitest";
import { printableField } from "./escpos";

describe("a printed field", () => {
  it.each<[string, string, string]>([
    ["plain text stays", "REC-2026-4201", "REC-2026-4201"],
    ["Arabic letters, Arabic-Indic digits and direction marks stay", "ليلى \u200f٠٨:٠٠", "ليلى \u200f٠٨:٠٠"],
    ["ESC p (drawer kick)", "R-1\x1bp\x00\x19\xfa", "R-1p\xfa"],
    ["GS V (paper cut)", "R-2\x1dV\x00", "R-2V"],
    ["ESC @ (printer reset)", "\x1b@Layla", "@Layla"],
    ["line feed, carriage return and tab", "a\nb\rc\td", "abcd"],
    ["DEL", "a\x7fb", "ab"],
    ["C1 controls, U+0080 to U+009F", "a\u0080b\u009bc\u009fd", "abcd"],
    ["the first printable characters around the ranges", " \u00a0~", " \u00a0~"],
    ["nothing but controls", "\x1b\x1d\x10\x04", ""],
  ])("%s", (_case, text, printed) => {
    expect(printableField(text)).toBe(printed);
  });

  it("leaves no character below U+0020 or from U+007F to U+009F, whatever it is given", () => {
    const every = Array.from({ length: 0x200 }, (_, code) => String.fromCharCode(code)).join("");
    const kept = printableField(every);
    expect([...kept].filter((c) => c.charCodeAt(0) < 0x20 || (c.charCodeAt(0) >= 0x7f && c.charCodeAt(0) <= 0x9f))).toStrictEqual([]);
    expect(kept.length).toBe(0x200 - 0x20 - 0x21);
  });
});
