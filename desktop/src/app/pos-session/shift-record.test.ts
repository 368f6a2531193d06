import { describe, expect, it } from "vitest";
import { readStoredTill, recordOf, shiftOnOpenDayTaken, shiftOnRecordRead, shiftOnWorkingSession, storedForm, tillKey, type TillRecord } from "./shift-record";
import { openedShift, signedInShift, timeOfDay, withSale, type ShiftState } from "./shift";

const at = new Date(2026, 5, 1, 9, 15);
const later = new Date(2026, 5, 1, 13, 40);
const KEY = tillKey("https://pos.example.com/", "t_south", "reg_south_1");

/** Shift 57 of working session ws-8, float 350.50, with cash sales of 15.00 and 45.00. */
const SOLD: ShiftState = withSale(withSale({ ...signedInShift("ليلى", at), number: 57, openingFloatSar: "350.50", workingSessionId: "ws-8", serverKnows: true }, 1500n, true), 4500n, true);

/** What a till shows from its taking up until its record is read: nothing sold, numbered 42. */
const fresh = signedInShift("ليلى", later);

describe("the till's key", () => {
  it("is one per server address, store and register; a trailing slash names the same server", () => {
    expect(tillKey("https://pos.example.com", "t_south", "reg_south_1")).toBe(KEY);
    expect(tillKey("https://pos.example.com/api/v1", "t_south", "reg_south_1")).toBe(KEY);
    expect(new Set([KEY, tillKey("https://pos.example.com", "t_north", "reg_south_1"), tillKey("https://pos.example.com", "t_south", "reg_2"), tillKey("http://other", "t_south", "reg_south_1")]).size).toBe(4);
  });
});

describe("the record on disk", () => {
  it("reads back as written, cents and all", () => {
    const record: TillRecord = { key: KEY, lastNumber: 57, shift: SOLD };
    const stored = storedForm(record);
    expect(stored.shift?.cashSalesCents).toBe("6000");
    expect(readStoredTill(structuredClone(stored))).toStrictEqual(record);
    expect(readStoredTill(storedForm({ key: KEY, lastNumber: 3, shift: null }))).toStrictEqual({ key: KEY, lastNumber: 3, shift: null });
  });

  it.each<[string, unknown]>([
    ["nothing", undefined],
    ["no number", { key: KEY, shift: null }],
    ["cents that are no whole number", { ...storedForm({ key: KEY, lastNumber: 57, shift: SOLD }), shift: { ...storedForm({ key: KEY, lastNumber: 57, shift: SOLD }).shift, cashSalesCents: "60.5" } }],
  ])("%s is no record", (_name, value) => {
    expect(readStoredTill(value)).toBeUndefined();
  });

  it("keeps the highest number the till has given", () => {
    expect(recordOf(KEY, SOLD, undefined).lastNumber).toBe(57);
    expect(recordOf(KEY, { ...SOLD, number: 42 }, { key: KEY, lastNumber: 57, shift: SOLD }).lastNumber).toBe(57);
    expect(recordOf(KEY, { ...SOLD, number: 58 }, { key: KEY, lastNumber: 57, shift: SOLD }).lastNumber).toBe(58);
  });
});

