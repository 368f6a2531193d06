import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { DEMO_PRODUCTS } from "./catalog";
import { BURST_GAP_MS, CashierKeys, decideKey, PAYMENT_KEY_SETTLE_MS, type KeyEffect } from "./keys";
import { cashierReducer, initialCashierState, type CashierDialog, type CashierState } from "./state";

/** `state` with `dialogs` opened one after the other, the last on top. */
const opening = (state: CashierState, ...dialogs: CashierDialog[]) =>
  dialogs.reduce((current, dialog) => cashierReducer(current, { type: "open", dialog }), state);

const empty = initialCashierState();
const withCart: CashierState = { ...empty, cart: [{ product: DEMO_PRODUCTS[0]!, quantity: 1 }] };
const paying = opening(withCart, "payment");
const payingThenShift = opening(withCart, "payment", "shift");
const shiftThenPaying = opening(withCart, "shift", "payment");
const returnsThenHeld = opening(empty, "returns", "heldCarts");
const returnsOnly = opening(empty, "returns");
const checkingOut: CashierState = { ...paying, checkoutRunning: true };
// Nothing left to pay under an open payment dialog: it is on its way out.
const payingEmptyCart: CashierState = { ...paying, cart: [] };
const payingShiftClosed: CashierState = { ...paying, shift: { ...paying.shift, isOpen: false } };

describe("keyboard shortcuts", () => {
  it.each<[string, string, CashierState, boolean, unknown]>([
    ["Escape", "no dialog", empty, false, null],
    ["Escape", "shift opened over payment", payingThenShift, true, { kind: "close", dialog: "shift" }],
    ["Escape", "payment opened over shift", shiftThenPaying, true, { kind: "close", dialog: "payment" }],
    ["Escape", "held carts opened over returns", returnsThenHeld, true, { kind: "close", dialog: "heldCarts" }],
    ["Escape", "returns open", returnsOnly, true, { kind: "close", dialog: "returns" }],
    ["Escape", "paying", paying, true, { kind: "close", dialog: "payment" }],
    ["Escape", "paying while the sale is being sent", checkingOut, true, null],
    ["F1", "empty cart", empty, true, { kind: "pay" }],
    ["F1", "paying", paying, true, null],
    ["F2", "paying: the cart being paid for is not held", paying, true, null],
    ["F3", "paying", paying, true, null],
    ["F4", "paying", paying, true, null],
    ["F9", "paying", paying, true, null],
    ["F2", "shift dialog over payment", payingThenShift, true, { kind: "hold" }],
    ["F2", "empty cart", empty, true, { kind: "toggleHeldCarts" }],
    ["F2", "a cart", withCart, true, { kind: "hold" }],
    ["F3", "any", empty, true, { kind: "openReturns" }],
    ["F4", "any", empty, true, { kind: "focusSearch" }],
    ["F9", "any", empty, true, { kind: "openShift" }],
    ["F9", "a checkout running", checkingOut, true, null],
    ["1", "paying", paying, true, { kind: "checkout", label: "نقدي (Cash)" }],
    ["2", "paying", paying, true, { kind: "checkout", label: "مدى / شبكة (Mada/Card)" }],
    ["3", "paying", paying, true, { kind: "checkout", label: "Apple Pay" }],
    ["4", "paying", paying, true, { kind: "checkout", label: "تقسيم دفع (Split)" }],
    ["1", "not paying", withCart, false, null],
    ["1", "shift dialog over payment", payingThenShift, false, null],
    ["1", "payment over shift dialog", shiftThenPaying, true, { kind: "checkout", label: "نقدي (Cash)" }],
    ["1", "a checkout running", checkingOut, true, null],
    ["2", "paying an emptied cart", payingEmptyCart, true, null],
    ["3", "paying with the shift closed", payingShiftClosed, true, null],
    ["5", "paying", paying, false, null],
    ["Tab", "paying", paying, false, null],
    ["Unidentified", "paying (a real Shift+Tab)", paying, false, null],
    ["١", "paying, Arabic-Indic digit", paying, false, null],
    ["F5", "any", withCart, false, null],
    ["Enter", "paying", paying, false, null],
    ["f1", "lower case is another key", withCart, false, null],
  ])("%s with %s", (key, _situation, state, preventDefault, effect) => {
    expect(decideKey(key, state)).toStrictEqual({ preventDefault, effect });
  });
});

