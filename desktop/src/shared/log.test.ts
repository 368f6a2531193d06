import { describe, expect, it, vi } from "vitest";
import { appLogLevel, createLogger, redact, type LogRecord } from "./log";

function capture(level: "debug" | "info" | "warn" | "error" = "info", requestId?: string | null) {
  const records: LogRecord[] = [];
  const logger = createLogger((record) => records.push(record), { level, sink: "ui", requestId });
  return { logger, records };
}

describe("createLogger", () => {
  it("filters by threshold", () => {
    const { logger, records } = capture("info");
    logger.debug("d");
    logger.info("i");
    logger.warn("w");
    logger.error("e");
    expect(records.map((r) => r.level)).toEqual(["info", "warn", "error"]);

    const errorsOnly = capture("error");
    errorsOnly.logger.warn("w");
    errorsOnly.logger.error("e");
    expect(errorsOnly.records.map((r) => r.level)).toEqual(["error"]);
  });

  it("builds the record with its six members in order", () => {
    vi.useFakeTimers();
    vi.setSystemTime(new Date("2026-01-31T09:05:00.123Z"));
    try {
      const { logger, records } = capture("info");
      logger.error("render failed", { code: "unknown", request_id: null });
      logger.info("no fields");
      expect(records[0]).toEqual({
        level: "error",
        message: "render failed",
        fields: { code: "unknown", request_id: null },
        requestId: null,
        sink: "ui",
        ts: "2026-01-31T09:05:00.123Z",
      });
      expect(Object.keys(records[0] as object)).toEqual(["level", "message", "fields", "requestId", "sink", "ts"]);
      expect(records[1]?.fields).toEqual({});
    } finally {
      vi.useRealTimers();
    }
  });

  it("stamps the logger's request id", () => {
    const { logger, records } = capture("info", "req-42");
    logger.info("x");
    expect(records[0]?.requestId).toBe("req-42");
  });

  it.each([
    ["retry with Bearer abc.def-123", "[redacted]"],
    ["header Authorization: Basic Zm9v", "[redacted]"],
    ["X-API-KEY : k", "[redacted]"],
    ["jwt eyJhbGciOi.eyJzdWIiOi.sig", "[redacted]"],
    ["Bearer", "Bearer"],
    ["render failed", "render failed"],
  ])("message %j is sent as %j", (text, sent) => {
    const { logger, records } = capture("info");
    logger.warn(text);
    expect(records[0]?.message).toBe(sent);
  });

  it("never throws: a failing sink or unredactable fields lose the record", () => {
    const failing = createLogger(
      () => {
        throw new Error("sink down");
      },
      { level: "debug", sink: "ui" },
    );
    expect(() => failing.error("x", { a: 1 })).not.toThrow();

    const { logger, records } = capture("info");
    const hostile = {
      get boom() {
        throw new Error("getter");
      },
    };
    expect(() => logger.info("x", hostile)).not.toThrow();
    expect(records).toHaveLength(0);
  });
});

describe("the application logger's threshold", () => {
  it.each([
    [true, ["debug", "info", "warn", "error"]],
    [false, ["info", "warn", "error"]],
  ])("a build with DEV %s passes %j", (dev, passed) => {
    const records: LogRecord[] = [];
    const logger = createLogger((record) => records.push(record), { level: appLogLevel({ DEV: dev }), sink: "ui" });
    for (const level of ["debug", "info", "warn", "error"] as const) logger[level]("m");
    expect(records.map((record) => record.level)).toStrictEqual(passed);
  });
});

describe("redact: key names", () => {
  it.each([
    ["password", true],
    ["Set-Cookie", true],
    ["cookie", true],
    ["Authorization", true],
    ["Proxy-Authorization", true],
    ["refresh_token", true],
    ["access_token", true],
    ["X-Api-Key", true],
    ["client_secret", true],
    ["user_jwt", true],
    ["customerEmail", true],
    ["shipping_address", true],
    ["nameArabic", true],
    ["card-exp", true],
    ["routing_number", true],
    ["national_id_2", true],
    ["E-MAIL", true],
    ["ÉMAIL", false],
    ["refresh", false],
    ["credentials", false],
    ["tokens", false],
    ["X-Authorization", false],
    ["session_cookie", false],
    ["mobile_number_2", false],
    ["code", false],
    ["request_id", false],
  ])("%s secret: %s", (key, secret) => {
    const out = redact({ [key]: "plain value" }) as Record<string, unknown>;
    expect(out[key]).toBe(secret ? "[redacted]" : "plain value");
  });

  it("judges null and undefined values by their name too", () => {
    expect(redact({ token: null, note: null, other: undefined, password: undefined })).toEqual({
      token: "[redacted]",
      note: null,
      other: "undefined",
      password: "[redacted]",
    });
  });

  it("non-secret names still pass their values through the string rule", () => {
    expect(redact({ credentials: "Bearer abc" })).toEqual({ credentials: "[redacted]" });
  });
});

