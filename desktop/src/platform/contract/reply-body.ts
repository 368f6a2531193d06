// What the store server, or whatever stands in front of it, sends back is read with care:
// the body as a stream up to a bound, as UTF-8 only, and parsed by a reader that refuses
// nesting deeper than any reply of ours before the engine's own parser (or a schema walking
// the result) can run out of stack. Numbers named by the caller keep the text they were
// written with: an order id past 2^53 must not come back as another number.

/** A sale, a sign-in and every other small call. */
export const SMALL_REPLY_LIMIT_BYTES = 1024 * 1024;
/** The whole catalogue in one reply. */
export const CATALOGUE_REPLY_LIMIT_BYTES = 64 * 1024 * 1024;
/** Far deeper than any reply of the store server; far shallower than what exhausts a stack. */
export const MAX_REPLY_DEPTH = 256;
/** How much of a server's text a person is shown. */
export const SHOWN_TEXT_LIMIT = 300;

export type UnreadableReason = "too-large" | "not-utf8" | "too-deep" | "not-json";

const REASON_TEXT: Record<UnreadableReason, string> = {
  "too-large": "the reply is larger than the client reads",
  "not-utf8": "the reply is not UTF-8 text",
  "too-deep": "the reply is nested deeper than the client reads",
  "not-json": "the reply is not JSON",
};

/** A reply that came but cannot be read: it says nothing about what the server did. */
export class UnreadableReply extends Error {
  override readonly name = "UnreadableReply";
  readonly reason: UnreadableReason;

  constructor(reason: UnreadableReason, detail = "") {
    super(detail === "" ? REASON_TEXT[reason] : `${REASON_TEXT[reason]} (${detail})`);
    this.reason = reason;
  }
}

export function isUnreadableReply(failure: unknown): failure is UnreadableReply {
  return failure instanceof UnreadableReply;
}

/** `text` cut to what a person is shown, marked when cut. */
export function shownText(text: string, limit = SHOWN_TEXT_LIMIT): string {
  return text.length > limit ? `${text.slice(0, limit)}…` : text;
}

export interface BodyReadOptions {
  /** Bytes read at most. */
  limitBytes: number;
  /**
   * An error page is read only for what it says: past the bound it is cut rather than
   * refused, and bytes that are not UTF-8 read as replacement characters.
   */
  lenient?: boolean;
  /** The reply's Content-Length, when it gave one: a body announced too large is not read at all. */
  declaredLength?: string | null;
}

/**
 * The body's text, read chunk by chunk and stopped at the bound: a reply of hundreds of
 * megabytes is never held whole. A failure of the stream itself (the connection lost, the
 * time limit) passes through unchanged.
 */
export async function readBodyText(body: ReadableStream<Uint8Array> | null, options: BodyReadOptions): Promise<string> {
  const { limitBytes, lenient = false } = options;
  const declared = options.declaredLength == null ? NaN : Number(options.declaredLength);
  if (!lenient && declared > limitBytes) {
    // Not waited for: an engine may settle the cancel only once the transfer has ended.
    body?.cancel().catch(() => undefined);
    throw new UnreadableReply("too-large", `${declared} bytes, at most ${limitBytes}`);
  }
  if (body === null) return "";
  const decoder = new TextDecoder("utf-8", { fatal: !lenient });
  const decode = (chunk?: Uint8Array) => {
    try {
      return chunk === undefined ? decoder.decode() : decoder.decode(chunk, { stream: true });
    } catch {
      throw new UnreadableReply("not-utf8");
    }
  };
  const reader = body.getReader();
  const parts: string[] = [];
  let received = 0;
  let whole = false;
  try {
    for (;;) {
      const { done, value } = await reader.read();
      if (done) break;
      const room = limitBytes - received;
      if (value.byteLength > room) {
        if (!lenient) throw new UnreadableReply("too-large", `more than ${limitBytes} bytes`);
        parts.push(decode(value.subarray(0, room)));
        parts.push(decode());
        return parts.join("");
      }
      received += value.byteLength;
      parts.push(decode(value));
    }
    whole = true;
  } finally {
    // What is left is not wanted: the engine stops the transfer.
    if (whole) reader.releaseLock();
    else reader.cancel().catch(() => undefined);
  }
  parts.push(decode());
  return parts.join("");
}

