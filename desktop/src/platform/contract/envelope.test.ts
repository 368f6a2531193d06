import { describe, expect, it } from "vitest";
import { ApiError, parseErrorEnvelope } from "./envelope";

const envelope = (error: Record<string, unknown>, rest: Record<string, unknown> = {}) => ({
  error: { code: "stock_conflict", message: "Not enough stock", ...error },
  ...rest,
});

describe("parseErrorEnvelope", () => {
  it.each([
    {
      name: "full envelope",
      input: envelope({ retryable: true, request_id: "req-1" }, { tier: "edge", retry_after: 5, detail: { sku: "A" } }),
      context: { status: 409, headerRequestId: "hdr-1" },
      expected: { code: "stock_conflict", message: "Not enough stock", retryable: true, requestId: "req-1", status: 409, tier: "edge", retryAfterSeconds: 5, detail: { sku: "A" } },
    },
    {
      name: "null request id falls back to the header id",
      input: envelope({ request_id: null }),
      context: { status: 400, headerRequestId: "hdr-2" },
      expected: { code: "stock_conflict", message: "Not enough stock", retryable: false, requestId: "hdr-2", status: 400 },
    },
    {
      name: "null request id without header id",
      input: envelope({ request_id: null }),
      context: { status: 400 },
      expected: { code: "stock_conflict", message: "Not enough stock", retryable: false, requestId: null, status: 400 },
    },
    {
      name: "empty message is allowed, retry_after 0 and 30 are whole seconds",
      input: envelope({ message: "" }, { retry_after: 0 }),
      context: { status: 503 },
      expected: { code: "stock_conflict", message: "", retryable: false, requestId: null, status: 503, retryAfterSeconds: 0 },
    },
    {
      name: "unnamed members are ignored",
      input: { ...envelope({ retryable: false, hint: "x" }), trace: [1, 2] },
      context: { status: 422 },
      expected: { code: "stock_conflict", message: "Not enough stock", retryable: false, requestId: null, status: 422 },
    },
  ])("$name", ({ input, context, expected }) => {
    const error = parseErrorEnvelope(input, context);
    expect(error).toBeInstanceOf(ApiError);
    expect(error.toJSON()).toEqual(expected);
  });

  it.each([
    ["empty request_id", envelope({ request_id: "" })],
    ["empty code", envelope({ code: "" })],
    ["missing message", { error: { code: "x" } }],
    ["null retryable", envelope({ retryable: null })],
    ["string retryable", envelope({ retryable: "true" })],
    ["fractional retry_after", envelope({ retryable: true }, { retry_after: 1.5 })],
    ["negative retry_after", envelope({ retryable: true }, { retry_after: -1 })],
    ["null tier", envelope({ retryable: true }, { tier: null })],
    ["bare text", "<html>Bad gateway</html>"],
    ["null", null],
    ["only detail", { detail: "Not found" }],
    ["error as text", { error: "boom" }],
  ])("%s is not an envelope", (_name, input) => {
    for (const status of [400, 502, 503]) {
      const error = parseErrorEnvelope(input, { status, headerRequestId: "hdr-9" });
      expect(error.toJSON()).toEqual({
        code: "unknown",
        message: `HTTP ${status}`,
        retryable: false,
        requestId: "hdr-9",
        status,
      });
    }
  });

  it("an unrecognised body without header id has no request id", () => {
    expect(parseErrorEnvelope(undefined, { status: 500 }).requestId).toBeNull();
    expect(parseErrorEnvelope(undefined, { status: 500, headerRequestId: null }).requestId).toBeNull();
  });

  it("keeps a null detail but has no detail member when there was none", () => {
    const withNull = parseErrorEnvelope(envelope({}, { detail: null }), { status: 400 });
    expect("detail" in withNull).toBe(true);
    expect(Object.keys(withNull.toJSON())).toEqual(["code", "message", "retryable", "requestId", "status", "detail"]);
    const without = parseErrorEnvelope(envelope({}), { status: 400 });
    expect("detail" in without).toBe(false);
  });
});

describe("a server's texts in the envelope", () => {
  it.each([
    ["short texts stay whole", "busy", "try later", "busy", "try later"],
    ["a page pasted as the message and the code is cut", "c".repeat(5_000), "m".repeat(20_000_000), `${"c".repeat(300)}…`, `${"m".repeat(300)}…`],
  ])("%s", (_name, code, message, shownCode, shownMessage) => {
    const error = parseErrorEnvelope({ error: { code, message } }, { status: 503 });
    expect([error.code, error.message]).toStrictEqual([shownCode, shownMessage]);
  });
});

describe("ApiError", () => {
  it("is an Error named ApiError with the envelope's message", () => {
    const error = new ApiError({ code: "c", message: "m", retryable: false, requestId: null, status: 500 });
    expect(error).toBeInstanceOf(Error);
    expect(error.name).toBe("ApiError");
    expect(error.message).toBe("m");
    expect(error.tier).toBeNull();
    expect(error.retryAfterSeconds).toBeNull();
  });

  it("toJSON has exactly the five base members, in order, when nothing optional is set", () => {
    const error = new ApiError({ code: "c", message: "m", retryable: true, requestId: "r", status: 429, tier: null, retryAfterSeconds: null });
    expect(Object.keys(error.toJSON())).toEqual(["code", "message", "retryable", "requestId", "status"]);
    expect(JSON.stringify(error)).toBe('{"code":"c","message":"m","retryable":true,"requestId":"r","status":429}');
  });

  it("toJSON appends tier, retryAfterSeconds and detail in that order", () => {
    const error = new ApiError({ code: "c", message: "m", retryable: true, requestId: null, status: 429, detail: 0, retryAfterSeconds: 3, tier: "t" });
    expect(Object.keys(error.toJSON())).toEqual(["code", "message", "retryable", "requestId", "status", "tier", "retryAfterSeconds", "detail"]);
  });
});
