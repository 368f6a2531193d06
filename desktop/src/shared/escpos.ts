// What may go into an ESC/POS stream from outside it.

/** C0 controls, DEL and C1 controls: to a printer, ESC, GS and their kin are commands. */
const CONTROL_CHARACTERS = /[\u0000-\u001f\u007f-\u009f]/g;

/**
 * A field as printed: text from the server, the session or a form (a receipt number, a
 * cashier's name, a printer's name) without any control character, so that it can print
 * nothing but itself: "R-1\x1bp\x00" would open the drawer, "\x1dV\x00" cut the paper.
 */
export function printableField(text: string): string {
  return text.replace(CONTROL_CHARACTERS, "");
}
