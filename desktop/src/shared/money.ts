import { parseMoney } from "../platform/contract/primitives";

export interface MoneyFormatOptions {
  /** BCP 47 language tag, e.g. "ar-SA". */
  locale: string;
  /** ISO 4217 code, e.g. "SAR". */
  currency: string;
}

export const NO_FRACTION_DIGITS = 0;
export const MAX_USEFUL_DIGITS = 20;

// Making a number format costs several times what formatting with one does, and a screen
// shows hundreds of amounts: each format is made once per locale (and currency) and kept.
const currencyFormatters = new Map<string, Intl.NumberFormat>();
const decimalFormatters = new Map<string, Intl.NumberFormat>();

function currencyFormatter({ locale, currency }: MoneyFormatOptions): Intl.NumberFormat {
  const key = `${locale}\u0000${currency}`;
  let format = currencyFormatters.get(key);
  if (!format) {
    format = new Intl.NumberFormat(locale, {
      style: "currency",
      currency,
      minimumFractionDigits: NO_FRACTION_DIGITS,
      maximumFractionDigits: MAX_USEFUL_DIGITS,
    });
    currencyFormatters.set(key, format);
  }
  return format;
}

function decimalFormatter(locale: string): Intl.NumberFormat {
  let format = decimalFormatters.get(locale);
  if (!format) {
    format = new Intl.NumberFormat(locale, { minimumFractionDigits: 0, maximumFractionDigits: 0 });
    decimalFormatters.set(locale, format);
  }
  return format;
}

interface Formatters {
  currency: Intl.NumberFormat;
  decimal: Intl.NumberFormat;
}

// Each formatter holds the engine's native number-formatting data, which its garbage
// collector does not count: made afresh for every amount, a cashier's day of cart changes
// left tens of megabytes in the web process. A few locales and currencies ever occur.
const FORMATTERS_KEPT = 8;
const formatters = new Map<string, Formatters>();

function formattersFor(options: MoneyFormatOptions): Formatters {
  const key = `${options.locale}\u0000${options.currency}`;
  let found = formatters.get(key);
  if (!found) {
    found = { currency: currencyFormatter(options), decimal: decimalFormatter(options.locale) };
    if (formatters.size >= FORMATTERS_KEPT) formatters.clear();
    formatters.set(key, found);
  }
  return found;
}

// 1.5 is exact in binary, so asking the formatter for its separator never rounds.
function findSeparator(currency: Intl.NumberFormat): string {
  const part = currency.formatToParts(1.5).find((p) => p.type === "decimal");
  if (!part) throw new Error("locale has no decimal separator");
  return part.value;
}

function toLocaleDigits(digits: string, decimal: Intl.NumberFormat): string {
  let out = "";
  for (const digit of digits) out += decimal.format(BigInt(digit));
  return out;
}

/**
 * Renders a decimal money string in the locale's currency format without ever
 * turning it into a float: no rounding, no added or lost digits. The locale's own
 * template (sign, currency symbol, blanks, direction marks) comes from formatting a
 * negative whole amount; the number inside it is replaced by our exact digits.
 */
export function formatMoney(value: string, options: MoneyFormatOptions): string {
  const { negative, integer, fraction } = parseMoney(value);
  const { currency, decimal } = formattersFor(options);
  const grouped = decimal.format(BigInt(integer));
  const separator = findSeparator(currency);
  const template = currency.formatToParts(integer === "0" ? -1n : -BigInt(integer));

  let out = "";
  let numberWritten = false;
  for (const part of template) {
    if (part.type === "integer" || part.type === "group") {
      if (numberWritten) continue;
      numberWritten = true;
      out += grouped;
      if (fraction !== "") out += separator + toLocaleDigits(fraction, decimal);
    } else if (part.type === "minusSign") {
      if (negative) out += part.value;
    } else {
      out += part.value;
    }
  }
  return out;
}

export function formatSar(value: string): string {
  return formatMoney(value, { locale: "ar-SA", currency: "SAR" });
}
