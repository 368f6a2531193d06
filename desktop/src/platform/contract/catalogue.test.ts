import { describe, expect, it } from "vitest";
import { isScanHit, readScanReply, readStockRecord, readStockReply, stockItemSchema } from "./catalogue";

/** The price as a scan reply's schema reads it. */
const priceOf = (raw: unknown) => {
  const parsed = stockItemSchema.safeParse({ price: raw });
  return parsed.success ? parsed.data.price : null;
};

describe("a stock record's price", () => {
  it.each<[unknown, string | undefined | null]>([
    ["185.00", "185.00"],
    ["-2.5", "-2.5"],
    [12.5, "12.5"],
    [185, "185"],
    [0.1, "0.1"],
    [-0, "0"],
    ["", undefined],
    [undefined, undefined],
    ["abc", null],
    ["12,50", null],
    [" 12.00", null],
    ["1e3", null],
    [1e21, null],
    [1e-7, null],
    [Number.NaN, null],
    [Number.POSITIVE_INFINITY, null],
    [null, null],
    [true, null],
    [{ amount: "1.00" }, null],
    // Money has cents: a third decimal cannot be charged.
    ["0.001", null],
    [0.005, null],
    ["10.999", null],
    ["1.500", null],
    ["-0.001", null],
    ["9.99", "9.99"],
  ])("%j reads as %j (null: the record cannot be read)", (raw, price) => {
    expect(priceOf(raw)).toBe(price);
  });
});

describe("a stock record's text members", () => {
  it.each<[unknown, string | undefined]>([
    ["قهوة", "قهوة"],
    ["", undefined],
    [628100, "628100"],
    [Number.NaN, undefined],
    [Number.POSITIVE_INFINITY, undefined],
    [null, undefined],
    [false, undefined],
    [{ text: "x" }, undefined],
    [["x"], undefined],
  ])("%j reads as %j", (raw, text) => {
    const parsed = stockItemSchema.safeParse({ barcode: raw });
    expect(parsed.success && parsed.data.barcode).toBe(text);
  });

  it("reads only the listed members", () => {
    const parsed = stockItemSchema.parse({ id: "a", extra: "x", price: "1.00" });
    expect(parsed).toStrictEqual({ id: "a", price: "1.00" });
  });
});

describe("the plain reading of a stock record", () => {
  // Member values that the schema reads in each of its ways: kept, taken as text, absent,
  // or (for the price) refusing the record.
  const VALUES: unknown[] = [
    "185.00", "-2.5", "0", "-0.00", "007", "12.500", "0.001", 0.005, "10.999", "", " ", " 12.00", "12,50", "1e3", "abc", "١٢", "12.", ".5", "+5", "12\n",
    12.5, 185, 0, -0, -1, 0.1, 1e21, 1e-7, 123456789012345680000, Number.NaN, Number.POSITIVE_INFINITY, Number.NEGATIVE_INFINITY,
    null, true, false, {}, { amount: "1.00" }, [], ["x"],
  ];
  const MEMBERS = ["id", "variant_id", "name", "product_title", "sku", "barcode", "category", "price"] as const;
  const NOT_RECORDS: unknown[] = [null, undefined, 7, "stk_1", true, [], [{ id: "a" }]];

  /** What the schema makes of an element: null when it refuses it. */
  const bySchema = (element: unknown) => {
    const parsed = stockItemSchema.safeParse(element);
    return parsed.success ? parsed.data : null;
  };

  it("reads every member value alone, in every member, as the schema does", () => {
    for (const member of MEMBERS) {
      for (const value of VALUES) {
        const element = { [member]: value };
        expect(readStockRecord(element), `${member}: ${String(value)}`).toEqual(bySchema(element));
      }
    }
  });

  it("reads records of mixed members as the schema does, refusing the same ones", () => {
    // A fixed pseudo-random walk over the values, so that every run checks the same records.
    let seed = 20261213;
    const next = (bound: number) => {
      seed = (seed * 1103515245 + 12345) % 2147483648;
      return seed % bound;
    };
    let refused = 0;
    for (let n = 0; n < 4000; n += 1) {
      const element: Record<string, unknown> = {};
      for (const member of MEMBERS) {
        const pick = next(VALUES.length + 1);
        if (pick < VALUES.length) element[member] = VALUES[pick];
      }
      const expected = bySchema(element);
      if (expected === null) refused += 1;
      expect(readStockRecord(element), JSON.stringify(element)).toEqual(expected);
    }
    // Both kinds of record were among them.
    expect(refused).toBeGreaterThan(100);
    expect(refused).toBeLessThan(3900);
  });

  it.each(NOT_RECORDS.map((element) => [element]))("refuses %j, as the schema does", (element) => {
    expect(readStockRecord(element)).toBeNull();
    expect(bySchema(element)).toBeNull();
  });
});

describe("the stock reply", () => {
  it.each<[string, unknown, { ids: (string | undefined)[]; unreadable: number } | null]>([
    ["a list, element by element", [{ id: "a" }, "b", { id: "c", price: "x" }, null, [], { variant_id: "d" }], { ids: ["a", undefined], unreadable: 4 }],
    ["an empty list", [], { ids: [], unreadable: 0 }],
    ["an object", { items: [{ id: "a" }] }, null],
    ["a text", "[]", null],
    ["null", null, null],
  ])("%s", (_name, reply, expected) => {
    const read = readStockReply(reply);
    expect(read && { ids: read.items.map((item) => item.id), unreadable: read.unreadable }).toStrictEqual(expected);
  });
});

describe("the scan reply", () => {
  it.each<[unknown, boolean]>([
    [null, false],
    [undefined, false],
    [false, false],
    [0, false],
    ["", false],
    [{}, true],
    [true, true],
    ["x", true],
    [[], true],
  ])("%j names a product: %j", (reply, hit) => {
    expect(isScanHit(reply)).toBe(hit);
  });

  it.each<[string, unknown, object | null]>([
    ["a record", { variant_id: "v", price: "2.00", sku: 5 }, { variant_id: "v", price: "2.00", sku: "5" }],
    ["a record without a price", { id: "i" }, { id: "i" }],
    ["a reply that is no record", true, {}],
    ["a list", [{ id: "i" }], {}],
    ["an unreadable price", { id: "i", price: "free" }, null],
  ])("%s", (_name, reply, expected) => {
    expect(readScanReply(reply)).toStrictEqual(expected);
  });
});
