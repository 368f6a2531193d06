import { describe, expect, it, vi } from "vitest";
import type { SubmitResult } from "../../app/sales-outbox";
import type { PosCartLine } from "./cart";
import { DEMO_PRODUCTS } from "./catalog";
import { formatCents } from "./cents";
import { buildSaleRequest, isCashMethod, isWarning, newIdempotencyKey, removePaidLines, saleStatus } from "./checkout";
import { PAYMENT_METHODS } from "./payment-methods";

const [p1, p2, p3] = DEMO_PRODUCTS as [(typeof DEMO_PRODUCTS)[number], (typeof DEMO_PRODUCTS)[number], (typeof DEMO_PRODUCTS)[number]];
const line = (product: typeof p1, quantity: number): PosCartLine => ({ product, quantity });

describe("checkout rules", () => {
  it("only the cash method counts as cash", () => {
    expect(PAYMENT_METHODS.map((m) => isCashMethod(m.label))).toStrictEqual([true, false, false, false]);
    expect([isCashMethod("CASH back"), isCashMethod("نقدي"), isCashMethod("Card")]).toStrictEqual([true, true, false]);
  });

  it.each<[number, bigint, string]>([
    [1_765_550_000_123, 0n, "pos_sale_1765550000123_0"],
    [1_765_550_000_123, 41n, "pos_sale_1765550000123_41"],
    [5, 2n ** 64n - 1n, "pos_sale_5_18446744073709551615"],
    [5, 2n ** 53n + 1n, "pos_sale_5_9007199254740993"],
  ])("the key of a checkout at %i with the random word %s is %s", (now, word, key) => {
    expect(newIdempotencyKey(now, (words) => words.fill(word))).toBe(key);
  });

  it("draws the key's number from the cryptographic source, whatever Math.random and the clock say", () => {
    const random = vi.spyOn(Math, "random").mockReturnValue(0.5);
    try {
      const keys = new Set(Array.from({ length: 200 }, () => newIdempotencyKey(1_765_550_000_123)));
      expect(keys.size).toBe(200);
      for (const key of keys) expect(key).toMatch(/^pos_sale_1765550000123_(0|[1-9]\d{0,19})$/);
      expect(random).not.toHaveBeenCalled();
      // 64 bits: most draws need more than the 16 digits a double keeps exactly.
      expect([...keys].filter((key) => key.length - "pos_sale_1765550000123_".length >= 17).length).toBeGreaterThan(150);
    } finally {
      random.mockRestore();
    }
  });

  it("posts one item per line and one payment of the whole total", () => {
    expect(buildSaleRequest([line(p1, 1), line(p2, 3)], 90500n, false)).toStrictEqual({
      items: [
        { variant_id: "p1", quantity: 1 },
        { variant_id: "p2", quantity: 3 },
      ],
      payments: [{ method: "card", amount: "905.00" }],
    });
    expect(buildSaleRequest([line(p1, 1)], 5n, true).payments).toStrictEqual([{ method: "cash", amount: "0.05" }]);
  });

  it.each<[string, PosCartLine[], PosCartLine[], PosCartLine[]]>([
    ["nothing changed", [line(p1, 1), line(p2, 2)], [line(p1, 1), line(p2, 2)], []],
    ["a line added meanwhile stays", [line(p1, 1), line(p3, 1)], [line(p1, 1)], [line(p3, 1)]],
    ["pieces added to a paid line stay", [line(p1, 3)], [line(p1, 1)], [line(p1, 2)]],
    ["a paid line lowered meanwhile goes", [line(p2, 1)], [line(p2, 2)], []],
    ["an emptied cart stays empty", [], [line(p1, 1)], []],
  ])("%s", (_name, cart, paid, left) => {
    expect(removePaidLines(cart, paid)).toStrictEqual(left);
  });

  it.each<[string, SubmitResult, string, boolean]>([
    ["taken", { kind: "delivered", reply: { receipt_number: "REG-000001", order_id: "o-1" } }, `تمت معالجة الفاتورة REG-000001 بنجاح ودفع ${formatCents(18500n)} عبر نقدي (Cash)`, false],
    ["taken, named by its order only", { kind: "delivered", reply: { order_id: "o-1" } }, `تمت معالجة الفاتورة o-1 بنجاح ودفع ${formatCents(18500n)} عبر نقدي (Cash)`, false],
    ["waiting on disk", { kind: "waiting", onDisk: true }, `تم إتمام البيع محلياً (${formatCents(18500n)}) — سيُرسل للسيرفر عند الاتصال`, false],
    [
      "waiting in memory only",
      { kind: "waiting", onDisk: false },
      `تم إتمام البيع محلياً (${formatCents(18500n)}) — غير محفوظ على الجهاز: يُفقد إذا أُغلقت المحطة قبل إرساله، ويُرسل للسيرفر عند الاتصال`,
      true,
    ],
    [
      "refused",
      { kind: "refused", code: "invalid_items", onDisk: true },
      `رفض السيرفر البيع (${formatCents(18500n)}) — الرمز: invalid_items. البيع محفوظ في قائمة المبيعات ويمكن إعادة إرساله`,
      true,
    ],
    [
      "refused, in memory only",
      { kind: "refused", code: "invalid_items", onDisk: false },
      `رفض السيرفر البيع (${formatCents(18500n)}) — الرمز: invalid_items. البيع غير محفوظ على الجهاز: يُفقد إذا أُغلقت المحطة قبل إرساله`,
      true,
    ],
  ])("the banner of a sale %s", (_name, result, text, warning) => {
    expect(saleStatus(result, 18500n, "نقدي (Cash)")).toBe(text);
    expect(isWarning(result)).toBe(warning);
  });
});
