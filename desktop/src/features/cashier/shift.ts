// The cashier's shift: its record, its arithmetic and the shifts a till starts with.
import { asciiDigits } from "../../shared/digits";

export interface ShiftState {
  /** Adding to the cart and paying are allowed only while open. */
  readonly isOpen: boolean;
  readonly number: number;
  readonly cashierName: string;
  /** Opening time as display text. */
  readonly openedAt: string;
  /** Opening time as paper prints it: 24-hour HH:MM in ASCII digits. */
  readonly openedAtClock: string;
  /** Cash float at opening, a decimal text. */
  readonly openingFloatSar: string;
  readonly totalSalesCents: bigint;
  readonly cashSalesCents: bigint;
  readonly cardSalesCents: bigint;
}

/** The cashier of the built-in shift. */
export const SAMPLE_CASHIER_NAME = "خالد العتيبي";

/** The number of the first shift a till counts locally. */
export const FIRST_SHIFT_NUMBER = 42;

/**
 * The built-in sample shift, with sales it never made: only for a till that uses no store
 * server (the browser fallback platform), never counted on a signed-in till.
 */
export const INITIAL_SHIFT: ShiftState = {
  isOpen: true,
  number: FIRST_SHIFT_NUMBER,
  cashierName: SAMPLE_CASHIER_NAME,
  openedAt: "08:00 ص",
  openedAtClock: "08:00",
  openingFloatSar: "500.00",
  totalSalesCents: 145000n,
  cashSalesCents: 65000n,
  cardSalesCents: 80000n,
};

/** A time of day as the cashier's screens write it: two-digit hour and minute for ar-SA. */
export function timeOfDay(date: Date): string {
  return date.toLocaleTimeString("ar-SA", { hour: "2-digit", minute: "2-digit" });
}

/** A time of day as paper prints it: 24-hour HH:MM in ASCII digits, whatever the locale. */
export function clockTime(date: Date): string {
  const two = (value: number) => String(value).padStart(2, "0");
  return `${two(date.getHours())}:${two(date.getMinutes())}`;
}

/**
 * The shift of a till signed in to a store server, from the moment the session is taken up
 * until its working session arrives (or for good, when none does): open, so the cashier can
 * sell; nothing sold yet and no float counted, so every figure is this till's own.
 */
export function signedInShift(cashierName: string | undefined, at: Date): ShiftState {
  return {
    isOpen: true,
    number: FIRST_SHIFT_NUMBER,
    cashierName: cashierName || SAMPLE_CASHIER_NAME,
    openedAt: timeOfDay(at),
    openedAtClock: clockTime(at),
    openingFloatSar: "0.00",
    totalSalesCents: 0n,
    cashSalesCents: 0n,
    cardSalesCents: 0n,
  };
}

/** From here on `toFixed(2)` writes an exponent ("1e+21"), which is no decimal text. */
const PLAIN_DECIMAL_LIMIT = 1e21;

/**
 * A float text read as a number: Arabic-Indic and Eastern Arabic digits and the Arabic decimal
 * separator read as their ASCII forms; then the longest leading decimal number, leading blanks
 * skipped and the rest ignored (12abc reads as 12). A text without a number, one that does not
 * read as a finite number (1e999), or one too large to write with two decimals (1e21) counts as 0.
 */
export function readOpeningFloat(text: string): number {
  const value = Number.parseFloat(asciiDigits(text));
  return Number.isFinite(value) && Math.abs(value) < PLAIN_DECIMAL_LIMIT ? value : 0;
}

/** A float text in whole cents, rounded to the nearest cent; 0 where `readOpeningFloat` reads 0. */
export function floatCents(text: string): bigint {
  return BigInt(Math.round(readOpeningFloat(text) * 100));
}

/** The cash that should be in the drawer: the opening float and the cash sales. */
export function expectedCashCents(shift: ShiftState): bigint {
  return floatCents(shift.openingFloatSar) + shift.cashSalesCents;
}

/** A sale counted in the shift: always in the total, and in cash or card sales. */
export function withSale(shift: ShiftState, cents: bigint, cash: boolean): ShiftState {
  return {
    ...shift,
    totalSalesCents: shift.totalSalesCents + cents,
    cashSalesCents: cash ? shift.cashSalesCents + cents : shift.cashSalesCents,
    cardSalesCents: cash ? shift.cardSalesCents : shift.cardSalesCents + cents,
  };
}

/** The next shift: numbered one on, the same cashier, the float given, nothing sold yet. */
export function openedShift(shift: ShiftState, float: number, at: Date): ShiftState {
  return {
    isOpen: true,
    number: shift.number + 1,
    cashierName: shift.cashierName,
    openedAt: timeOfDay(at),
    openedAtClock: clockTime(at),
    openingFloatSar: float.toFixed(2),
    totalSalesCents: 0n,
    cashSalesCents: 0n,
    cardSalesCents: 0n,
  };
}

/** Why the store server did not take a shift's close: its refusal (status, error code), or no answer. */
export type ShiftCloseFailure = { kind: "refused"; status: number; code: string | null } | { kind: "unreached" };

/** The banner after a closing: done, or done locally while the server did not take it. */
export function shiftClosedStatus(number: number, failure?: ShiftCloseFailure): string {
  const local = "أُقفلت الوردية محلياً وطُبع تقرير الـ Z-Report";
  if (failure?.kind === "refused") {
    const code = failure.code ? ` ${failure.code}` : "";
    return `رفض السيرفر إقفال الوردية #${number} — الرمز: ${failure.status}${code}. ${local}`;
  }
  if (failure?.kind === "unreached") return `تعذر إبلاغ السيرفر بإقفال الوردية #${number}. ${local}`;
  return `تم إقفال الوردية #${number} بنجاح وطباعة تقرير الـ Z-Report`;
}