export interface JsonReadOptions {
  /** Nesting of arrays and objects allowed at most. */
  maxDepth?: number;
  /**
   * Members whose JSON numbers are read as their text as written (a string), at any depth;
   * every other number reads as usual.
   */
  numberTextOf?: readonly string[];
}

const NUMBER_TEXT = /^-?(?:0|[1-9]\d*)(?:\.\d+)?(?:[eE][+-]?\d+)?$/;

const QUOTE = 0x22;
const BACKSLASH = 0x5c;
const COLON = 0x3a;
const OPEN_ARRAY = 0x5b;
const OPEN_OBJECT = 0x7b;
const CLOSE_ARRAY = 0x5d;
const CLOSE_OBJECT = 0x7d;

function isNumberChar(code: number): boolean {
  return (code >= 0x30 && code <= 0x39) || code === 0x2d || code === 0x2b || code === 0x2e || code === 0x45 || code === 0x65;
}

/** A member name as written between `start` and `end` (its quotes), escapes read. */
function memberName(text: string, start: number, end: number): string | null {
  const raw = text.slice(start + 1, end);
  if (!raw.includes("\\")) return raw;
  try {
    return JSON.parse(text.slice(start, end + 1)) as string;
  } catch {
    return null;
  }
}

/**
 * JSON text to a value. One pass without recursion checks the nesting and, for the members
 * of `numberTextOf`, puts quotes around a number as written; the engine's parser then reads
 * the text. Fails with `UnreadableReply` ("too-deep", "not-json"), never with a stack overflow.
 */
export function parseJsonText(text: string, options: JsonReadOptions = {}): unknown {
  const maxDepth = options.maxDepth ?? MAX_REPLY_DEPTH;
  const kept = options.numberTextOf && options.numberTextOf.length > 0 ? new Set(options.numberTextOf) : null;
  let depth = 0;
  let pieces: string[] | null = null;
  let copiedTo = 0;
  // The string token just before, for telling a member name when a colon follows it.
  let stringStart = -1;
  let stringEnd = -1;
  let afterString = false;
  let numberKept = false;
  const length = text.length;
  for (let at = 0; at < length; at += 1) {
    const code = text.charCodeAt(at);
    if (code === 0x20 || code === 0x0a || code === 0x0d || code === 0x09) continue;
    if (code === QUOTE) {
      // The string's closing quote: the next one not escaped by an odd run of backslashes.
      let end = text.indexOf('"', at + 1);
      while (end !== -1) {
        let slashes = 0;
        while (text.charCodeAt(end - 1 - slashes) === BACKSLASH) slashes += 1;
        if (slashes % 2 === 0) break;
        end = text.indexOf('"', end + 1);
      }
      stringStart = at;
      stringEnd = end === -1 ? length : end;
      at = stringEnd;
      afterString = true;
      numberKept = false;
      continue;
    }
    if (code === COLON) {
      numberKept = kept !== null && afterString && kept.has(memberName(text, stringStart, stringEnd) ?? "");
      afterString = false;
      continue;
    }
    afterString = false;
    if (code === OPEN_ARRAY || code === OPEN_OBJECT) {
      depth += 1;
      if (depth > maxDepth) throw new UnreadableReply("too-deep", `more than ${maxDepth} levels`);
    } else if (code === CLOSE_ARRAY || code === CLOSE_OBJECT) {
      depth -= 1;
    } else if (numberKept && isNumberChar(code)) {
      let end = at + 1;
      while (end < length && isNumberChar(text.charCodeAt(end))) end += 1;
      const token = text.slice(at, end);
      if (NUMBER_TEXT.test(token)) {
        pieces ??= [];
        pieces.push(text.slice(copiedTo, at), '"', token, '"');
        copiedTo = end;
      }
      at = end - 1;
    }
    numberKept = false;
  }
  const source = pieces === null ? text : pieces.join("") + text.slice(copiedTo);
  try {
    return JSON.parse(source);
  } catch {
    throw new UnreadableReply("not-json");
  }
}
