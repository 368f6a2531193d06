// Numbers typed on an Arabic keyboard layout: the fields read them as the ASCII digits that
// the store server takes and a thermal printer can print.

const ARABIC_INDIC_ZERO = 0x0660; // ٠ … ٩
const EASTERN_ARABIC_ZERO = 0x06f0; // ۰ … ۹ (Persian and Urdu layouts)
const ARABIC_DECIMAL_SEPARATOR = "\u066b"; // ٫

const NON_ASCII_NUMBER_CHARS = /[\u0660-\u0669\u06f0-\u06f9\u066b]/g;

/**
 * The text with Arabic-Indic and Eastern Arabic digits written as ASCII digits and the Arabic
 * decimal separator as a full stop; every other character stays as it is.
 */
export function asciiDigits(text: string): string {
  return text.replace(NON_ASCII_NUMBER_CHARS, (char) => {
    if (char === ARABIC_DECIMAL_SEPARATOR) return ".";
    const code = char.charCodeAt(0);
    const zero = code >= EASTERN_ARABIC_ZERO ? EASTERN_ARABIC_ZERO : ARABIC_INDIC_ZERO;
    return String(code - zero);
  });
}
