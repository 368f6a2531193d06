// A barcode scanner's burst typed into a form field: told from a person's keys by the keys'
// times, so that a scan over the sign-in form lands in none of its fields as text (the scan
// bridge leaves text fields alone).
import { BURST_GAP_MS, isBarcodeKey, type KeyStroke } from "../cashier/keys";

/**
 * The longest pause between the keys that show a burst in a field. Far shorter than the scan
 * bridge's: a person's text taken for a burst would vanish from the field, while a wired
 * scanner's keys come a few milliseconds apart (a person's fastest, or a test's typing, some
 * 20 ms or more).
 */
export const FIELD_BURST_GAP_MS = 12;

/** Barcode keys in a row, each within `FIELD_BURST_GAP_MS` of the one before, that show a burst. */
export const FIELD_BURST_KEYS = 4;

/**
 * What a key does to the field it is typed into:
 * - "type": a person's key (or one that may still turn out to be part of a burst): it types;
 * - "undo": this key shows a burst: what the keys before it typed (since the last pause longer
 *   than the scan bridge's) is taken back out of the field, and this one does not type;
 * - "swallow": a later key of the burst, or the Enter that closes it: it neither types nor submits.
 */
export type FieldKeyEffect = "type" | "undo" | "swallow";

const SHIFT_CODES = new Set(["ShiftLeft", "ShiftRight"]);

export class FieldBurstGuard {
  private lastAt: number | null = null;
  /** Keys in a row within the field's burst pause. */
  private tight = 0;
  private inBurst = false;

  /**
   * Every key typed into the form, in order. `startsRun`: the key comes after a pause longer
   * than a burst's, so what the field holds before it is what a burst from here would go back to.
   */
  observe(stroke: KeyStroke): { effect: FieldKeyEffect; startsRun: boolean } {
    const at = stroke.timeStamp;
    const gap = this.lastAt === null ? Infinity : at - this.lastAt;
    const follows = gap <= BURST_GAP_MS;
    if (SHIFT_CODES.has(stroke.code)) {
      // Shift inside a run (a capital letter) keeps it going and types nothing.
      if (follows) this.lastAt = at;
      return { effect: this.inBurst && follows ? "swallow" : "type", startsRun: false };
    }
    if (!isBarcodeKey(stroke)) {
      const closing = this.inBurst && follows && stroke.key === "Enter";
      this.lastAt = null;
      this.tight = 0;
      this.inBurst = false;
      return { effect: closing ? "swallow" : "type", startsRun: false };
    }
    this.lastAt = at;
    if (!follows) {
      this.tight = 1;
      this.inBurst = false;
      return { effect: "type", startsRun: true };
    }
    if (this.inBurst) return { effect: "swallow", startsRun: false };
    this.tight = gap <= FIELD_BURST_GAP_MS ? this.tight + 1 : 1;
    if (this.tight < FIELD_BURST_KEYS) return { effect: "type", startsRun: false };
    this.inBurst = true;
    return { effect: "undo", startsRun: false };
  }
}