describe("a shift coming back", () => {
  it("an open shift on disk comes back whole after a sign-out or a restart, with what was sold meanwhile", () => {
    const record: TillRecord = { key: KEY, lastNumber: 57, shift: SOLD };
    expect(shiftOnRecordRead(record, fresh)).toStrictEqual(SOLD);
    const soldMeanwhile = withSale(fresh, 2000n, false);
    expect(shiftOnRecordRead(record, soldMeanwhile)).toStrictEqual({ ...SOLD, totalSalesCents: 8000n, cardSalesCents: 2000n });
  });

  it("with its working session, the same shift stays: number, float, time and totals", () => {
    const back = shiftOnRecordRead({ key: KEY, lastNumber: 57, shift: SOLD }, fresh);
    const same = shiftOnWorkingSession(back, 57, { sessionId: "ws-8", openingFloatSar: "0.00", openedAt: later }, later);
    expect(same).toStrictEqual(SOLD);
  });

  it("a new working session starts a new shift, numbered after the last, with nothing sold", () => {
    const back = shiftOnRecordRead({ key: KEY, lastNumber: 57, shift: SOLD }, fresh);
    const next = shiftOnWorkingSession(back, 57, { sessionId: "ws-9", openingFloatSar: "200.00", openedAt: later }, later);
    expect(next).toMatchObject({ isOpen: true, number: 58, openingFloatSar: "200.00", openedAt: timeOfDay(later), workingSessionId: "ws-9", serverKnows: true, totalSalesCents: 0n, cashSalesCents: 0n, cardSalesCents: 0n });
  });

  it("a closed shift on disk never comes back: the next one follows its number", () => {
    const closed = { ...SOLD, isOpen: false };
    const shown = shiftOnRecordRead({ key: KEY, lastNumber: 57, shift: closed }, fresh);
    expect(shown).toStrictEqual({ ...fresh, number: 58 });
    // The server still names the closed shift's session (its close never reached it): a new shift all the same.
    expect(shiftOnWorkingSession(closed, 57, { sessionId: "ws-8" }, later)).toMatchObject({ isOpen: true, number: 58, totalSalesCents: 0n });
  });

  it("a till with no record starts at 42 and its first working session is that shift's", () => {
    expect(shiftOnRecordRead(undefined, fresh)).toBe(fresh);
    const sold = withSale(fresh, 1500n, true);
    expect(shiftOnWorkingSession(sold, 42, { sessionId: "ws-1", openingFloatSar: "150.00" }, later)).toStrictEqual({
      ...sold,
      openingFloatSar: "150.00",
      workingSessionId: "ws-1",
      serverKnows: true,
    });
  });

  it("numbers never repeat: a day of sign-outs, restarts, closes and openings", () => {
    let record: TillRecord | undefined;
    const numbers: number[] = [];
    const keep = (shift: ShiftState) => {
      record = recordOf(KEY, shift, record);
      return shift;
    };
    for (const [index, event] of ["restart", "close-open", "sign-out", "close-open", "new-session", "restart", "close-open"].entries()) {
      let shift = keep(shiftOnRecordRead(record, signedInShift("ليلى", later)));
      shift = keep(shiftOnWorkingSession(shift, record!.lastNumber, { sessionId: event === "new-session" ? `ws-new-${index}` : (record!.shift?.workingSessionId ?? "ws-1") }, later));
      numbers.push(shift.number);
      if (event === "close-open") {
        shift = keep(openedShift({ ...shift, isOpen: false }, "100.00", later, `ws-open-${index}`));
        numbers.push(shift.number);
      }
    }
    // The same shift comes back after each sign-out and restart; every new shift has a new number.
    expect(numbers).toStrictEqual([42, 42, 43, 43, 43, 44, 45, 45, 45, 46]);
  });
});

describe("an opening the server did not take", () => {
  const local = openedShift({ ...SOLD, isOpen: false }, "300.00", later, null);

  it("is this till's alone until the server takes it when asked again", () => {
    expect(local).toMatchObject({ number: 58, workingSessionId: null, serverKnows: false, openDayPending: true });
    expect(shiftOnOpenDayTaken(local, 58, "ws-10")).toStrictEqual({ ...local, workingSessionId: "ws-10", serverKnows: true, openDayPending: false });
  });

  it("a late answer for another shift, or for one closed meanwhile, changes nothing", () => {
    expect(shiftOnOpenDayTaken(local, 57, "ws-10")).toBe(local);
    const closed = { ...local, isOpen: false };
    expect(shiftOnOpenDayTaken(closed, 58, "ws-10")).toBe(closed);
  });

  it("comes back from disk still owed to the server: a working session does not take its place", () => {
    const back = shiftOnRecordRead({ key: KEY, lastNumber: 58, shift: local }, fresh);
    expect(back).toStrictEqual(local);
  });
});
