import { describe, expect, it, vi } from "vitest";
import type { AuthSession, HttpRequestOptions } from "../../platform";
import { SESSION, fakePlatform } from "../../testing/fake-platform";
import { HttpError } from "../../platform/contract/http-error";
import { closeWorkingSession, findRegisterId, lookUpScan, openDay, queryCatalogue, readWorkingSession, requestCatalogue, requestWorkingSession } from "./server";
import { timeOfDay } from "./shift";

type Reply = unknown | Error;

/** A platform whose store server answers each endpoint from the table (an Error fails the call). */
function platformWith(replies: Record<string, Reply>, session: AuthSession | null = SESSION) {
  const { platform } = fakePlatform({ session });
  const calls: Array<[string, HttpRequestOptions | undefined]> = [];
  platform.http = {
    request: vi.fn(async (endpoint: string, options?: HttpRequestOptions) => {
      calls.push([endpoint, options]);
      const reply = replies[endpoint];
      if (reply instanceof Error) throw reply;
      if (!(endpoint in replies)) throw new Error(`404 ${endpoint}`);
      return reply;
    }) as typeof platform.http.request,
  };
  return { platform, calls };
}

const OPENED = "2026-12-12T06:05:00.000Z";
const started = { started: true, session: { id: "ws-7", opened_at: OPENED, opening_float: "250.00", cashier_user_id: "u" } };
const noRegister: AuthSession = { ...SESSION, register: undefined };
const WORKING_SESSION = "pos/registers/reg_south_1/working-session";

describe("the till's register", () => {
  it("is the session's own, without a call", async () => {
    const { platform, calls } = platformWith({});
    expect(await findRegisterId(platform, SESSION)).toBe("reg_south_1");
    expect(calls).toStrictEqual([]);
  });

  it("is the store's first when the session names none", async () => {
    const { platform } = platformWith({ "pos/registers": [{ id: "reg_a", name: "A" }, { id: "reg_b" }] });
    expect(await findRegisterId(platform, noRegister)).toBe("reg_a");
  });

  it.each<[string, Record<string, Reply>, AuthSession | null]>([
    ["no session and an empty register list", { "pos/registers": [] }, null],
    ["a register list that is not a list", { "pos/registers": { id: "reg_a" } }, noRegister],
    ["a first register without an id", { "pos/registers": [{ name: "A" }] }, noRegister],
  ])("is none on %s", async (_name, replies, session) => {
    const { platform } = platformWith(replies, session);
    expect(await findRegisterId(platform, session)).toBeUndefined();
  });
});

describe("the working session", () => {
  it("takes the server's values", async () => {
    const { platform, calls } = platformWith({ [WORKING_SESSION]: started });
    expect(await requestWorkingSession(platform, "reg_south_1", SESSION)).toStrictEqual({
      sessionId: "ws-7",
      cashierName: "ليلى الحربي",
      openedAt: new Date(OPENED),
      openingFloatSar: "250.00",
    });
    expect(calls).toStrictEqual([[WORKING_SESSION, { method: "POST", body: {} }]]);
  });

  it.each<[string, Reply]>([
    ["started false", { started: false, session: { id: "ws-1" } }],
    ["no session", { started: true }],
    ["a session without an id", { started: true, session: { opened_at: OPENED } }],
  ])("is none after %s, an answer all the same", async (_name, reply) => {
    const { platform } = platformWith({ [WORKING_SESSION]: reply });
    expect(await requestWorkingSession(platform, "reg_south_1", SESSION)).toBeNull();
  });

  it("fails when the call does", async () => {
    const { platform } = platformWith({ [WORKING_SESSION]: new Error("500") });
    await expect(requestWorkingSession(platform, "reg_south_1", SESSION)).rejects.toThrow("500");
  });
});

