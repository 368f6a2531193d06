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

export const SAMPLE_CASHIER_NAME = "خالد الكاشير";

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
