import { describe, expect, it } from "vitest";
import type { PosCartLine } from "./cart";
import { DEMO_PRODUCTS } from "./catalog";
import { formatCents } from "./cents";
import { buildSaleRequest, isCashMethod, newIdempotencyKey, removePaidLines, saleStatus } from "./checkout";
import { PAYMENT_METHODS } from "./payment-methods";

const [p1, p2, p3] = DEMO_PRODUCTS as [(typeof DEMO_PRODUCTS)[number], (typeof DEMO_PRODUCTS)[number], (typeof DEMO_PRODUCTS)[number]];
const line = (product: typeof p1, quantity: number): PosCartLine => ({ product, quantity });

describe("checkout rules", () => {
  it("only the cash method counts as cash", () => {
    expect(PAYMENT_METHODS.map((m) => isCashMethod(m.label))).toStrictEqual([true, false, false, false]);
    expect([isCashMethod("CASH back"), isCashMethod("نقدي"), isCashMethod("Card")]).toStrictEqual([true, true, false]);
  });

  it.each<[number, number, string]>([
    [1_765_550_000_123, 0, "pos_sale_1765550000123_0"],
    [1_765_550_000_123, 0.0419, "pos_sale_1765550000123_41"],
    [5, 0.9999, "pos_sale_5_999"],
  ])("the key of a checkout at %i with random %s is %s", (now, random, key) => {
    expect(newIdempotencyKey(now, random)).toBe(key);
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

  it("says whether the server confirmed the sale", () => {
    expect(saleStatus("REG-000001", 18500n, "نقدي (Cash)")).toBe(`تمت معالجة الفاتورة REG-000001 بنجاح ودفع ${formatCents(18500n)} عبر نقدي (Cash)`);
    expect(saleStatus(null, 18500n, "Apple Pay")).toBe(`تم إتمام البيع محلياً (${formatCents(18500n)}) — سيُرسل للسيرفر عند الاتصال`);
  });
});
