import { describe, expect, it } from "vitest";
import {
  DEMO_PRODUCTS,
  fallbackCatalogue,
  filterProducts,
  findByCode,
  isScanHit,
  keepIdentity,
  readCatalogue,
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

describe("records left out of the catalogue", () => {
  const none = { unreadable: 0, withoutId: 0, repeatedId: 0, negativePrice: 0 };
  it.each<[string, unknown[], string[], Partial<typeof none>]>([
    ["a clean list is kept whole", [{ id: "a", price: "1.00" }, { variant_id: "b", price: "0.00" }], ["a", "b"], {}],
    ["records without any id", [{ name: "x", price: "1.00" }, { id: "", variant_id: "", price: "2.00" }, { id: "a" }], ["a"], { withoutId: 2 }],
    [
      "later records of an id already seen, whichever member holds it",
      [{ id: "a", price: "1.00" }, { id: "b" }, { id: "a", price: "500.00" }, { variant_id: "a", price: "3.00" }],
      ["a", "b"],
      { repeatedId: 2 },
    ],
    ["negative prices", [{ id: "a", price: "-50.00" }, { id: "b", price: -1 }, { id: "c", price: "-0.00" }, { id: "d", price: "-0.001" }], ["c"], { negativePrice: 2, unreadable: 1 }],
    // Money has cents: three items at 0.001 must not be charged 0.00.
    [
      "prices of more than two decimals, or not a number",
      [{ id: "a", price: "0.001" }, { id: "b", price: 0.005 }, { id: "c", price: "1.500" }, { id: "d", price: true }, { id: "e", price: "NaN" }, { id: "f", price: 1.5 }, { id: "g", price: "2.25" }],
      ["f", "g"],
      { unreadable: 5 },
    ],
    ["an id whose first record was negative stays out", [{ id: "a", price: "-5.00" }, { id: "a", price: "5.00" }], [], { negativePrice: 1, repeatedId: 1 }],
    ["unreadable records are counted too", [{ id: "a", price: "x" }, 7, { id: "b" }], ["b"], { unreadable: 2 }],
  ])("%s", (_name, reply, kept, leftOut) => {
    expect(readCatalogue(reply)).toStrictEqual({ products: expect.anything(), leftOut: { ...none, ...leftOut } });
    expect(ids(readCatalogue(reply)?.products)).toStrictEqual(kept);
  });

  it("keeps the first record's price of a repeated id, so two lines are never merged at the second price", () => {
    expect(readCatalogue([{ id: "a", price: "1.00" }, { id: "a", price: "500.00" }])?.products.map((p) => p.price)).toStrictEqual(["1.00"]);
  });

  it("reads no catalogue from a reply that is not a list", () => {
    expect(readCatalogue({ items: [] })).toBeNull();
  });
});

describe("product identity across replies", () => {
  const a: PosProduct = { id: "a", name: "أ", sku: "A", barcode: "1", price: "1.00", category: "عام" };
  const b: PosProduct = { id: "b", name: "ب", sku: "B", barcode: "2", price: "2.00", category: "عام" };
  const c: PosProduct = { id: "c", name: "ج", sku: "C", barcode: "3", price: "3.00", category: "عام" };
  const copy = (product: PosProduct) => ({ ...product });

  it("gives back the previous list itself when every product came back unchanged", () => {
    const previous = [a, b, c];
    expect(keepIdentity(previous, previous.map(copy))).toBe(previous);
  });

  it.each<[string, PosProduct[], (string | "new")[]]>([
    ["a narrower reply keeps the objects it shares", [copy(b)], ["b"]],
    ["a reply in another order keeps each object", [copy(c), copy(a)], ["c", "a"]],
    ["a changed price makes a new object for that product only", [copy(a), { ...b, price: "2.50" }, copy(c)], ["a", "new", "c"]],
    ["a new product is taken as it comes", [copy(a), { ...c, id: "d" }], ["a", "new"]],
  ])("%s", (_name, next, expected) => {
    const previous = [a, b, c];
    const kept = keepIdentity(previous, next);
    expect(kept).not.toBe(previous);
    expect(kept).toStrictEqual(next);
    const byId = new Map(previous.map((product) => [product.id, product]));
    expect(kept.map((product) => (product === byId.get(product.id) ? product.id : "new"))).toStrictEqual(expected);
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

  it("looks in the fallback it is given instead of the built-in products", () => {
    expect(findByCode([live], "628100100104", [])).toBeUndefined();
    expect(findByCode([], "cof-250", [live])?.id).toBe("var_1");
    expect(findByCode([{ ...live, id: "first" }], "cof-250", [live])?.id).toBe("first");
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
    expect(scanReplyToProduct({ id: "v", price: "-50.00" }, "code")).toBeNull();
  });
});
