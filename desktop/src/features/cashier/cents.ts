// Cart amounts are counted in whole cents held as big integers, never as binary floats.
import { formatSar } from "../../shared/money";

/** VAT rate included in every shelf price, as a fraction: 15/115 of a gross amount is VAT. */
const VAT_NUMERATOR = 15n;
const VAT_DENOMINATOR = 115n;

/**
 * Price text to cents: the whole part times 100 plus the first two fraction digits.
 * Further digits are dropped without rounding ("10.999" is 1099). The catalogue only
 * holds decimal strings, so a sign can only come first.
 */
export function priceToCents(price: string): bigint {
  const negative = price.startsWith("-");
  const unsigned = negative ? price.slice(1) : price;
  const [whole = "", fraction] = unsigned.split(".");
  const wholeCents = BigInt(whole === "" ? "0" : whole) * 100n;
  const fractionCents = BigInt(`${fraction ?? ""}00`.slice(0, 2));
  const cents = wholeCents + fractionCents;
  return negative ? -cents : cents;
}

export interface CartTotals {
  totalCents: bigint;
  vatCents: bigint;
  subtotalCents: bigint;
}

/** VAT is taken once from the gross total, rounded down; the subtotal is what is left. */
export function totalsFromGross(totalCents: bigint): CartTotals {
  const vatCents = (totalCents * VAT_NUMERATOR) / VAT_DENOMINATOR;
  return { totalCents, vatCents, subtotalCents: totalCents - vatCents };
}

/** Cents as a plain decimal string with two fraction digits: 18500n gives "185.00", -5n "-0.05". */
export function centsToDecimal(cents: bigint): string {
  const sign = cents < 0n ? "-" : "";
  const absolute = cents < 0n ? -cents : cents;
  return `${sign}${absolute / 100n}.${String(absolute % 100n).padStart(2, "0")}`;
}

/**
 * Display text of an amount in cents, in the riyal currency format of the ar-SA locale.
 * The text carries its own currency sign; nothing is written after it.
 */
export function formatCents(cents: bigint): string {
  const sign = cents < 0n ? "-" : "";
  const absolute = cents < 0n ? -cents : cents;
  return sign + formatSar(centsToDecimal(absolute));
}