describe("redact: unusual keys", () => {
  it("keeps a member named __proto__ as a plain member", () => {
    const copy = redact(JSON.parse('{"__proto__":{"a":1},"b":2}')) as Record<string, unknown>;
    expect(Object.keys(copy)).toStrictEqual(["__proto__", "b"]);
    expect(Object.getPrototypeOf(copy)).toBe(Object.prototype);
    expect(JSON.stringify(copy)).toBe('{"__proto__":{"a":1},"b":2}');
  });
});

describe("redact: values", () => {
  it.each([
    ["contains Bearer and a token", "sent Bearer abc123 upstream", "[redacted]"],
    ["bearer alone", "bearer", "bearer"],
    ["bearer then blank only", "bearer  ", "bearer  "],
    ["authorization colon", "AUTHORIZATION : x", "[redacted]"],
    ["x-api-key colon", "x-api-key:abc", "[redacted]"],
    ["jwt head in any case", "EYJabc.def.", "[redacted]"],
    ["jwt head too short", "eyJab.def.", "eyJab.def."],
    ["ordinary", "سلة مبيعات", "سلة مبيعات"],
  ])("%s", (_name, value, expected) => {
    expect(redact({ note: value })).toEqual({ note: expected });
  });

  it("cuts long strings after 400 code units", () => {
    const cut = (n: number) => (redact({ note: "a".repeat(n) }) as { note: string }).note;
    expect(cut(400)).toBe("a".repeat(400));
    expect(cut(401)).toBe(`${"a".repeat(400)}…[truncated 1 chars]`);
    expect(cut(1000)).toBe(`${"a".repeat(400)}…[truncated 600 chars]`);
    expect(redact("abcdef", { maxStringChars: 2 })).toBe("ab…[truncated 4 chars]");
  });

  it("redacts a long string carrying a credential rather than cutting it", () => {
    expect(redact({ note: `${"a".repeat(990)}x-api-key: k` })).toEqual({ note: "[redacted]" });
  });

  it.each([
    ["big integer", 12345678901234567890n, "12345678901234567890n"],
    ["undefined", undefined, "undefined"],
    ["NaN", Number.NaN, Number.NaN],
    ["infinity", Number.POSITIVE_INFINITY, Number.POSITIVE_INFINITY],
    ["boolean", false, false],
    ["named function", function f() {}, "[function f]"],
    ["symbol", Symbol("s"), "Symbol(s)"],
  ])("%s", (_name, value, expected) => {
    expect(redact({ v: value })).toEqual({ v: expected });
  });

  it("names anonymous functions", () => {
    const out = redact([(() => () => 1)()]) as unknown[];
    expect(out[0]).toBe("[function anonymous]");
  });
});

describe("redact: structure", () => {
  it("expands an object once and cuts its self-reference", () => {
    const self: Record<string, unknown> = { id: 1 };
    self.me = self;
    expect(redact({ self })).toEqual({ self: { id: 1, me: "[max depth]" } });
  });

  it("cuts a second reference to the same object", () => {
    const shared = { id: 1 };
    expect(redact({ a: shared, b: shared })).toEqual({ a: { id: 1 }, b: "[max depth]" });
  });

  it("expands five levels below the fields and cuts the sixth", () => {
    const fields = { l1: { l2: { l3: { l4: { l5: { n: 5, l6: { n: 6 } } } } } } };
    expect(redact(fields)).toEqual({ l1: { l2: { l3: { l4: { l5: { n: 5, l6: "[max depth]" } } } } } });
  });

  it("counts arrays as levels too", () => {
    expect(redact({ a: [[[[[[1]]]]]] })).toEqual({ a: [[[[["[max depth]"]]]]] });
    expect(redact({ a: [1] }, { maxDepth: 1 })).toEqual({ a: "[max depth]" });
  });

  it("judges keyed pairs in arrays by their key", () => {
    const inherited = Object.create({ key: "api_key", value: "k" }) as object;
    expect(
      redact({
        headers: [
          { key: "password", value: "hunter2" },
          { key: "note", value: "kept" },
          { key: 7, value: "numeric key" },
          inherited,
          "Bearer abc",
          { value: "no key" },
        ],
      }),
    ).toEqual({
      headers: [
        "[redacted]",
        { key: "note", value: "kept" },
        { key: 7, value: "numeric key" },
        "[redacted]",
        "[redacted]",
        { value: "no key" },
      ],
    });
  });

  it("keeps only own enumerable string keys and does not touch the input", () => {
    const proto = { inherited: 1 };
    const value = Object.create(proto) as Record<string | symbol, unknown>;
    value.own = { password: "p" };
    value[Symbol("s")] = 2;
    Object.defineProperty(value, "hidden", { value: 3, enumerable: false });
    expect(redact(value)).toEqual({ own: { password: "[redacted]" } });
    expect((value.own as { password: string }).password).toBe("p");
  });
});
