// The rules of one checkout, apart from the screen: cash or card, the idempotency key,
// the sale's body, what is left in the cart afterwards and the status texts.
import type { SaleState, SubmitResult } from "../../app/sales-outbox";
import type { SaleRequest } from "../../app/sales-outbox/store";
import { saleNumber } from "../../platform/contract/store-server";
import type { PosCartLine } from "./cart";
import { centsToDecimal, formatCents } from "./cents";

/** A method counts as cash when its label says so, in Arabic or, in any letter case, in English. */
export function isCashMethod(label: string): boolean {
  return label.includes("نقدي") || label.toLowerCase().includes("cash");
}

/** Fills its array with random words, as `crypto.getRandomValues` does. */
export type RandomSource = (words: BigUint64Array) => unknown;

const cryptoRandom: RandomSource = (words) => crypto.getRandomValues(words);

/**
 * "pos_sale_", the milliseconds, "_", a whole 64-bit number from the platform's
 * cryptographic random source: two tills that check out the same cart in the same
 * millisecond still send two keys, whatever the clock and `Math.random` do.
 */
export function newIdempotencyKey(nowMs: number, random: RandomSource = cryptoRandom): string {
  const words = new BigUint64Array(1);
  random(words);
  return `pos_sale_${nowMs}_${words[0]}`;
}

/** The sale as posted: one item per cart line, one payment of the whole total. */
export function buildSaleRequest(cart: readonly PosCartLine[], totalCents: bigint, cash: boolean): SaleRequest {
  return {
    items: cart.map((line) => ({ variant_id: line.product.id, quantity: line.quantity })),
    payments: [{ method: cash ? "cash" : "card", amount: centsToDecimal(totalCents) }],
  };
}

/**
 * The cart after a checkout: what it paid for goes, what reached the cart while it ran
 * stays. A line keeps the pieces added to it meanwhile; a line the checkout did not pay
 * for stays whole.
 */
export function removePaidLines(cart: readonly PosCartLine[], paid: readonly PosCartLine[]): PosCartLine[] {
  const paidQuantity = new Map<string, number>();
  for (const line of paid) paidQuantity.set(line.product.id, (paidQuantity.get(line.product.id) ?? 0) + line.quantity);
  const left: PosCartLine[] = [];
  for (const line of cart) {
    const remaining = line.quantity - (paidQuantity.get(line.product.id) ?? 0);
    if (remaining > 0) left.push(remaining === line.quantity ? line : { product: line.product, quantity: remaining });
  }
  return left;
}

/**
 * How long a checkout waits for its sale's first send before it opens the drawer and prints
 * the local receipt: the sale is already kept, and the outbox carries on with it.
 */
export const FIRST_SEND_WAIT_MS = 4_000;

/** The server's number for a sale it took, the same on the banner and the receipt: its receipt number, else its order id. */
export function serverNumber(result: SubmitResult): string | null {
  if (result.kind !== "delivered") return null;
  return saleNumber(result.reply) || null;
}

const NOT_SAVED = "غير محفوظ على الجهاز: يُفقد إذا أُغلقت المحطة قبل إرساله";

/** Whether the banner after this sale is a warning: the sale is refused, or not kept on disk. */
export function isWarning(result: SubmitResult): boolean {
  return result.kind === "refused" || result.kind === "notKept" || (result.kind === "waiting" && !result.onDisk);
}

/** The banner of a checkout as its sale stands now in the outbox, which may have changed since the checkout ended. */
export interface LiveSaleStatus {
  text: string;
  warning: boolean;
}

/**
 * The banner after a checkout, following its sale: a sale first announced as waiting says
 * so once it reaches the server; one not yet on the device, or with no register or store
 * to go to, says that. `now` is the outbox's state of the sale; "unknown" keeps the text of
 * how the checkout ended (the sale was never kept, or another window took it).
 */
export function liveSaleStatus(result: SubmitResult, now: SaleState, totalCents: bigint, methodLabel: string): LiveSaleStatus {
  const amount = formatCents(totalCents);
  switch (now.kind) {
    case "delivered":
      if (result.kind === "delivered") return { text: saleStatus(result, totalCents, methodLabel), warning: false };
      return { text: `تم إتمام البيع (${amount}) — وصل إلى السيرفر: الفاتورة ${saleNumber(now.reply)}`, warning: false };
    case "refused": {
      const refused: SubmitResult = { kind: "refused", code: now.code, onDisk: now.persistence === "disk" };
      return { text: saleStatus(refused, totalCents, methodLabel), warning: true };
    }
    case "waiting": {
      const local = `تم إتمام البيع محلياً (${amount})`;
      const saved = now.persistence === "disk";
      if (now.elsewhere) {
        const where = `يُرسل بعد تسجيل الدخول إلى المتجر ${now.storeName}`;
        return { text: saved ? `${local} — محفوظ على الجهاز، ${where}` : `${local} — ${NOT_SAVED}، و${where}`, warning: true };
      }
      if (now.noRegister) {
        const noRegister = "لا يوجد في سيرفر المتجر صندوق بيع لهذه المحطة";
        return {
          text: saved ? `${local} — ${noRegister}؛ البيع محفوظ على الجهاز ويُرسل عند إضافة صندوق` : `${local} — ${noRegister}؛ البيع ${NOT_SAVED}`,
          warning: true,
        };
      }
      return { text: saleStatus({ kind: "waiting", onDisk: saved }, totalCents, methodLabel), warning: !saved };
    }
    case "unknown":
      return { text: saleStatus(result, totalCents, methodLabel), warning: isWarning(result) };
  }
}

/** The status banner after a checkout, by how the sale's first send ended. */
export function saleStatus(result: SubmitResult, totalCents: bigint, methodLabel: string): string {
  const amount = formatCents(totalCents);
  switch (result.kind) {
    case "delivered":
      return `تمت معالجة الفاتورة ${serverNumber(result)} بنجاح ودفع ${amount} عبر ${methodLabel}`;
    case "refused":
      return result.onDisk
        ? `رفض السيرفر البيع (${amount}) — الرمز: ${result.code}. البيع محفوظ في قائمة المبيعات ويمكن إعادة إرساله`
        : `رفض السيرفر البيع (${amount}) — الرمز: ${result.code}. البيع ${NOT_SAVED}`;
    case "waiting":
      return result.onDisk
        ? `تم إتمام البيع محلياً (${amount}) — سيُرسل للسيرفر عند الاتصال`
        : `تم إتمام البيع محلياً (${amount}) — ${NOT_SAVED}، ويُرسل للسيرفر عند الاتصال`;
    case "notKept":
      return `تم إتمام البيع محلياً (${amount}) — لم يُحفظ ولن يُرسل: لا يوجد متجر مسجَّل الدخول`;
  }
}
