import { describe, expect, it } from "vitest";
import { INITIAL_INVENTORY, applyAdjustment, adjustedStock, isLowStock, readAdjustmentAmount, sampleInventory, searchInventory } from "./stock";

const ids = (items: readonly { id: string }[]) => items.map((item) => item.id);
const ALL = ["i1", "i2", "i3", "i4", "i5", "i6"];

describe("sample stock", () => {
  it("starts with i2 and i4 low on stock", () => {
    expect(ids(INITIAL_INVENTORY.filter(isLowStock))).toStrictEqual(["i2", "i4"]);
  });

  it("gives a fresh copy each time, and the sample itself cannot be changed", () => {
    const copy = sampleInventory();
    copy[0]!.stockQuantity = 0;
    expect(sampleInventory()[0]!.stockQuantity).toBe(24);
    expect(() => {
      (INITIAL_INVENTORY[0] as { stockQuantity: number }).stockQuantity = 0;
    }).toThrow(TypeError);
  });
});

describe("search", () => {
  it.each<[string, string, string[]]>([
    ["nothing typed", "", ALL],
    ["blanks only", "   ", ALL],
    ["a SKU part in lower case", "jean", ["i2"]],
    ["a SKU part in mixed case", "JeAn", ["i2"]],
    ["a barcode part", "1001", ALL],
    ["a whole barcode", "628100100105", ["i5"]],
    ["a category", "عطور", ["i5"]],
    ["a category shared by three", "ملابس", ["i1", "i2", "i3"]],
    ["a name part with blanks around it", "  جلد ", ["i4", "i6"]],
    ["a Latin name part", "BLK", ["i3", "i6"]],
    ["no match", "xyz", []],
  ])("%s", (_case, search, expected) => {
    expect(ids(searchInventory(sampleInventory(), search))).toStrictEqual(expected);
  });
});

describe("adjustment amount", () => {
  it.each<[string, number]>([
    ["5", 5],
    ["-5", -5],
    ["+3", 3],
    ["2.7", 2],
    ["-2.7", -2],
    ["  12", 12],
    ["7abc", 7],
    ["", 0],
    ["-", 0],
    ["abc", 0],
    ["1e3", 1],
    ["9".repeat(400), 0],
    ["١٢", 12],
    ["-۵", -5],
    ["٢٫٧", 2],
  ])("%j reads as %d", (text, amount) => {
    expect(readAdjustmentAmount(text)).toBe(amount);
  });
});

describe("applying an adjustment", () => {
  it.each<[string, string, number, number, boolean]>([
    ["i4 (3) by -5 stops at 0", "i4", -5, 0, true],
    ["i1 (24) by -14 reaches its limit and turns low", "i1", -14, 10, true],
    ["i1 (24) by -13 stays above its limit", "i1", -13, 11, false],
    ["i2 (8) by +100 has no upper bound", "i2", 100, 108, false],
    ["i3 (42) by 0 stays", "i3", 0, 42, false],
  ])("%s", (_case, id, amount, stock, low) => {
    const before = sampleInventory();
    const after = applyAdjustment(before, id, amount);
    const item = after.find((entry) => entry.id === id)!;
    expect([item.stockQuantity, isLowStock(item)]).toStrictEqual([stock, low]);
    // Every other item is left as it was, and the list given is not changed.
    expect(after.filter((entry) => entry.id !== id)).toStrictEqual(before.filter((entry) => entry.id !== id));
    expect(before).toStrictEqual(sampleInventory());
  });

  it("an id that is not in the list changes nothing", () => {
    expect(applyAdjustment(sampleInventory(), "i9", 5)).toStrictEqual(sampleInventory());
  });

  it("stock after is never below 0", () => {
    expect([adjustedStock(3, -5), adjustedStock(0, -1), adjustedStock(3, 2)]).toStrictEqual([0, 0, 5]);
  });
});