describe("openDay", () => {
  const openDayPath = "pos/registers/reg_south_1/open-day";

  it.each<[string, Reply, unknown]>([
    ["the server's new working session", { started: true, session: { id: "ws-9" } }, { sessionId: "ws-9" }],
    ["a reply naming no session: not taken", { started: true }, { failure: { kind: "refused", status: 200, code: null } }],
    [
      "a refusal with the server's envelope",
      new HttpError(409, '{"error":{"code":"day_already_open","message":"x","retryable":false}}'),
      { failure: { kind: "refused", status: 409, code: "day_already_open" } },
    ],
    ["a 500 from a proxy", new HttpError(500, "<html>oops</html>"), { failure: { kind: "refused", status: 500, code: null } }],
    ["no reply at all", new TypeError("Load failed"), { failure: { kind: "unreached" } }],
  ])("%s", async (_name, reply, outcome) => {
    const { platform, calls } = platformWith({ [openDayPath]: reply });
    expect(await openDay(platform, "reg_south_1", "300.00")).toStrictEqual(outcome);
    expect(calls).toStrictEqual([[openDayPath, { method: "POST", body: { opening_float: "300.00" } }]]);
  });
});

describe("reading a working session", () => {
  it("leaves out what the shift cannot take as it is", () => {
    const reply = { started: true, session: { id: "ws-2", opened_at: "not a time", opening_float: "1e3" } };
    expect(readWorkingSession(reply, { ...SESSION, user: { ...SESSION.user, name: "" } })).toStrictEqual({ sessionId: "ws-2" });
  });
});

describe("closeWorkingSession", () => {
  const close = "pos/sessions/ws-7/close";

  it.each<[string, Reply, unknown]>([
    ["a reply the server gave", { closed: true }, null],
    ["a reply that is no object", "ok", null],
    [
      "a 422 with the server's envelope: refused with its status and code",
      new HttpError(422, '{"error":{"code":"invalid_counted_cash","message":"counted_cash must be a decimal string","retryable":false}}'),
      { kind: "refused", status: 422, code: "invalid_counted_cash" },
    ],
    ["a 502 with a proxy's page: refused with its status alone", new HttpError(502, "<html>Bad gateway</html>"), { kind: "refused", status: 502, code: null }],
    ["no reply at all", new TypeError("Load failed"), { kind: "unreached" }],
  ])("%s", async (_name, reply, outcome) => {
    const { platform, calls } = platformWith({ [close]: reply });
    expect(await closeWorkingSession(platform, "ws-7", "2643")).toStrictEqual(outcome);
    expect(calls).toStrictEqual([[close, { method: "POST", body: { counted_cash: "2643" } }]]);
  });
});

describe("lookUpScan", () => {
  const live = [{ id: "var_1", name: "قهوة", sku: "COF-250", barcode: "6281000000017", price: "45.00", category: "مشروبات" }];
  const scan = "pos/sessions/ws-7/scan";

  it.each<[string, string | null, Record<string, Reply>, string, string | undefined]>([
    ["the server's product", "ws-7", { [scan]: { variant_id: "var_9", product_title: "زعفران", price: "29.95" } }, "6281000000055", "var_9"],
    ["an empty reply falls back to the catalogue", "ws-7", { [scan]: null }, "6281000000017", "var_1"],
    ["a failed call falls back to the built-in rows", "ws-7", { [scan]: new Error("404") }, "628100100104", "p4"],
    ["an unreadable price falls back too", "ws-7", { [scan]: { id: "x", price: "n/a" } }, "belt-lth-blk", "p6"],
    ["a negative price is never sold: the local lookup stands in", "ws-7", { [scan]: { id: "x", price: "-50.00" } }, "628100100104", "p4"],
    ["no working session looks up locally", null, {}, "cof-250", "var_1"],
    ["a code found nowhere", null, {}, "000", undefined],
  ])("%s", async (_name, sessionId, replies, code, id) => {
    const { platform, calls } = platformWith(replies);
    expect((await lookUpScan(platform, sessionId, code, live))?.id).toBe(id);
    expect(calls).toStrictEqual(sessionId ? [[scan, { method: "POST", body: { identifier_type: "barcode", value: code } }]] : []);
  });

  it.each<[string, string | null, Record<string, Reply>, string, string | undefined]>([
    ["the server's product", "ws-7", { [scan]: { variant_id: "var_9", price: "29.95" } }, "6281000000055", "var_9"],
    ["a failed call: the store's catalogue only", "ws-7", { [scan]: new Error("404") }, "628100100104", undefined],
    ["an empty reply: the store's catalogue only", "ws-7", { [scan]: null }, "6281000000017", "var_1"],
    ["a negative price: no built-in row stands in", "ws-7", { [scan]: { id: "x", price: "-50.00" } }, "belt-lth-blk", undefined],
    ["no working session: a built-in SKU finds nothing", null, {}, "belt-lth-blk", undefined],
    ["no working session: the store's catalogue", null, {}, "cof-250", "var_1"],
  ])("on a till signed in to a store server, %s", async (_name, sessionId, replies, code, id) => {
    const { platform } = platformWith(replies);
    expect((await lookUpScan({ ...platform, kind: "native" }, sessionId, code, live))?.id).toBe(id);
  });
});

