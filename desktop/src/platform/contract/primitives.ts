import "./schema-config";
import { z } from "zod/mini";

/** A money amount as it travels on the wire and inside the app: "-12.50", "185.00". */
export const DECIMAL_STRING = /^-?\d+(?:\.\d+)?$/;

export interface MoneyParts {
  readonly negative: boolean;
  /** ASCII digits without leading zeros; "0" for zero. */
  readonly integer: string;
  /** ASCII digits after the full stop exactly as written; "" when there is none. */
  readonly fraction: string;
}

export class MoneyError extends Error {
  override readonly name = "MoneyError";
  readonly raw: string;

  constructor(raw: string) {
    super(`invalid money value: ${JSON.stringify(raw)}`);
    this.raw = raw;
  }
}

function stripLeadingZeros(digits: string): string {
  return digits.replace(/^0+(?=\d)/, "");
}

export function parseMoney(raw: string): MoneyParts {
  if (typeof raw !== "string" || !DECIMAL_STRING.test(raw)) throw new MoneyError(String(raw));
  const negative = raw.startsWith("-");
  const unsigned = negative ? raw.slice(1) : raw;
  const dot = unsigned.indexOf(".");
  const integer = dot === -1 ? unsigned : unsigned.slice(0, dot);
  const fraction = dot === -1 ? "" : unsigned.slice(dot + 1);
  return { negative, integer: stripLeadingZeros(integer), fraction };
}

// Canonical text of an amount: zero carries no sign, trailing fraction zeros go.
function normalise(raw: string): string {
  const { negative, integer, fraction } = parseMoney(raw);
  const trimmed = fraction.replace(/0+$/, "");
  const sign = integer === "0" && trimmed === "" ? "" : negative ? "-" : "+";
  return `${sign}${integer}.${trimmed}`;
}

/** Exact comparison of two amounts, with no arithmetic. */
export function moneyEquals(a: string, b: string): boolean {
  const left = normalise(a);
  const right = normalise(b);
  return left === right;
}

const MONEY_ISSUE = "money must be a decimal string, never a number";

export const moneySchema = z.string({ error: MONEY_ISSUE }).check(z.regex(DECIMAL_STRING, { error: MONEY_ISSUE }));
export const uuidSchema = z.uuid();
export const requestIdSchema = z.string().check(z.minLength(1), z.maxLength(64));
