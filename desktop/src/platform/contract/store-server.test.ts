import { describe, expect, it } from "vitest";
import { HttpError } from "./http-error";
import { firstRegisterId, openDaySessionId, readSaleResult, readStoreServerFailure, readWorkingSessionReply, saleNumber } from "./store-server";

describe("registers", () => {
  it.each<[string, unknown, string | undefined]>([
    ["the first of two", [{ id: "reg_a", name: "A" }, { id: "reg_b" }], "reg_a"],
    ["a first without a name, then anything", [{ id: "reg_a" }, 7, null], "reg_a"],
    ["an empty list", [], undefined],
    ["a record, not a list", { id: "reg_a" }, undefined],
    ["a first without an id", [{ name: "A" }, { id: "reg_b" }], undefined],
    ["a first with an empty id", [{ id: "" }], undefined],
    ["a first with a number id", [{ id: 7 }], undefined],
    ["a first that is null", [null, { id: "reg_b" }], undefined],
    ["null", null, undefined],
  ])("%s", (_name, reply, id) => {
    expect(firstRegisterId(reply)).toBe(id);
  });
});

describe("working session", () => {
  it.each<[string, unknown, unknown]>([
    [
      "all members",
      { started: true, session: { id: "ws-1", opened_at: "2026-01-01T06:00:00Z", opening_float: "250.00", extra: 1 } },
      { id: "ws-1", opened_at: "2026-01-01T06:00:00Z", opening_float: "250.00" },
    ],
    ["only the id", { started: true, session: { id: "ws-1" } }, { id: "ws-1" }],
    ["unusable members read as absent", { started: true, session: { id: "ws-1", opened_at: 5, opening_float: 250 } }, { id: "ws-1" }],
    ["a float that is no decimal string", { started: true, session: { id: "ws-1", opening_float: "12,50" } }, { id: "ws-1" }],
    ["started false", { started: false, session: { id: "ws-1" } }, undefined],
    ["started as a text", { started: "true", session: { id: "ws-1" } }, undefined],
    ["no session", { started: true }, undefined],
    ["a session that is a list", { started: true, session: [{ id: "ws-1" }] }, undefined],
    ["an empty id", { started: true, session: { id: "" } }, undefined],
    ["null", null, undefined],
  ])("%s", (_name, reply, expected) => {
    const read = readWorkingSessionReply(reply);
    if (expected === undefined) expect(read).toBeUndefined();
    else expect(Object.fromEntries(Object.entries(read ?? {}).filter(([, v]) => v !== undefined))).toStrictEqual(expected);
  });
});

describe("open day", () => {
  it.each<[string, unknown, string | undefined]>([
    ["a new session", { started: true, session: { id: "ws-2" } }, "ws-2"],
    ["a session without started", { session: { id: "ws-2" } }, "ws-2"],
    ["no session", { started: true }, undefined],
    ["an id that is a number", { session: { id: 2 } }, undefined],
    ["a text", "ok", undefined],
  ])("%s", (_name, reply, id) => {
    expect(openDaySessionId(reply)).toBe(id);
  });
});

describe("sale result", () => {
  it.each<[string, unknown, boolean]>([
    ["a receipt number", { receipt_number: "R-1" }, true],
    ["an order id only", { order_id: "o-1" }, true],
    ["all three", { order_id: "o-1", receipt_number: "R-1", grand_total: "1.00" }, true],
    ["a grand total that is a number", { receipt_number: "R-1", grand_total: 1 }, true],
    ["an empty object", {}, false],
    ["null", null, false],
    ["a queued status", { status: "queued" }, false],
    ["empty texts", { order_id: "", receipt_number: "" }, false],
    ["a receipt number that is a number", { receipt_number: 1 }, true],
    ["a list", [{ receipt_number: "R-1" }], false],
    ["a text", "R-1", false],
    ["an order id that is a whole number", { order_id: 991, receipt_number: "R-5" }, true],
    ["an order id only, a whole number", { order_id: 991 }, true],
    ["an order id of 0", { order_id: 0 }, true],
    ["a fractional order id only", { order_id: 9.5 }, true],
    ["a negative order id only", { order_id: -3 }, true],
    ["an order id past 2^53, as the port keeps its text", { order_id: "12345678901234567890" }, true],
    ["an order id that is an object only", { order_id: { id: 1 } }, false],
    ["a receipt number beside an order id of another type", { order_id: [1], receipt_number: "R-6" }, true],
    ["an order id beside a receipt number of another type", { order_id: "o-2", receipt_number: 7 }, true],
  ])("%s: %s", (_name, reply, isResult) => {
    expect(readSaleResult(reply) !== undefined).toBe(isResult);
  });

  it.each<[string, unknown, string]>([
    ["a receipt number and an order id", { order_id: 991, receipt_number: "R-5" }, "R-5"],
    ["an order id that is a number", { order_id: 991 }, "991"],
    ["an order id beside an empty receipt number", { order_id: "ord-3", receipt_number: "" }, "ord-3"],
    ["a receipt number beside an order id of another type", { order_id: { id: 1 }, receipt_number: "R-6" }, "R-6"],
  ])("the number shown for %s", (_name, reply, shown) => {
    const result = readSaleResult(reply);
    expect(result && saleNumber(result)).toBe(shown);
  });
});

describe("failures of the HTTP port", () => {
  const httpError = (status: number, body: string) => new HttpError(status, body);

  it.each<[string, unknown, unknown]>([
    ["no reply", new TypeError("Load failed"), null],
    ["an unreadable 2xx", new SyntaxError("JSON Parse error"), null],
    ["not an error", "HTTP Error 500: {}", null],
    ["a plain error with the same text", new Error("HTTP Error 500: {}"), null],
    ["an empty body", httpError(502, ""), { status: 502, code: null }],
    ["a proxy's page", httpError(404, "<html>\n<body>Not Found</body>\n</html>"), { status: 404, code: null }],
    ["JSON that is no envelope", httpError(409, '{"detail":"x"}'), { status: 409, code: null }],
    [
      "the server's envelope",
      httpError(422, '{"error":{"code":"invalid_items","message":"bad","request_id":"req-1"}}'),
      { status: 422, code: "invalid_items", retryable: false, requestId: "req-1", retryAfterSeconds: null },
    ],
    [
      "a retryable envelope with retry_after",
      httpError(503, '{"error":{"code":"busy","message":"","retryable":true},"retry_after":12}'),
      { status: 503, code: "busy", retryable: true, requestId: null, retryAfterSeconds: 12 },
    ],
    ["an envelope with a fractional retry_after", httpError(503, '{"error":{"code":"busy","message":""},"retry_after":1.5}'), { status: 503, code: null }],
  ])("%s", (_name, failure, expected) => {
    const read = readStoreServerFailure(failure);
    if (expected === null) {
      expect(read).toBeNull();
      return;
    }
    const { status, code, ...rest } = expected as { status: number; code: string | null };
    expect(read?.status).toBe(status);
    if (code === null) expect(read?.error).toBeNull();
    else expect(read?.error).toMatchObject({ name: "ApiError", code, status, ...rest });
  });
});