describe("queryCatalogue", () => {
  function withLog(replies: Record<string, Reply>) {
    const { platform } = platformWith(replies);
    const write = vi.fn(async () => undefined);
    platform.log = { ...platform.log, write };
    return { platform, write };
  }

  it("leaves bad records out with one warning naming how many and why", async () => {
    const { platform, write } = withLog({
      "pos/stock": [
        { id: "a", price: "1.00" },
        { name: "بلا رقم", price: "2.00" },
        { id: "a", price: "500.00" },
        { id: "b", price: "-50.00" },
        { id: "c", price: "ثمن" },
        { id: "d", price: "4.00" },
      ],
    });
    expect((await queryCatalogue(platform, "")).map((product) => [product.id, product.price])).toStrictEqual([
      ["a", "1.00"],
      ["d", "4.00"],
    ]);
    expect(write).toHaveBeenCalledTimes(1);
    expect(write.mock.calls[0]).toStrictEqual([
      expect.objectContaining({
        level: "warn",
        message: "4 catalogue records left out",
        fields: { left_out: 4, unreadable: 1, without_id: 1, repeated_id: 1, negative_price: 1 },
      }),
    ]);
  });

  it.each<[string, unknown]>([
    ["a clean list", [{ id: "a", price: "1.00" }]],
    ["a reply that is no list", { items: [] }],
  ])("writes nothing for %s", async (_name, reply) => {
    const { platform, write } = withLog({ "pos/stock": reply });
    await queryCatalogue(platform, "");
    expect(write).not.toHaveBeenCalled();
  });

  it.each<[string, Reply, string[] | null]>([
    ["the server's list", [{ id: "a", price: "1.00" }, { id: "a" }], ["a"]],
    ["an empty list: nothing matches", [], []],
    ["a failed call", new Error("503"), null],
    ["a reply that is no list", { items: [{ id: "a" }] }, null],
    ["a list with nothing that could be kept", [{ price: "1.00" }, { id: "x", price: "x" }], null],
  ])("requestCatalogue gives no built-in rows: %s", async (_name, reply, expected) => {
    const { platform } = platformWith({ "pos/stock?term=BLK": reply });
    expect((await requestCatalogue(platform, "BLK"))?.map((product) => product.id) ?? null).toStrictEqual(expected);
  });

  it("falls back to the built-in rows when every record was left out", async () => {
    const { platform, write } = withLog({ "pos/stock?term=BLK": [{ price: "1.00" }, { id: "x", price: "-1.00" }] });
    expect((await queryCatalogue(platform, "BLK")).map((product) => product.id)).toStrictEqual(["p3", "p6"]);
    expect(write).toHaveBeenCalledTimes(1);
  });
});
