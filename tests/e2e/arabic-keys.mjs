// Arabic-Indic digits typed the way a cashier with an Arabic keyboard layout types them: the
// layout "ara" with its "digits" variant puts ٠..٩ on the digit row. xdotool's own way of typing
// a character the active layout lacks (remapping a spare key for the moment) races the page's
// reading of the keymap on a loaded machine, and the page may get another character.

import { until, x11 } from "./harness.mjs";

const setxkbmap = (display, args) => x11(display, "setxkbmap", ["-display", display, ...args]);

/** The X keysym of each Arabic-Indic digit or minus sign of `digits`; anything else is refused. */
function digitKeysyms(digits) {
  return [...digits].map((char) => {
    if (char === "-") return "minus"; // on the layout's own key, as on the US one
    const digit = char.charCodeAt(0) - 0x0660;
    if (!(digit >= 0 && digit <= 9)) throw new Error(`not an Arabic-Indic digit: ${JSON.stringify(char)}`);
    return `Arabic_${digit}`;
  });
}

/**
 * Types the Arabic-Indic `digits` (a leading minus sign allowed) into the field that has the focus (it must be the one that
 * `selector` names) under the Arabic digits layout, and waits until the field holds exactly
 * them. Until the page has taken the new keymap, a key may arrive as the old layout's
 * character: the field's text is then selected and the digits typed again. The layout in
 * force before is put back.
 */
export async function typeArabicDigits(driver, display, selector, digits) {
  const keysyms = digitKeysyms(digits);
  const field = `document.querySelector(${JSON.stringify(selector)})`;
  if (!(await driver.eval(`document.activeElement === ${field}`))) throw new Error(`${selector} does not have the focus`);
  const original = await setxkbmap(display, ["-query"]);
  const layout = original.match(/^layout:\s*(\S+)/m)?.[1] ?? "us";
  await setxkbmap(display, ["-layout", "ara", "-variant", "digits"]);
  try {
    await until(
      async () => {
        await driver.eval(`(${field}.select(), true)`);
        await x11(display, "xdotool", ["key", "--delay", "30", ...keysyms]);
        try {
          // The keys are on their way: wait for them before judging what they typed.
          await until(async () => (await driver.eval(`${field}.value`)).length >= digits.length, {
            what: `${digits.length} characters in ${selector}`,
            timeoutMs: 15000,
          });
        } catch {
          return false;
        }
        return (await driver.eval(`${field}.value`)) === digits;
      },
      { what: `${digits} typed into ${selector}`, timeoutMs: 60000 },
    );
  } finally {
    await setxkbmap(display, ["-layout", layout, "-variant", ""]);
  }
}
