import { describe, expect, it } from "vitest";
import { splitCodes } from "./WholeCodes";

const codes = (text: string) => splitCodes(text).filter((piece) => piece.code).map((piece) => piece.text);

describe("codes kept whole in running text", () => {
  it.each<[string, string[]]>([
    ["تمت معالجة الفاتورة REG_SOUTH_1-000012 بنجاح ودفع ١٨٥٫٠٠ ر.س. عبر نقدي (Cash)", ["REG_SOUTH_1-000012"]],
    ["تم إتمام البيع محلياً — LOCAL-1765600000000", ["LOCAL-1765600000000"]],
    ["تفاصيل الفاتورة #REC-2026-4201:", ["#REC-2026-4201"]],
    ["رفض السيرفر البيع — الرمز: invalid_items.", []],
    ["تم فتح الوردية #43 بعهدة نقدية 12.00 ر.س", ["#43", "12.00"]],
    ["مدى / شبكة (Mada/Card)", []],
    ["", []],
  ])("%j", (text, expected) => {
    expect(codes(text)).toStrictEqual(expected);
    // Nothing is lost or added.
    expect(splitCodes(text).map((piece) => piece.text).join("")).toBe(text);
  });
});
