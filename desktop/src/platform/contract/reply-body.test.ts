import { describe, expect, it } from "vitest";
import { MAX_REPLY_DEPTH, parseJsonText, readBodyText, shownText, UnreadableReply, type UnreadableReason } from "./reply-body";

const nested = (depth: number, open = "[", close = "]") => `${open.repeat(depth)}${close.repeat(depth)}`;

function reason(run: () => unknown): UnreadableReason | "read" {
  try {
    run();
    return "read";
  } catch (error) {
    if (error instanceof UnreadableReply) return error.reason;
    throw error;
  }
}

describe("parseJsonText", () => {
  it.each<[string, string, UnreadableReason | "read"]>([
    ["a reply at the deepest nesting read", nested(MAX_REPLY_DEPTH), "read"],
    ["one level deeper", nested(MAX_REPLY_DEPTH + 1), "too-deep"],
    ["200,000 nested arrays", nested(200_000), "too-deep"],
    ["200,000 nested objects under one member each", `${'{"a":'.repeat(200_000)}1${"}".repeat(200_000)}`, "too-deep"],
    ["brackets inside a string do not count", JSON.stringify({ text: "[".repeat(10_000) }), "read"],
    ["an escaped quote keeps the string open", JSON.stringify({ text: `\\"${"{".repeat(10_000)}` }), "read"],
    ["an HTML page", "<html><body>Bad gateway</body></html>", "not-json"],
    ["an empty body", "", "not-json"],
    ["a body cut off", '{"order_id":"o-1"', "not-json"],
  ])("%s: %s", (_name, text, expected) => {
    expect(reason(() => parseJsonText(text))).toBe(expected);
  });

  it.each<[string, string, unknown]>([
    ["an order id past 2^53", '{"order_id":12345678901234567890}', { order_id: "12345678901234567890" }],
    ["a fraction, a negative and an exponent", '{"order_id":1.50,"receipt_number":-3,"n":[{"order_id":2e400}]}', { order_id: "1.50", receipt_number: "-3", n: [{ order_id: "2e400" }] }],
    ["blanks around the colon", '{ "order_id" :\n 7 }', { order_id: "7" }],
    ["a member name written with an escape", '{"order\\u005fid":10000000000000000001}', { order_id: "10000000000000000001" }],
    ["after a text ending in a backslash", '{"a":"x\\\\","order_id":123456789012345678901}', { a: "x\\", order_id: "123456789012345678901" }],
    ["after a text holding an escaped quote", '{"a":"say \\"order_id\\": 5","order_id":9007199254740993}', { a: 'say "order_id": 5', order_id: "9007199254740993" }],
    ["texts stay texts", '{"order_id":"o-1","receipt_number":"R-2"}', { order_id: "o-1", receipt_number: "R-2" }],
    ["other members' numbers stay numbers", '{"grand_total":12345678901234567890,"order_id":"o"}', { grand_total: 12345678901234567890, order_id: "o" }],
    ["a text equal to a kept name is no member name", '["order_id",5]', ["order_id", 5]],
    ["null, true and objects are left as they are", '{"order_id":null,"receipt_number":{"a":1}}', { order_id: null, receipt_number: { a: 1 } }],
  ])("keeps the text of named members' numbers: %s", (_name, text, expected) => {
    expect(parseJsonText(text, { numberTextOf: ["order_id", "receipt_number"] })).toStrictEqual(expected);
  });

  it.each([
    ["a lone minus", '{"order_id":-}'],
    ["a leading zero", '{"order_id":012}'],
    ["a number cut off by a bracket", '{"order_id":1.}'],
  ])("does not turn bad JSON into good by quoting it: %s", (_name, text) => {
    expect(reason(() => parseJsonText(text, { numberTextOf: ["order_id"] }))).toBe("not-json");
  });

  it("reads numbers as the engine does when no member is named", () => {
    expect(parseJsonText('{"order_id":12345678901234567890}')).toStrictEqual({ order_id: 12345678901234567890 });
  });
});

