import { describe, expect, it } from "vitest";
import {
  DEMO_PRODUCTS,
  fallbackCatalogue,
  filterProducts,
  findByCode,
  isScanHit,
  scanReplyToProduct,
  stockEndpoint,
  stockItemToProduct,
  stockReplyToProducts,
  type PosProduct,
} from "./catalog";

const ids = (products: readonly PosProduct[] | null | undefined) => products?.map((product) => product.id);

describe("stock records as products", () => {
  it.each<[string, unknown, Partial<PosProduct> | null]>([
    [
      "the variant id and product title come first",
      { id: "stk_1", variant_id: "var_1", name: "قهوة 250", product_title: "قهوة", sku: "C-1", barcode: "62810", category: "مشروبات", price: "45.00" },
      { id: "var_1", name: "قهوة", sku: "C-1", barcode: "62810", price: "45.00", category: "مشروبات" },
    ],
    [
      "empty sources give way to the next",
      { id: "stk_2", variant_id: "", name: "تمر", product_title: "", price: "" },
      { id: "stk_2", name: "تمر", sku: "", barcode: "", price: "0.00", category: "عام" },
    ],
    ["nothing at all", {}, { id: "", name: "", sku: "", barcode: "", price: "0.00", category: "عام" }],
    ["a JSON number price reads by its shortest text", { id: "n", price: 12.5 }, { id: "n", price: "12.5" }],
    ["a price in words", { id: "w", price: "abc" }, null],
    ["a price past the plain notation", { id: "e", price: 1e21 }, null],
    ["a null price", { id: "z", price: null }, null],
    ["a record that is not an object", "stk_9", null],
  ])("%s", (_name, item, expected) => {
    const product = stockItemToProduct(item);
    if (expected === null) expect(product).toBeNull();
    else expect(product).toMatchObject(expected);
  });

  it.each<[string, unknown, string[] | undefined]>([
    ["a list keeps its order and drops unreadable records", [{ id: "a", price: "1" }, { id: "b", price: "x" }, { id: "c" }], ["a", "c"]],
    ["an empty list gives none", [], undefined],
    ["an object gives none", { items: [{ id: "a" }] }, undefined],
    ["a list of unreadable records gives none", [{ id: "b", price: "x" }, null], undefined],
  ])("%s", (_name, reply, expected) => {
    expect(ids(stockReplyToProducts(reply))).toStrictEqual(expected);
  });
});

describe("the grid filter", () => {
  it.each([
    ["", ["p1", "p2", "p3", "p4", "p5", "p6"]],
    ["   ", ["p1", "p2", "p3", "p4", "p5", "p6"]],
    ["shirt", ["p1"]],
    [" SHIRT ", ["p1"]],
    ["6281001001", ["p1", "p2", "p3", "p4", "p5", "p6"]],
    ["628100100104", ["p4"]],
    ["جلد", ["p4", "p6"]],
    ["blk", ["p3", "p6"]],
    ["ملابس", []],
  ])("%j shows %j", (search, expected) => {
    expect(ids(filterProducts(DEMO_PRODUCTS, search))).toStrictEqual(expected);
  });

  it("compares barcodes with the lower-cased query, without lower-casing them", () => {
    const product = { ...DEMO_PRODUCTS[0]!, id: "x", name: "x", sku: "x", barcode: "ABC123" };
    expect(ids(filterProducts([product], "abc"))).toStrictEqual([]);
    expect(ids(filterProducts([product], "123"))).toStrictEqual(["x"]);
  });
});

describe("the built-in catalogue as a fallback", () => {
  it.each([
    ["", ["p1", "p2", "p3", "p4", "p5", "p6"]],
    ["shirt", ["p1"]],
    ["6281001001", ["p1", "p2", "p3", "p4", "p5", "p6"]],
    ["حذاء", ["p4"]],
    ["none", []],
  ])("%j gives %j", (term, expected) => {
    expect(ids(fallbackCatalogue(term))).toStrictEqual(expected);
  });

  it.each([
    ["", "pos/stock"],
    ["قهوة 250", "pos/stock?term=%D9%82%D9%87%D9%88%D8%A9%20250"],
    ["a&b=c", "pos/stock?term=a%26b%3Dc"],
  ])("the query for %j asks %s", (term, endpoint) => {
    expect(stockEndpoint(term)).toBe(endpoint);
  });
});

describe("scanned codes", () => {
  const live: PosProduct = { id: "var_1", name: "قهوة", sku: "COF-250", barcode: "6281000000017", price: "45.00", category: "مشروبات" };

  it.each([
    ["6281000000017", "var_1"],
    ["cof-250", "var_1"],
    ["628100100104", "p4"],
    ["belt-lth-blk", "p6"],
    ["62810000000", undefined],
    ["6281000000017 ", undefined],
  ])("%j is found as %j", (code, id) => {
    expect(findByCode([live], code)?.id).toBe(id);
  });

  it.each<[unknown, boolean]>([
    [null, false],
    [false, false],
    [0, false],
    ["", false],
    [{}, true],
    ["x", true],
    [[], true],
  ])("a reply of %j names a product: %s", (reply, hit) => {
    expect(isScanHit(reply)).toBe(hit);
  });

  it("lets the code stand in for what an empty reply lacks", () => {
    expect(scanReplyToProduct({}, "999")).toStrictEqual({ id: "999", name: "999", sku: "", barcode: "999", price: "0.00", category: "عام" });
  });

  it("maps a full reply and refuses one whose price cannot be read", () => {
    expect(scanReplyToProduct({ variant_id: "v", product_title: "t", sku: "s", barcode: "b", price: 7, category: "c" }, "code")).toStrictEqual({
      id: "v",
      name: "t",
      sku: "s",
      barcode: "b",
      price: "7",
      category: "c",
    });
    expect(scanReplyToProduct({ id: "v", price: "7,00" }, "code")).toBeNull();
  });
});
