import { describe, expect, it } from "vitest";
import { FieldBurstGuard, type FieldKeyEffect } from "./field-burst";

/** Keys as [code, time]; the key value follows the code where it matters. */
function effects(keys: Array<[string, number]>): Array<FieldKeyEffect | "from here"> {
  const guard = new FieldBurstGuard();
  return keys.map(([code, timeStamp]) => {
    const { effect, startsRun } = guard.observe({ key: code === "Enter" ? "Enter" : code.slice(-1).toLowerCase(), code, timeStamp });
    return startsRun ? "from here" : effect;
  });
}

describe("a scanner's burst in a form field", () => {
  it.each<[string, Array<[string, number]>, Array<FieldKeyEffect | "from here">]>([
    [
      "a burst: the first keys type, the fourth takes them back, the rest and Enter do nothing",
      [["Digit6", 0], ["Digit2", 2], ["Digit8", 4], ["Digit1", 6], ["Digit0", 8], ["Enter", 10]],
      ["from here", "type", "type", "undo", "swallow", "swallow"],
    ],
    [
      "keys 22 ms apart (a test's typing, faster than anybody) and their Enter",
      [["KeyA", 0], ["KeyB", 22], ["KeyC", 44], ["KeyD", 66], ["KeyE", 88], ["Enter", 110]],
      ["from here", "type", "type", "type", "type", "type"],
    ],
    [
      "a burst that a loaded machine stretched once still goes back to where it began",
      [["Digit1", 0], ["Digit2", 2], ["Digit3", 4], ["Digit4", 30], ["Digit5", 32], ["Digit6", 34], ["Digit7", 36], ["Digit8", 60]],
      ["from here", "type", "type", "type", "type", "type", "undo", "swallow"],
    ],
    [
      "a pause longer than the scan bridge's starts afresh",
      [["Digit1", 0], ["Digit2", 2], ["Digit3", 4], ["Digit4", 200], ["Digit5", 202], ["Digit6", 204], ["Digit7", 206]],
      ["from here", "type", "type", "from here", "type", "type", "undo"],
    ],
    [
      "Shift inside a burst keeps it going",
      [["KeyA", 0], ["KeyB", 2], ["KeyC", 4], ["KeyD", 6], ["ShiftLeft", 8], ["KeyE", 9], ["Enter", 11]],
      ["from here", "type", "type", "undo", "swallow", "swallow", "swallow"],
    ],
    [
      "a key no barcode carries ends the burst: Enter after it submits",
      [["Digit1", 0], ["Digit2", 2], ["Digit3", 4], ["Digit4", 6], ["Backspace", 8], ["Enter", 10]],
      ["from here", "type", "type", "undo", "type", "type"],
    ],
  ])("%s", (_name, keys, expected) => {
    expect(effects(keys)).toStrictEqual(expected);
  });
});
