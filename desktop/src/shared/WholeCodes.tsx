// Receipt and invoice numbers in running text: a line may break between words, never inside
// a number such as REG_SOUTH_1-000012, where the engine would break after the hyphen.
import { Fragment } from "react";

/** A run of Latin letters, ASCII digits and the joiners a code carries, holding a digit. */
const CODE = /[A-Za-z0-9#][A-Za-z0-9_./#-]*[A-Za-z0-9]/g;

/** The pieces of `text`, each code marked. */
export function splitCodes(text: string): { text: string; code: boolean }[] {
  const pieces: { text: string; code: boolean }[] = [];
  let from = 0;
  for (const match of text.matchAll(CODE)) {
    if (!/[0-9]/.test(match[0])) continue;
    if (match.index > from) pieces.push({ text: text.slice(from, match.index), code: false });
    pieces.push({ text: match[0], code: true });
    from = match.index + match[0].length;
  }
  if (from < text.length) pieces.push({ text: text.slice(from), code: false });
  return pieces;
}

/** `text` with every code kept on one line. */
export function WholeCodes({ text }: { text: string }) {
  return (
    <>
      {splitCodes(text).map((piece, index) =>
        piece.code ? (
          <span key={index} style={{ whiteSpace: "nowrap" }}>
            {piece.text}
          </span>
        ) : (
          <Fragment key={index}>{piece.text}</Fragment>
        ),
      )}
    </>
  );
}