describe("a scanner's keys are no shortcuts", () => {
  beforeEach(() => void vi.useFakeTimers());
  afterEach(() => void vi.useRealTimers());

  /** A listener over `state`, with the effects it ran and each key's default-prevented flag. */
  function listener(state: CashierState) {
    const effects: KeyEffect[] = [];
    const keys = new CashierKeys(() => state, (effect) => effects.push(effect));
    const press = (key: string, at: number, code = key.length === 1 && /[0-9]/.test(key) ? `Digit${key}` : key) => {
      const event = { key, code, timeStamp: at, defaultPrevented: false, preventDefault: () => void (event.defaultPrevented = true) };
      keys.keyDown(event);
      return event.defaultPrevented;
    };
    return { effects, keys, press };
  }
  const cash = { kind: "checkout", label: "نقدي (Cash)" };
  const card = { kind: "checkout", label: "مدى / شبكة (Mada/Card)" };

  it("a person's digit acts once no key has followed it for the settle time", () => {
    const { effects, press } = listener(paying);
    expect(press("1", 1000)).toBe(true);
    vi.advanceTimersByTime(PAYMENT_KEY_SETTLE_MS - 1);
    expect(effects).toStrictEqual([]);
    vi.advanceTimersByTime(1);
    expect(effects).toStrictEqual([cash]);
  });

  it.each<[string, [string, number][]]>([
    // 6281000000055 typed 12 ms apart: its "2" follows the "6".
    ["a code starting 628", [..."6281000000055"].map((key, i) => [key, 1000 + 12 * i])],
    // A code that starts with a payment digit: the digit is held and the next key drops it.
    ["a code starting 1", [..."1234567"].map((key, i) => [key, 1000 + 12 * i])],
    ["keys exactly the burst's pause apart", [..."3141"].map((key, i) => [key, 1000 + BURST_GAP_MS * i])],
    ["a capital letter's Shift inside the burst", [["A", 1000], ["ShiftLeft", 1040], ["2", 1080]]],
  ])("a burst runs no payment: %s", (_name, strokes) => {
    const { effects, press } = listener(paying);
    for (const [key, at] of strokes) press(key, at, key.length === 1 && /[A-Z]/.test(key) ? `Key${key}` : undefined);
    vi.advanceTimersByTime(10 * PAYMENT_KEY_SETTLE_MS);
    expect(effects).toStrictEqual([]);
  });

  it("a digit followed by a later key after the burst's pause was a person's: it acts before that key", () => {
    const { effects, press } = listener(paying);
    press("2", 1000);
    press("Escape", 1000 + BURST_GAP_MS + 1);
    expect(effects).toStrictEqual([card, { kind: "close", dialog: "payment" }]);
    vi.advanceTimersByTime(10 * PAYMENT_KEY_SETTLE_MS);
    expect(effects).toHaveLength(2);
  });

  it("a digit right after a key that no barcode carries (F1, Enter) is a person's", () => {
    const { effects, press } = listener(paying);
    press("F1", 1000);
    press("1", 1005);
    vi.advanceTimersByTime(PAYMENT_KEY_SETTLE_MS);
    expect(effects).toStrictEqual([cash]);
  });

  it("a digit that arrives after a pause longer than the burst's is a person's", () => {
    const { effects, press } = listener(paying);
    press("6", 1000);
    press("1", 1000 + BURST_GAP_MS + 1);
    vi.advanceTimersByTime(PAYMENT_KEY_SETTLE_MS);
    expect(effects).toStrictEqual([cash]);
  });

  it("a held digit is decided again when it acts: a dialog closed meanwhile takes no payment", () => {
    let state = paying;
    const effects: KeyEffect[] = [];
    const keys = new CashierKeys(() => state, (effect) => effects.push(effect));
    keys.keyDown({ key: "1", code: "Digit1", timeStamp: 1000, defaultPrevented: false, preventDefault: () => undefined });
    state = cashierReducer(state, { type: "close", dialog: "payment" });
    vi.advanceTimersByTime(PAYMENT_KEY_SETTLE_MS);
    expect(effects).toStrictEqual([]);
  });

  it("a listener that goes drops its held digit", () => {
    const { effects, keys, press } = listener(paying);
    press("1", 1000);
    keys.dispose();
    vi.advanceTimersByTime(10 * PAYMENT_KEY_SETTLE_MS);
    expect(effects).toStrictEqual([]);
  });

  it("other shortcuts act at once, and a key someone else took is left alone", () => {
    const { effects, press } = listener(withCart);
    press("F2", 1000);
    expect(effects).toStrictEqual([{ kind: "hold" }]);
    const effectsPaying = listener(paying);
    const keys = effectsPaying.keys;
    keys.keyDown({ key: "1", code: "Digit1", timeStamp: 1000, defaultPrevented: true, preventDefault: () => undefined });
    vi.advanceTimersByTime(10 * PAYMENT_KEY_SETTLE_MS);
    expect(effectsPaying.effects).toStrictEqual([]);
  });
});
