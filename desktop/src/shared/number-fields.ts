// What the back office's number fields take: amounts of money above zero with at most two
// decimals, and whole quantities of 1 or more. Arabic-Indic and Eastern Arabic digits and the
// Arabic decimal separator read as their ASCII forms; a refused entry gets a message to show
// beside its field.
import { asciiDigits } from "./digits";

export type FieldReading<T> = { readonly ok: true; readonly value: T } | { readonly ok: false; readonly message: string };

export const AMOUNT_MESSAGE = "أدخل مبلغاً أكبر من صفر بمنزلتين عشريتين على الأكثر، مثل 150.50";
export const QUANTITY_MAX = 999_999_999;
export const QUANTITY_MESSAGE = `أدخل عدداً صحيحاً من 1 إلى ${QUANTITY_MAX}`;

// "150", "150.5", "150.50", "150." and ".5": digits, at most two after the point.
const AMOUNT = /^(?:(\d+)(?:\.(\d{0,2}))?|\.(\d{1,2}))$/;
const WHOLE = /^\d+$/;

function refused<T>(message: string): FieldReading<T> {
  return { ok: false, message };
}

/** An amount of money as typed, in cents: above zero, at most two decimals, no sign. */
export function readAmount(typed: string): FieldReading<bigint> {
  const match = AMOUNT.exec(asciiDigits(typed).trim());
  if (!match) return refused(AMOUNT_MESSAGE);
  const whole = match[1] ?? "0";
  const fraction = (match[2] ?? match[3] ?? "").padEnd(2, "0");
  const cents = BigInt(whole) * 100n + BigInt(fraction);
  return cents > 0n ? { ok: true, value: cents } : refused(AMOUNT_MESSAGE);
}

/** A quantity as typed: a whole number from 1 to `QUANTITY_MAX`. */
export function readQuantity(typed: string): FieldReading<number> {
  const text = asciiDigits(typed).trim();
  if (!WHOLE.test(text)) return refused(QUANTITY_MESSAGE);
  const quantity = Number(text);
  return quantity >= 1 && quantity <= QUANTITY_MAX ? { ok: true, value: quantity } : refused(QUANTITY_MESSAGE);
}

/** Cents as a decimal string with two fraction digits: 1250n gives "12.50". */
export function centsText(cents: bigint): string {
  const sign = cents < 0n ? "-" : "";
  const absolute = cents < 0n ? -cents : cents;
  return `${sign}${absolute / 100n}.${String(absolute % 100n).padStart(2, "0")}`;
}
