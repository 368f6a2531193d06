import { describe, expect, it } from "vitest";
import { MoneyError, moneyEquals, moneySchema, parseMoney, requestIdSchema, uuidSchema } from "./primitives";

describe("parseMoney", () => {
  it.each([
    ["-0012.340", { negative: true, integer: "12", fraction: "340" }],
    ["000", { negative: false, integer: "0", fraction: "" }],
    ["0", { negative: false, integer: "0", fraction: "" }],
    ["-0.00", { negative: true, integer: "0", fraction: "00" }],
    ["185.00", { negative: false, integer: "185", fraction: "00" }],
    ["0007", { negative: false, integer: "7", fraction: "" }],
    ["100", { negative: false, integer: "100", fraction: "" }],
    ["9007199254740993.0100", { negative: false, integer: "9007199254740993", fraction: "0100" }],
  ])("%s", (raw, parts) => {
    expect(parseMoney(raw)).toEqual(parts);
  });

  it.each([
    "1,000",
    "1e3",
    "+5",
    " 5",
    "5 ",
    "5.",
    ".5",
    "",
    "-",
    "--1",
    "١٢",
    "1.2.3",
    "0x10",
    "Infinity",
  ])("rejects %j with MoneyError", (raw) => {
    let caught: unknown;
    try {
      parseMoney(raw);
    } catch (error) {
      caught = error;
    }
    expect(caught).toBeInstanceOf(MoneyError);
    expect(caught).toBeInstanceOf(Error);
    expect((caught as MoneyError).raw).toBe(raw);
    expect((caught as MoneyError).name).toBe("MoneyError");
  });

  it("quotes the rejected text as a JSON string in the message", () => {
    expect(() => parseMoney("1,000")).toThrow('invalid money value: "1,000"');
    expect(() => parseMoney('a"b')).toThrow('invalid money value: "a\\"b"');
  });
});

describe("moneyEquals", () => {
  it.each([
    ["1.50", "01.5", true],
    ["-0", "0.00", true],
    ["-0.000", "0", true],
    ["2", "2.000", true],
    ["-1.10", "-01.1", true],
    ["-1", "1", false],
    ["1", "1.0001", false],
    ["10", "1", false],
    ["100", "1.00", false],
    ["9007199254740993", "9007199254740992", false],
  ])("%s vs %s -> %s", (a, b, equal) => {
    expect(moneyEquals(a, b)).toBe(equal);
    expect(moneyEquals(b, a)).toBe(equal);
  });

  it("throws for the first text that is not an amount", () => {
    expect(() => moneyEquals("1", "x")).toThrow('invalid money value: "x"');
    expect(() => moneyEquals("y", "x")).toThrow('invalid money value: "y"');
  });
});

describe("contract schemas", () => {
  it("moneySchema takes decimal strings and refuses numbers with its own text", () => {
    expect(moneySchema.parse("185.00")).toBe("185.00");
    for (const bad of [185, "1,5", "1e3"]) {
      const result = moneySchema.safeParse(bad);
      expect(result.success).toBe(false);
      expect(result.error?.issues[0]?.message).toBe("money must be a decimal string, never a number");
    }
  });

  it("uuidSchema and requestIdSchema", () => {
    expect(uuidSchema.safeParse("0b6f4f6a-2c1e-4f7d-9a8b-3c2d1e0f9a8b").success).toBe(true);
    expect(uuidSchema.safeParse("not-a-uuid").success).toBe(false);
    expect(requestIdSchema.safeParse("").success).toBe(false);
    expect(requestIdSchema.safeParse("r".repeat(64)).success).toBe(true);
    expect(requestIdSchema.safeParse("r".repeat(65)).success).toBe(false);
  });
});