/** A body of `chunks`, counting how many of them the reader pulled. */
function streamOf(chunks: Uint8Array[]) {
  let pulled = 0;
  let cancelled = false;
  const body = new ReadableStream<Uint8Array>({
    pull(controller) {
      const next = chunks[pulled];
      if (next === undefined) controller.close();
      else {
        pulled += 1;
        controller.enqueue(next);
      }
    },
    cancel() {
      cancelled = true;
    },
  }, { highWaterMark: 0 });
  return { body, pulled: () => pulled, cancelled: () => cancelled };
}

const bytes = (text: string) => new TextEncoder().encode(text);
const KIB = 1024;

describe("readBodyText", () => {
  it.each<[string, Uint8Array[], { limitBytes: number; lenient?: boolean }, string | UnreadableReason]>([
    ["text under the bound", [bytes('{"a":'), bytes('"é"}')], { limitBytes: 64 }, '{"a":"é"}'],
    ["exactly the bound", [bytes("x".repeat(KIB))], { limitBytes: KIB }, "x".repeat(KIB)],
    ["one byte past the bound", [bytes("x".repeat(KIB)), bytes("y")], { limitBytes: KIB }, "too-large"],
    ["a character split between chunks", [new Uint8Array([0xd8]), new Uint8Array([0xa8])], { limitBytes: 64 }, "ب"],
    ["bytes that are not UTF-8", [new Uint8Array([0x22, 0xc3, 0x28, 0x22])], { limitBytes: 64 }, "not-utf8"],
    ["a truncated character at the end", [new Uint8Array([0x22, 0xe2, 0x82])], { limitBytes: 64 }, "not-utf8"],
    ["an error page past the bound is cut", [bytes("x".repeat(KIB)), bytes("y".repeat(KIB))], { limitBytes: KIB + 10, lenient: true }, `${"x".repeat(KIB)}yyyyyyyyyy`],
    ["an error page that is not UTF-8 reads with replacements", [new Uint8Array([0x61, 0xff, 0x62])], { limitBytes: 64, lenient: true }, "a\uFFFDb"],
  ])("%s", async (_name, chunks, options, expected) => {
    const { body } = streamOf(chunks);
    const read = readBodyText(body, options);
    if (expected === "too-large" || expected === "not-utf8") await expect(read).rejects.toMatchObject({ name: "UnreadableReply", reason: expected });
    else await expect(read).resolves.toBe(expected);
  });

  it("stops at the bound: a body of 300 MiB is never pulled whole, and its transfer is cancelled", async () => {
    const chunk = new Uint8Array(KIB * KIB).fill(0x61);
    const { body, pulled, cancelled } = streamOf(Array.from({ length: 300 }, () => chunk));
    await expect(readBodyText(body, { limitBytes: 64 * KIB * KIB })).rejects.toMatchObject({ reason: "too-large" });
    expect(pulled()).toBe(65);
    expect(cancelled()).toBe(true);
  });

  it("refuses a body announced larger than the bound without reading it", async () => {
    const { body, pulled } = streamOf([bytes("{}")]);
    await expect(readBodyText(body, { limitBytes: 64, declaredLength: "65" })).rejects.toMatchObject({ reason: "too-large" });
    expect(pulled()).toBe(0);
  });

  it("passes a failure of the stream itself through unchanged", async () => {
    const body = new ReadableStream<Uint8Array>({
      pull(controller) {
        controller.error(new TypeError("Load failed"));
      },
    });
    await expect(readBodyText(body, { limitBytes: 64 })).rejects.toBeInstanceOf(TypeError);
  });

  it("reads no body as empty text", async () => {
    await expect(readBodyText(null, { limitBytes: 64 })).resolves.toBe("");
  });
});

describe("shownText", () => {
  it.each([
    ["a short text", "try later", "try later"],
    ["a 20 MB page", "x".repeat(20_000_000), `${"x".repeat(300)}…`],
  ])("%s", (_name, text, shown) => {
    expect(shownText(text)).toBe(shown);
  });
});
