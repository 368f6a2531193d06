// The cashier's shift as the view holds it in memory.

export interface ShiftState {
  /** Adding to the cart and paying are allowed only while open. */
  readonly isOpen: boolean;
  readonly number: number;
  readonly cashierName: string;
  /** Opening time as display text. */
  readonly openedAt: string;
  /** Cash float at opening, a decimal text. */
  readonly openingFloatSar: string;
  readonly totalSalesCents: bigint;
  readonly cashSalesCents: bigint;
  readonly cardSalesCents: bigint;
}

/** The cashier of the built-in shift. */
export const SAMPLE_CASHIER_NAME = "خالد العتيبي";

/** The shift every new cashier screen starts with. */
export const INITIAL_SHIFT: ShiftState = {
  isOpen: true,
  number: 42,
  cashierName: SAMPLE_CASHIER_NAME,
  openedAt: "08:00 ص",
  openingFloatSar: "500.00",
  totalSalesCents: 145000n,
  cashSalesCents: 65000n,
  cardSalesCents: 80000n,
};

/** A time of day as the cashier's screens write it: two-digit hour and minute for ar-SA. */
export function timeOfDay(date: Date): string {
  return date.toLocaleTimeString("ar-SA", { hour: "2-digit", minute: "2-digit" });
}

/** From here on `toFixed(2)` writes an exponent ("1e+21"), which is no decimal text. */
const PLAIN_DECIMAL_LIMIT = 1e21;

/**
 * A float text read as a number: the longest leading decimal number, leading blanks skipped
 * and the rest ignored (12abc reads as 12). A text without a number, one that does not read
 * as a finite number (1e999), or one too large to write with two decimals (1e21) counts as 0.
 */
export function readOpeningFloat(text: string): number {
  const value = Number.parseFloat(text);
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
export function openedShift(shift: ShiftState, float: number, openedAt: string): ShiftState {
  return {
    isOpen: true,
    number: shift.number + 1,
    cashierName: shift.cashierName,
    openedAt,
    openingFloatSar: float.toFixed(2),
    totalSalesCents: 0n,
    cashSalesCents: 0n,
    cardSalesCents: 0n,
  };
}
