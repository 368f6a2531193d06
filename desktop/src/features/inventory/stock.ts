// The inventory view's sample stock and the rules it works by: search, low stock and
// adjustments. Plain functions over plain records; the view holds the list.
import { asciiDigits } from "../../shared/digits";

export interface InventoryItem {
  id: string;
  name: string;
  sku: string;
  barcode: string;
  category: string;
  /** Unit cost as a decimal string. */
  costPrice: string;
  /** Unit selling price as a decimal string. */
  sellPrice: string;
  /** Units in stock; never below 0. */
  stockQuantity: number;
  /** Reorder limit: at or under it the item is low on stock. */
  minLimit: number;
}

/** The same goods as the cashier's built-in catalogue. */
export const INITIAL_INVENTORY: readonly Readonly<InventoryItem>[] = Object.freeze([
  { id: "i1", name: "قميص أكسفورد كلاسيك أبيض", sku: "SHIRT-OX-WHT", barcode: "628100100101", category: "ملابس", costPrice: "90.00", sellPrice: "185.00", stockQuantity: 24, minLimit: 10 },
  { id: "i2", name: "بنطال جينز سليم كحلي", sku: "JEAN-SLM-NVY", barcode: "628100100102", category: "ملابس", costPrice: "120.00", sellPrice: "240.00", stockQuantity: 8, minLimit: 15 },
  { id: "i3", name: "تي شيرت قطن مصري أسود", sku: "TSH-CTN-BLK", barcode: "628100100103", category: "ملابس", costPrice: "45.00", sellPrice: "95.00", stockQuantity: 42, minLimit: 12 },
  { id: "i4", name: "حذاء كاجوال جلد بني", sku: "SHOE-CAS-BRN", barcode: "628100100104", category: "أحذية", costPrice: "170.00", sellPrice: "320.00", stockQuantity: 3, minLimit: 5 },
  { id: "i5", name: "عطر كويلور الشرقي 100 مل", sku: "PRF-QLR-100", barcode: "628100100105", category: "عطور", costPrice: "130.00", sellPrice: "290.00", stockQuantity: 19, minLimit: 10 },
  { id: "i6", name: "حزام جلد طبيعي أسود", sku: "BELT-LTH-BLK", barcode: "628100100106", category: "إكسسوارات", costPrice: "35.00", sellPrice: "85.00", stockQuantity: 31, minLimit: 8 },
].map((item) => Object.freeze(item)));

/** A fresh, changeable copy of the sample stock. */
export function sampleInventory(): InventoryItem[] {
  return INITIAL_INVENTORY.map((item) => ({ ...item }));
}

export const ADJUSTMENT_REASONS = [
  "جرد دوري (Stocktake)",
  "بضاعة تالفة (Damaged)",
  "عجز غير مبرر (Variance)",
  "استلام غير مسجل (Unrecorded receipt)",
] as const;

export function isLowStock(item: Pick<InventoryItem, "stockQuantity" | "minLimit">): boolean {
  return item.stockQuantity <= item.minLimit;
}

/**
 * The items that match the search text, in list order. Name, SKU and category match
 * without regard to letter case; the barcode is matched as typed.
 */
export function searchInventory<T extends InventoryItem>(items: readonly T[], search: string): T[] {
  const q = search.trim().toLowerCase();
  if (q === "") return [...items];
  return items.filter(
    (item) =>
      item.name.toLowerCase().includes(q) ||
      item.barcode.includes(q) ||
      item.sku.toLowerCase().includes(q) ||
      item.category.toLowerCase().includes(q),
  );
}

/**
 * The amount field's text as a whole number, Arabic-Indic and Eastern Arabic digits read as
 * ASCII ones: leading blanks skipped, reading stops at
 * the first character that cannot continue the number ("2.7" gives 2), and a text with
 * no number gives 0. So does a run of digits too long to be held (it would read as
 * Infinity and turn the stock figure into "Infinity").
 */
export function readAdjustmentAmount(text: string): number {
  const amount = Number.parseInt(asciiDigits(text), 10);
  return Number.isFinite(amount) ? amount : 0;
}

/** Stock after an adjustment: never below 0, no upper bound. */
export function adjustedStock(stock: number, amount: number): number {
  return Math.max(0, stock + amount);
}

/** The list with one item's stock adjusted; every other item is the same record as before. */
export function applyAdjustment<T extends InventoryItem>(items: readonly T[], id: string, amount: number): T[] {
  return items.map((item) => (item.id === id ? { ...item, stockQuantity: adjustedStock(item.stockQuantity, amount) } : item));
}
