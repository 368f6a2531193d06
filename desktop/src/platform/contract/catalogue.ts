import "./schema-config";
import { z } from "zod/mini";

/**
 * A price as money: a decimal text of at most two decimals (the cart counts whole cents,
 * so "0.005" would be charged as 0.00). A negative one is read here; the catalogue leaves
 * it out on its own count.
 */
const PRICE_TEXT = /^-?\d+(?:\.\d{1,2})?$/;

// The store server's catalogue replies: the `pos/stock` list and a scan's answer. Their
// records are read leniently, member by member: a member of the wrong kind counts as absent,
// only a price that is there but unreadable makes the record unusable. A stock reply is a
// list, read element by element.

/**
 * A text member: a non-empty string, or a finite number taken as its text; empty text, any
 * other value or nothing counts as absent. (Strings take the short way: a catalogue holds
 * thousands of records.)
 */
const textMember = z.catch(z.optional(z.string().check(z.minLength(1))), (ctx) =>
  typeof ctx.value === "number" && Number.isFinite(ctx.value) ? String(ctx.value) : undefined,
);

/**
 * The price: absent or empty counts as absent; otherwise a decimal string of at most two
 * decimals, or a finite number whose text is one. A JSON number such as 1e21 has no decimal
 * text and is not read.
 */
const priceMember = z.optional(
  z.union([
    z.string().check(z.regex(PRICE_TEXT)),
    z.pipe(z.literal(""), z.transform(() => undefined)),
    z.pipe(z.pipe(z.number(), z.transform(String)), z.string().check(z.regex(PRICE_TEXT))),
  ]),
);

/** One stock record (`StockItem`); only these members are read. */
export const stockItemSchema = z.object({
  id: textMember,
  variant_id: textMember,
  name: textMember,
  product_title: textMember,
  sku: textMember,
  barcode: textMember,
  category: textMember,
  price: priceMember,
});

export type StockItem = z.infer<typeof stockItemSchema>;

// The plain reading of one stock record, member for member the rule of `stockItemSchema`
// (a test holds the two to the same answers). A whole catalogue holds thousands of
// records: a schema run for each costs several times this.

/** A text member as `textMember` reads it. */
function textOf(value: unknown): string | undefined {
  if (typeof value === "string") return value === "" ? undefined : value;
  return typeof value === "number" && Number.isFinite(value) ? String(value) : undefined;
}

/** The price as `priceMember` reads it; null when it is there but unreadable. */
function priceOf(value: unknown): string | undefined | null {
  if (value === undefined) return undefined;
  if (typeof value === "string") return value === "" ? undefined : PRICE_TEXT.test(value) ? value : null;
  if (typeof value === "number") {
    const text = String(value);
    return PRICE_TEXT.test(text) ? text : null;
  }
  return null;
}

/** One stock record, or null when it is no record or its price cannot be read. */
export function readStockRecord(element: unknown): StockItem | null {
  if (typeof element !== "object" || element === null || Array.isArray(element)) return null;
  const record = element as Record<string, unknown>;
  const price = priceOf(record.price);
  if (price === null) return null;
  return {
    id: textOf(record.id),
    variant_id: textOf(record.variant_id),
    name: textOf(record.name),
    product_title: textOf(record.product_title),
    sku: textOf(record.sku),
    barcode: textOf(record.barcode),
    category: textOf(record.category),
    price,
  };
}

export interface StockReply {
  /** The records that could be read, in reply order. */
  readonly items: StockItem[];
  /** Elements that are no record or whose price cannot be read. */
  readonly unreadable: number;
}

/** The records of a stock reply; null when the reply is not a list. */
export function readStockReply(reply: unknown): StockReply | null {
  if (!Array.isArray(reply)) return null;
  const items: StockItem[] = [];
  for (const element of reply) {
    const item = readStockRecord(element);
    if (item) items.push(item);
  }
  return { items, unreadable: reply.length - items.length };
}

/** Whether a scan reply names a product at all: anything but nothing, null, false, 0 or "". */
export function isScanHit(reply: unknown): boolean {
  return reply !== null && reply !== undefined && reply !== false && reply !== 0 && reply !== "";
}

/**
 * The record of a scan reply that names a product. A reply that is no object (true, a number,
 * a text, a list) names it without any member; null when its price cannot be read.
 */
export function readScanReply(reply: unknown): StockItem | null {
  const record = typeof reply === "object" && reply !== null && !Array.isArray(reply) ? reply : {};
  const item = stockItemSchema.safeParse(record);
  return item.success ? item.data : null;
}
