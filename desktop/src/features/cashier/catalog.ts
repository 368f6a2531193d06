// The cashier's catalogue: the built-in products, the mapping of the store server's
// stock records, the search filter and the lookup of a scanned code.
import { isScanHit, readScanReply, readStockRecord, stockItemSchema, type StockItem } from "../../platform/contract/catalogue";
import { priceToCents } from "./cents";

export interface PosProduct {
  /** Sent as the sale line's variant id. */
  readonly id: string;
  readonly name: string;
  readonly sku: string;
  readonly barcode: string;
  /** A decimal string, VAT included. */
  readonly price: string;
  readonly category: string;
}

export const DEFAULT_CATEGORY = "عام";
const NO_PRICE = "0.00";

/** The built-in catalogue: the catalogue at start and the fallback of search and scan. */
export const DEMO_PRODUCTS: readonly PosProduct[] = [
  { id: "p1", name: "قميص أكسفورد كلاسيك أبيض", sku: "SHIRT-OX-WHT", barcode: "628100100101", price: "185.00", category: "ملابس" },
  { id: "p2", name: "بنطال جينز سليم كحلي", sku: "JEAN-SLM-NVY", barcode: "628100100102", price: "240.00", category: "ملابس" },
  { id: "p3", name: "تي شيرت قطن مصري أسود", sku: "TSH-CTN-BLK", barcode: "628100100103", price: "95.00", category: "ملابس" },
  { id: "p4", name: "حذاء كاجوال جلد بني", sku: "SHOE-CAS-BRN", barcode: "628100100104", price: "320.00", category: "أحذية" },
  { id: "p5", name: "عطر كويلور الشرقي 100 مل", sku: "PRF-QLR-100", barcode: "628100100105", price: "290.00", category: "عطور" },
  { id: "p6", name: "حزام جلد طبيعي أسود", sku: "BELT-LTH-BLK", barcode: "628100100106", price: "85.00", category: "إكسسوارات" },
];

/** A stock record as a product: each field from its first present source, else its default. */
function toProduct(item: StockItem, fallback: string): PosProduct {
  return {
    id: item.variant_id ?? item.id ?? fallback,
    name: item.product_title ?? item.name ?? fallback,
    sku: item.sku ?? "",
    barcode: item.barcode ?? fallback,
    price: item.price ?? NO_PRICE,
    category: item.category ?? DEFAULT_CATEGORY,
  };
}

/** A stock record as a catalogue product; null for a record whose price cannot be read. */
export function stockItemToProduct(item: unknown): PosProduct | null {
  const parsed = stockItemSchema.safeParse(item);
  return parsed.success ? toProduct(parsed.data, "") : null;
}

/** Whether a price takes money from the customer's side: below zero ("-0.00" is not). */
function isNegative(price: string): boolean {
  // Most prices have no sign: they are told without counting their cents.
  return price.startsWith("-") && priceToCents(price) < 0n;
}

/** Records of a stock reply that the catalogue leaves out, by reason. */
export interface LeftOut {
  /** No record, or a price that cannot be read. */
  readonly unreadable: number;
  /** Neither a variant id nor an id: it could be neither told apart nor sold. */
  readonly withoutId: number;
  /** An id an earlier record already had: one id, one product. */
  readonly repeatedId: number;
  /** A price below zero would pay the customer. */
  readonly negativePrice: number;
}

export interface CatalogueReading {
  readonly products: PosProduct[];
  readonly leftOut: LeftOut;
}

export function leftOutCount(leftOut: LeftOut): number {
  return leftOut.unreadable + leftOut.withoutId + leftOut.repeatedId + leftOut.negativePrice;
}

/**
 * The products of a stock reply, in order, and what was left out; null when the reply is
 * not a list. Only the first record of an id is kept, and only when its price is not
 * negative. One pass over the records: a whole catalogue holds thousands.
 */
