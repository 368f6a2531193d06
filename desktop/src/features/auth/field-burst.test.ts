import { describe, expect, it } from "vitest";
import { FieldBurstGuard, type FieldKeyEffect } from "./field-burst";

/** Keys as [code, time]; the key value follows the code where it matters. */
function effects(keys: Array<[string, number]>): FieldKeyEffect[] {
  const guard = new FieldBurstGuard();
  return keys.map(([code, timeStamp]) => guard.observe({ key: code === "Enter" ? "Enter" : code.slice(-1).toLowerCase(), code, timeStamp }).effect);
}

describe("a scanner's burst in a form field", () => {
  it.each<[string, Array<[string, number]>, FieldKeyEffect[]]>([
    [
      "a burst: three keys type, the fourth takes them back, the rest and Enter do nothing",
      [["Digit6", 0], ["Digit2", 5], ["Digit8", 10], ["Digit1", 15], ["Digit0", 20], ["Enter", 25]],
      ["type", "type", "type", "undo", "swallow", "swallow"],
    ],
    [
      "a person's quick keys, 40 ms apart, and their Enter",
      [["KeyA", 0], ["KeyB", 40], ["KeyC", 80], ["KeyD", 120], ["KeyE", 160], ["Enter", 200]],
      ["type", "type", "type", "type", "type", "type"],
    ],
    [
      "three fast keys are still a person's; Enter after them submits",
      [["KeyA", 0], ["KeyB", 20], ["KeyC", 40], ["Enter", 60]],
      ["type", "type", "type", "type"],
    ],
    [
      "a pause longer than a burst's starts counting afresh",
      [["Digit1", 0], ["Digit2", 10], ["Digit3", 20], ["Digit4", 200], ["Digit5", 210], ["Digit6", 220], ["Digit7", 230]],
      ["type", "type", "type", "type", "type", "type", "undo"],
    ],
    [
      "Shift inside a burst keeps it going",
      [["KeyA", 0], ["KeyB", 5], ["KeyC", 10], ["KeyD", 15], ["ShiftLeft", 20], ["KeyE", 25], ["Enter", 30]],
      ["type", "type", "type", "undo", "swallow", "swallow", "swallow"],
    ],
    [
      "a key no barcode carries ends the burst: Enter after it submits",
      [["Digit1", 0], ["Digit2", 5], ["Digit3", 10], ["Digit4", 15], ["Backspace", 20], ["Enter", 25]],
      ["type", "type", "type", "undo", "type", "type"],
    ],
  ])("%s", (_name, keys, expected) => {
    expect(effects(keys)).toStrictEqual(expected);
  });
});
