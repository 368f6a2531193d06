// The cashier's catalogue: the built-in products, the mapping of the store server's
// stock records, the search filter and the lookup of a scanned code.
import { readPrice } from "./cents";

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

function field(record: unknown, key: string): unknown {
  return typeof record === "object" && record !== null ? (record as Record<string, unknown>)[key] : undefined;
}

/** A text field's value when present and not empty; a finite number counts by its text. */
function text(record: unknown, key: string): string | undefined {
  const value = field(record, key);
  if (typeof value === "string") return value === "" ? undefined : value;
  if (typeof value === "number" && Number.isFinite(value)) return String(value);
  return undefined;
}

function firstText(record: unknown, keys: readonly string[]): string | undefined {
  for (const key of keys) {
    const value = text(record, key);
    if (value !== undefined) return value;
  }
  return undefined;
}

/** The price of a record: "0.00" when absent or empty, null when present but unreadable. */
function recordPrice(record: unknown): string | null {
  const raw = field(record, "price");
  if (raw === undefined || raw === "") return NO_PRICE;
  return readPrice(raw);
}

/** A stock record as a catalogue product; null for a record whose price cannot be read. */
export function stockItemToProduct(item: unknown): PosProduct | null {
  if (typeof item !== "object" || item === null) return null;
  const price = recordPrice(item);
  if (price === null) return null;
  return {
    id: firstText(item, ["variant_id", "id"]) ?? "",
    name: firstText(item, ["product_title", "name"]) ?? "",
    sku: text(item, "sku") ?? "",
    barcode: text(item, "barcode") ?? "",
    price,
    category: text(item, "category") ?? DEFAULT_CATEGORY,
  };
}

/**
 * The products of a stock reply, or null when the reply gives none (not a list, an empty
 * list, or no record that can be read), so that the built-in catalogue stands in.
 */
export function stockReplyToProducts(reply: unknown): PosProduct[] | null {
  if (!Array.isArray(reply)) return null;
  const products = reply.map(stockItemToProduct).filter((product): product is PosProduct => product !== null);
  return products.length > 0 ? products : null;
}

/** Whether a scan reply names a product at all: anything but null, false, 0 or "". */
export function isScanHit(reply: unknown): boolean {
  return reply !== null && reply !== undefined && reply !== false && reply !== 0 && reply !== "";
}

/** The product of a scan reply; the scanned code stands in for a missing id, name or barcode. */
export function scanReplyToProduct(reply: unknown, code: string): PosProduct | null {
  const price = recordPrice(reply);
  if (price === null) return null;
  return {
    id: firstText(reply, ["variant_id", "id"]) ?? code,
    name: firstText(reply, ["product_title", "name"]) ?? code,
    sku: text(reply, "sku") ?? "",
    barcode: text(reply, "barcode") ?? code,
    price,
    category: text(reply, "category") ?? DEFAULT_CATEGORY,
  };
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
 * A scanned code looked up locally: first in the given catalogue, then in the built-in
 * one; the barcode must match exactly, the SKU ignoring case.
 */
export function findByCode(catalogue: readonly PosProduct[], code: string): PosProduct | undefined {
  const lower = code.toLowerCase();
  const matches = (product: PosProduct) => product.barcode === code || product.sku.toLowerCase() === lower;
  return catalogue.find(matches) ?? DEMO_PRODUCTS.find(matches);
}