export function readCatalogue(reply: unknown): CatalogueReading | null {
  if (!Array.isArray(reply)) return null;
  const seen = new Set<string>();
  const products: PosProduct[] = [];
  let unreadable = 0;
  let withoutId = 0;
  let repeatedId = 0;
  let negativePrice = 0;
  for (const element of reply as readonly unknown[]) {
    const item = readStockRecord(element);
    if (!item) {
      unreadable += 1;
      continue;
    }
    const product = toProduct(item, "");
    if (product.id === "") {
      withoutId += 1;
    } else if (seen.has(product.id)) {
      repeatedId += 1;
    } else {
      seen.add(product.id);
      if (isNegative(product.price)) negativePrice += 1;
      else products.push(product);
    }
  }
  return { products, leftOut: { unreadable, withoutId, repeatedId, negativePrice } };
}

/**
 * The products of a stock reply, or null when the reply gives none (not a list, an empty
 * list, or no record that can be kept), so that the built-in catalogue stands in.
 */
export function stockReplyToProducts(reply: unknown): PosProduct[] | null {
  const products = readCatalogue(reply)?.products;
  return products && products.length > 0 ? products : null;
}

export { isScanHit };

/**
 * The product of a scan reply; the scanned code stands in for a missing id, name or barcode.
 * Null when its price cannot be read or is negative.
 */
export function scanReplyToProduct(reply: unknown, code: string): PosProduct | null {
  const item = readScanReply(reply);
  if (!item) return null;
  const product = toProduct(item, code);
  return isNegative(product.price) ? null : product;
}

/** Two records of the same product with the same fields. */
function sameProduct(a: PosProduct, b: PosProduct): boolean {
  return a.id === b.id && a.name === b.name && a.sku === b.sku && a.barcode === b.barcode && a.price === b.price && a.category === b.category;
}

/**
 * A new catalogue that keeps the objects of the previous one where a product came back
 * unchanged, and the previous list itself when nothing changed at all: what renders from
 * them can then tell at a glance that nothing did.
 */
export function keepIdentity(previous: readonly PosProduct[], next: readonly PosProduct[]): readonly PosProduct[] {
  const byId = new Map<string, PosProduct>();
  for (const product of previous) if (!byId.has(product.id)) byId.set(product.id, product);
  let unchanged = previous.length === next.length;
  const kept = next.map((product, index) => {
    const old = byId.get(product.id);
    const chosen = old !== undefined && sameProduct(old, product) ? old : product;
    if (chosen !== previous[index]) unchanged = false;
    return chosen;
  });
  return unchanged ? previous : kept;
}

/**
 * The grid's filter: the name or SKU containing the lower-cased query, or the barcode
 * containing it as it stands.
 */
export function filterProducts(products: readonly PosProduct[], search: string): readonly PosProduct[] {
  const query = search.trim().toLowerCase();
  if (query === "") return products;
  return products.filter(
    (product) =>
      product.name.toLowerCase().includes(query) || product.barcode.includes(query) || product.sku.toLowerCase().includes(query),
  );
}

/** The built-in rows matching a search term, for when the store server gives no catalogue. */
export function fallbackCatalogue(term: string): PosProduct[] {
  if (term === "") return [...DEMO_PRODUCTS];
  const lower = term.toLowerCase();
  return DEMO_PRODUCTS.filter(
    (product) => product.name.toLowerCase().includes(lower) || product.barcode.includes(term) || product.sku.toLowerCase().includes(lower),
  );
}

/** The address of the catalogue query for a trimmed search term. */
export function stockEndpoint(term: string): string {
  return term === "" ? "pos/stock" : `pos/stock?term=${encodeURIComponent(term)}`;
}

/**
 * A scanned code looked up locally: first in the given catalogue, then in `fallback` (the
 * built-in one unless told otherwise); the barcode must match exactly, the SKU ignoring case.
 */
export function findByCode(
  catalogue: readonly PosProduct[],
  code: string,
  fallback: readonly PosProduct[] = DEMO_PRODUCTS,
): PosProduct | undefined {
  const lower = code.toLowerCase();
  const matches = (product: PosProduct) => product.barcode === code || product.sku.toLowerCase() === lower;
  return catalogue.find(matches) ?? fallback.find(matches);
}
