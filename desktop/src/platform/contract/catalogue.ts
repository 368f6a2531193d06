import "./schema-config";
import { z } from "zod/mini";
import { DECIMAL_STRING } from "./primitives";

// The store server's catalogue replies: the `pos/stock` list and a scan's answer. Their
// records are read leniently, member by member: a member of the wrong kind counts as absent,
// only a price that is there but unreadable makes the record unusable.

/**
 * A text member: a non-empty string, or a finite number taken as its text; empty text, any
 * other value or nothing counts as absent. (Strings take the short way: a catalogue holds
 * thousands of records.)
 */
const textMember = z.catch(z.optional(z.string().check(z.minLength(1))), (ctx) =>
  typeof ctx.value === "number" && Number.isFinite(ctx.value) ? String(ctx.value) : undefined,
);

/**
 * The price: absent or empty counts as absent; otherwise a decimal string, or a finite number
 * whose text is one. A JSON number such as 1e21 has no decimal text and is not read.
 */
const priceMember = z.optional(
  z.union([
    z.string().check(z.regex(DECIMAL_STRING)),
    z.pipe(z.literal(""), z.transform(() => undefined)),
    z.pipe(z.pipe(z.number(), z.transform(String)), z.string().check(z.regex(DECIMAL_STRING))),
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

/** The stock reply: a list, each element read on its own. */
export const stockReplySchema = z.array(z.unknown());

export interface StockReply {
  /** The records that could be read, in reply order. */
  readonly items: StockItem[];
  /** Elements that are no record or whose price cannot be read. */
  readonly unreadable: number;
}

/** The records of a stock reply; null when the reply is not a list. */
export function readStockReply(reply: unknown): StockReply | null {
  const list = stockReplySchema.safeParse(reply);
  if (!list.success) return null;
  const items: StockItem[] = [];
  for (const element of list.data) {
    const item = stockItemSchema.safeParse(element);
    if (item.success) items.push(item.data);
  }
  return { items, unreadable: list.data.length - items.length };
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
