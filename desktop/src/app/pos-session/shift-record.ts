// The till's shift as kept on disk, and the rules that bring it back: one record per store
// server, store and register, holding the shift of the moment and the last number the till
// gave a shift, so that a sign-out, a restart or a dead web process finds the same shift
// again and no number is ever given twice.
import "../../platform/contract/schema-config";
import { z } from "zod/mini";
import { clockTime, timeOfDay, type ShiftState } from "./shift";
import { serverAddressOf } from "../../platform/server-address";

/** What a working session from the store server brings to the shift; absent fields keep theirs. */
export interface WorkingSessionStart {
  sessionId: string;
  cashierName?: string;
  openedAt?: Date;
  openingFloatSar?: string;
}

/** One till's record: its shift of the moment (null before it had one) and the last number it used. */
export interface TillRecord {
  readonly key: string;
  readonly lastNumber: number;
  readonly shift: ShiftState | null;
}

/** The till a record belongs to: the server's address (without trailing slashes), the store, the register. */
export function tillKey(serverAddress: string, storeId: string, registerId: string): string {
  // Compared as the API root requests are built on: "https://host" and "https://host/api/v1" are one server.
  return JSON.stringify([serverAddressOf(serverAddress) ?? "", storeId, registerId]);
}

const centsText = z.string().check(z.regex(/^-?\d{1,20}$/));

const storedShiftSchema = z.object({
  isOpen: z.boolean(),
  number: z.int(),
  cashierName: z.string(),
  openedAt: z.string(),
  openedAtClock: z.string(),
  openingFloatSar: z.string(),
  totalSalesCents: centsText,
  cashSalesCents: centsText,
  cardSalesCents: centsText,
  workingSessionId: z.nullable(z.string()),
  serverKnows: z.boolean(),
  openDayPending: z.boolean(),
});

const storedTillSchema = z.object({
  key: z.string(),
  lastNumber: z.int(),
  shift: z.nullable(storedShiftSchema),
});

export type StoredTillRecord = z.infer<typeof storedTillSchema>;

/** The record as the disk keeps it: cents as decimal texts, which every engine stores alike. */
export function storedForm(record: TillRecord): StoredTillRecord {
  const { shift } = record;
  return {
    key: record.key,
    lastNumber: record.lastNumber,
    shift: shift && {
      ...shift,
      totalSalesCents: shift.totalSalesCents.toString(),
      cashSalesCents: shift.cashSalesCents.toString(),
      cardSalesCents: shift.cardSalesCents.toString(),
    },
  };
}

/** A record read back; undefined when it is not one this till wrote. */
export function readStoredTill(value: unknown): TillRecord | undefined {
  const parsed = storedTillSchema.safeParse(value);
  if (!parsed.success) return undefined;
  const { shift } = parsed.data;
  return {
    key: parsed.data.key,
    lastNumber: parsed.data.lastNumber,
    shift: shift && {
      ...shift,
      totalSalesCents: BigInt(shift.totalSalesCents),
      cashSalesCents: BigInt(shift.cashSalesCents),
      cardSalesCents: BigInt(shift.cardSalesCents),
    },
  };
}

/** The record of `key` after `shift`: the last number never goes down. */
export function recordOf(key: string, shift: ShiftState, before: TillRecord | undefined): TillRecord {
  return { key, lastNumber: Math.max(before?.lastNumber ?? shift.number, shift.number), shift };
}

/**
 * The shift once the till's record is read. An open shift on disk comes back with its
 * number, float, time, totals and working session, and the sales `shown` took meanwhile are
 * added to it. Otherwise the till keeps `shown` (sold from since the session was taken up),
 * numbered after the last number this till used.
 */
export function shiftOnRecordRead(record: TillRecord | undefined, shown: ShiftState): ShiftState {
  const kept = record?.shift;
  if (kept?.isOpen) {
    return {
      ...kept,
      totalSalesCents: kept.totalSalesCents + shown.totalSalesCents,
      cashSalesCents: kept.cashSalesCents + shown.cashSalesCents,
      cardSalesCents: kept.cardSalesCents + shown.cardSalesCents,
    };
  }
  return record ? { ...shown, number: record.lastNumber + 1 } : shown;
}

/**
 * The shift once the store server names the register's working session (at `at`):
 * - the open shift of that working session stays as it is, now known to the server;
 * - an open shift that has none yet and owes no opening (the till's first, sold from while the
 *   server was asked) becomes that session's, with the values the server gives;
 * - anything else (another session's shift, a closed one) gives way to a new shift of this
 *   session, numbered after `lastNumber`, with nothing sold.
 */
export function shiftOnWorkingSession(shown: ShiftState, lastNumber: number, start: WorkingSessionStart, at: Date): ShiftState {
  const known = { workingSessionId: start.sessionId, serverKnows: true, openDayPending: false };
  if (shown.isOpen && shown.workingSessionId === start.sessionId) return { ...shown, ...known };
  const fromServer = {
    cashierName: start.cashierName ?? shown.cashierName,
    openedAt: start.openedAt ? timeOfDay(start.openedAt) : undefined,
    openedAtClock: start.openedAt ? clockTime(start.openedAt) : undefined,
  };
  if (shown.isOpen && shown.workingSessionId === null && !shown.openDayPending) {
    return {
      ...shown,
      ...known,
      isOpen: true,
      cashierName: fromServer.cashierName,
      openedAt: fromServer.openedAt ?? shown.openedAt,
      openedAtClock: fromServer.openedAtClock ?? shown.openedAtClock,
      openingFloatSar: start.openingFloatSar ?? shown.openingFloatSar,
    };
  }
  return {
    ...known,
    isOpen: true,
    number: Math.max(lastNumber, shown.number) + 1,
    cashierName: fromServer.cashierName,
    openedAt: fromServer.openedAt ?? timeOfDay(at),
    openedAtClock: fromServer.openedAtClock ?? clockTime(at),
    openingFloatSar: start.openingFloatSar ?? "0.00",
    totalSalesCents: 0n,
    cashSalesCents: 0n,
    cardSalesCents: 0n,
  };
}

/**
 * The server took an opening it had not taken before (asked again): the shift of `number`,
 * still open, is now that working session's. Any other shift is left alone.
 */
export function shiftOnOpenDayTaken(shown: ShiftState, number: number, sessionId: string): ShiftState {
  if (!shown.isOpen || shown.number !== number || shown.serverKnows) return shown;
  return { ...shown, workingSessionId: sessionId, serverKnows: true, openDayPending: false };
}
