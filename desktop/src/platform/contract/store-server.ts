// The store server's replies that the cashier and the sales outbox act on, read through
// schemas in one place: what a reply must hold to count, and what a failure of the HTTP
// port says about the request.
import "./schema-config";
import { z } from "zod/mini";
import type { ApiError } from "./envelope";
import { isHttpError } from "./http-error";
import { moneySchema } from "./primitives";

const nonEmpty = z.string().check(z.minLength(1));

/** `pos/registers`: the store's registers; only the first one's id is used. */
export const registersReplySchema = z.tuple([z.object({ id: nonEmpty })], z.unknown());

/** The id of the first register of a `pos/registers` reply; undefined when it names none. */
export function firstRegisterId(reply: unknown): string | undefined {
  const parsed = registersReplySchema.safeParse(reply);
  return parsed.success ? parsed.data[0].id : undefined;
}

/**
 * A working session as the server describes it. A member the shift cannot use as it is
 * (a time that is no text, a float that is no decimal string) reads as absent, so that
 * the shift keeps its own value instead of losing the whole session.
 */
export const workingSessionSchema = z.object({
  id: nonEmpty,
  opened_at: z.catch(z.optional(z.string()), undefined),
  opening_float: z.catch(z.optional(moneySchema), undefined),
});

export type WorkingSessionRecord = z.infer<typeof workingSessionSchema>;

/** `pos/registers/{id}/working-session`: counts only when the server started (or resumed) one. */
export const workingSessionReplySchema = z.object({
  started: z.literal(true),
  session: workingSessionSchema,
});

export function readWorkingSessionReply(reply: unknown): WorkingSessionRecord | undefined {
  const parsed = workingSessionReplySchema.safeParse(reply);
  return parsed.success ? parsed.data.session : undefined;
}

/** `pos/registers/{id}/open-day`: the new working session's id. */
export const openDayReplySchema = z.object({ session: z.object({ id: nonEmpty }) });

export function openDaySessionId(reply: unknown): string | undefined {
  const parsed = openDayReplySchema.safeParse(reply);
  return parsed.success ? parsed.data.session.id : undefined;
}

/**
 * An order id or receipt number as the server wrote it: a text, or a JSON number as its
 * text. The HTTP port hands these members' numbers over as the text written on the wire
 * (`SALE_NUMBER_MEMBERS`), so that 12345678901234567890, 1.5 or -3 are shown as sent; a
 * number that comes some other way reads as its shortest text.
 */
const saleNumberSchema = z.union([z.string(), z.pipe(z.number(), z.transform((id: number) => String(id)))]);

/** The sale reply's members whose numbers must keep the text they were written with. */
export const SALE_NUMBER_MEMBERS: readonly string[] = ["order_id", "receipt_number"];

/**
 * `pos/registers/{id}/sales`: a reply counts as the server's record of the sale only when
 * it names it, by a non-empty receipt number or order id, whatever the number looks like.
 * A member of another type reads as absent, so that a sale the server names is never taken
 * for an unsent one. A gateway's or a portal's `{}`, `null` or `{"status":"queued"}` names none.
 */
export const saleResultSchema = z.object({
  order_id: z.catch(z.optional(saleNumberSchema), undefined),
  receipt_number: z.catch(z.optional(saleNumberSchema), undefined),
  grand_total: z.catch(z.optional(z.string()), undefined),
}).check(z.refine((reply) => Boolean(reply.receipt_number) || Boolean(reply.order_id)));

export type SaleResult = z.infer<typeof saleResultSchema>;

export function readSaleResult(reply: unknown): SaleResult | undefined {
  const parsed = saleResultSchema.safeParse(reply);
  return parsed.success ? parsed.data : undefined;
}

/** The number the server gave the sale, as the banner and the receipt show it: its receipt number, else its order id. */
export function saleNumber(result: SaleResult): string {
  return result.receipt_number || result.order_id || "";
}

/** What a failed request of the HTTP port says: its status, and the server's own error when the body was its envelope. */
export interface StoreServerFailure {
  status: number;
  /** The server's error envelope; null when the body was something else (a proxy's page, an empty body). */
  error: ApiError | null;
}

/** Reads a failure of the HTTP port; null when the request got no reply at all (network, time limit, unreadable body). */
export function readStoreServerFailure(failure: unknown): StoreServerFailure | null {
  return isHttpError(failure) ? { status: failure.status, error: failure.envelope } : null;
}
