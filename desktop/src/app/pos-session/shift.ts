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
  /** The store server's working session this shift is counted under; null while it has none. */
  readonly workingSessionId: string | null;
  /** The store server holds this shift (its working session came from it); false: only this till knows it. */
  readonly serverKnows: boolean;
  /** Opened by the cashier while the server did not take the opening: it is asked again. */
  readonly openDayPending: boolean;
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
  // Nothing to tell a server that does not exist.
  workingSessionId: null,
  serverKnows: true,
  openDayPending: false,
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
    workingSessionId: null,
    serverKnows: false,
    openDayPending: false,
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

/**
 * The next shift: numbered one on, the same cashier, the float given (a checked amount text,
 * see `readAmount`), nothing sold yet. `sessionId`: the working session the server opened for
 * it; null when the server did not take the opening, which is then asked again.
 */
export function openedShift(shift: ShiftState, float: string, at: Date, sessionId: string | null): ShiftState {
  return {
    isOpen: true,
    number: shift.number + 1,
    cashierName: shift.cashierName,
    openedAt: timeOfDay(at),
    openedAtClock: clockTime(at),
    openingFloatSar: float,
    totalSalesCents: 0n,
    cashSalesCents: 0n,
    cardSalesCents: 0n,
    workingSessionId: sessionId,
    serverKnows: sessionId !== null,
    openDayPending: sessionId === null,
  };
}

/** At most nine whole digits: far above any drawer, far below where cents stop being exact. */
const AMOUNT = /^(\d{1,9})(?:\.(\d{1,2}))?$/;
/** Nine digits, a point and two: a longer text is refused before it is read. */
const AMOUNT_MAX_LENGTH = 12;

/**
 * A typed amount of cash (an opening float, the counted cash) with two decimals, or null when
 * the text is none: at least 0, digits with at most two decimals, read after Arabic-Indic and
 * Eastern Arabic digits and the Arabic decimal separator; blanks around it are ignored.
 * "-50", "12abc", "1e20" and a text of thousands of digits are refused.
 */
export function readAmount(text: string): string | null {
  const trimmed = text.trim();
  if (trimmed.length > AMOUNT_MAX_LENGTH) return null;
  const match = AMOUNT.exec(asciiDigits(trimmed));
  if (!match) return null;
  const whole = String(Number(match[1]));
  return `${whole}.${(match[2] ?? "").padEnd(2, "0")}`;
}

/** Said beside a cash field whose text is no amount. */
export const AMOUNT_REFUSED = "أدخل مبلغاً صحيحاً: صفر أو أكثر، بخانتين عشريتين على الأكثر";

/** Why the store server did not take a shift's opening: as for a close. */
export type ShiftOpenFailure = ShiftCloseFailure;

/** The banner after an opening: done, or opened on this till alone while the server did not take it. */
export function shiftOpenedStatus(number: number, float: string, failure?: ShiftOpenFailure): string {
  const local = `فُتحت الوردية محلياً بعهدة نقدية ${float} ر.س وسيُعاد إبلاغ السيرفر`;
  if (failure?.kind === "refused") {
    const code = failure.code ? ` ${failure.code}` : "";
    return `رفض السيرفر فتح الوردية #${number} — الرمز: ${failure.status}${code}. ${local}`;
  }
  if (failure?.kind === "unreached") return `تعذر إبلاغ السيرفر بفتح الوردية #${number}. ${local}`;
  return `تم فتح الوردية #${number} بعهدة نقدية ${float} ر.س`;
}

/** Why the store server did not take a shift's close: its refusal (status, error code), or no answer. */
export type ShiftCloseFailure = { kind: "refused"; status: number; code: string | null } | { kind: "unreached" };

/** Why a closing was not the server's: it refused or did not answer, or it never heard of the shift. */
export type ShiftClosingFailure = ShiftCloseFailure | { kind: "unknownToServer" };

/** The banner after a closing: done, or done locally while the server did not take it. */
export function shiftClosedStatus(number: number, failure?: ShiftClosingFailure): string {
  const local = "أُقفلت الوردية محلياً وطُبع تقرير الـ Z-Report";
  if (failure?.kind === "unknownToServer") return `لم يعلم السيرفر بالوردية #${number} قط، فلم يُبلَّغ بإقفالها. ${local}`;
  if (failure?.kind === "refused") {
    const code = failure.code ? ` ${failure.code}` : "";
    return `رفض السيرفر إقفال الوردية #${number} — الرمز: ${failure.status}${code}. ${local}`;
  }
  if (failure?.kind === "unreached") return `تعذر إبلاغ السيرفر بإقفال الوردية #${number}. ${local}`;
  return `تم إقفال الوردية #${number} بنجاح وطباعة تقرير الـ Z-Report`;
}
