import { describe, expect, it } from "vitest";
import { isDisplayState, isStateRequest } from "./channel";

describe("the display's receive rule", () => {
  it.each<[string, unknown, boolean]>([
    ["a full state", { items: [], subtotalSar: "0.00", vatSar: "0.00", totalSar: "0.00", storeName: "x" }, true],
    ["an object with only an items list", { items: [{ id: "a" }] }, true],
    ["another display's request", { type: "REQUEST_CURRENT_STATE" }, false],
    ["items that are not a list", { items: { 0: "a" } }, false],
    ["items of null", { items: null }, false],
    ["text", "items", false],
    ["a number", 42, false],
    ["null", null, false],
    ["a list", [{ items: [] }], false],
    ["a list carrying an items member", Object.assign([], { items: [] }), false],
  ])("%s: taken %s", (_name, data, taken) => {
    expect(isDisplayState(data)).toBe(taken);
  });
});

describe("the cashier's reading of requests", () => {
  it.each<[unknown, boolean]>([
    [{ type: "REQUEST_CURRENT_STATE" }, true],
    [{ type: "REQUEST_CURRENT_STATE", extra: 1 }, true],
    [{ type: "request_current_state" }, false],
    ["REQUEST_CURRENT_STATE", false],
    [null, false],
    [{ items: [] }, false],
  ])("%j asks: %s", (data, asks) => {
    expect(isStateRequest(data)).toBe(asks);
  });
});
