// A barcode scanner's burst typed into a form field: told from a person's keys by the keys'
// times, the way the scan bridge tells them (which leaves text fields alone), so that a scan
// over the sign-in form lands in none of its fields as text.
import { isBarcodeKey, type KeyStroke } from "../cashier/keys";

/**
 * The longest pause between two keys of a burst typed into a field. Shorter than the scan
 * bridge's: a person's text that the rule took for a burst would vanish from the field, and
 * a wired scanner's keys come a few milliseconds apart.
 */
export const FIELD_BURST_GAP_MS = 30;

/**
 * Barcode keys in a row, each within `FIELD_BURST_GAP_MS` of the one before, that make a burst.
 * Codes are at least six long; a person does not type four keys that fast.
 */
export const FIELD_BURST_KEYS = 4;

/**
 * What a key does to the field it is typed into:
 * - "type": a person's key (or one that may still turn out to start a burst): it types;
 * - "undo": this key shows a burst: the keys before it in the burst are taken back out of the
 *   field, and this one does not type;
 * - "swallow": a key inside a burst, or the Enter that closes one: it neither types nor submits.
 */
export type FieldKeyEffect = "type" | "undo" | "swallow";

const SHIFT_CODES = new Set(["ShiftLeft", "ShiftRight"]);
const ENTER_CODES = new Set(["Enter", "NumpadEnter"]);

export class FieldBurstGuard {
  private lastAt: number | null = null;
  private run = 0;

  /** Every key typed into the form, in order. `startsRun`: whether it may be a burst's first key. */
  observe(stroke: KeyStroke): { effect: FieldKeyEffect; startsRun: boolean } {
    const at = stroke.timeStamp;
    const follows = this.lastAt !== null && at - this.lastAt <= FIELD_BURST_GAP_MS;
    if (isBarcodeKey(stroke) && !SHIFT_CODES.has(stroke.code)) {
      this.run = follows ? this.run + 1 : 1;
      this.lastAt = at;
      if (this.run === FIELD_BURST_KEYS) return { effect: "undo", startsRun: false };
      return { effect: this.run > FIELD_BURST_KEYS ? "swallow" : "type", startsRun: this.run === 1 };
    }
    const inBurst = follows && this.run >= FIELD_BURST_KEYS;
    // Shift inside a run (a capital letter) keeps it going.
    if (SHIFT_CODES.has(stroke.code) && follows && this.run > 0) {
      this.lastAt = at;
      return { effect: inBurst ? "swallow" : "type", startsRun: false };
    }
    this.lastAt = null;
    this.run = 0;
    return { effect: inBurst && (ENTER_CODES.has(stroke.code) || stroke.key === "Enter") ? "swallow" : "type", startsRun: false };
  }
}
