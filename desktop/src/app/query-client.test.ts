import { describe, expect, it } from "vitest";
import { ApiError, type ApiErrorInit } from "../platform/contract/envelope";
import { toFatalInfo } from "./fatal";
import { createQueryClient, shouldRetry } from "./query-client";

const apiError = (init: Partial<ApiErrorInit> = {}) =>
  new ApiError({ code: "busy", message: "busy", retryable: true, requestId: "req-7", status: 503, ...init });

describe("shouldRetry", () => {
  it.each([
    ["a plain error", new Error("HTTP Error 503: busy"), 0, false],
    ["a string", "busy", 0, false],
    ["not retryable", apiError({ retryable: false }), 0, false],
    ["unauthorized", apiError({ code: "unauthorized" }), 0, false],
    ["forbidden", apiError({ code: "forbidden" }), 0, false],
    ["insufficient_scope", apiError({ code: "insufficient_scope" }), 0, false],
    ["retry after 30s, attempt 1", apiError({ retryAfterSeconds: 30 }), 1, true],
    ["retry after 31s", apiError({ retryAfterSeconds: 31 }), 0, false],
    ["retry after 0s", apiError({ retryAfterSeconds: 0 }), 0, true],
    ["attempt 0", apiError(), 0, true],
    ["attempt 1", apiError(), 1, true],
    ["attempt 2", apiError(), 2, false],
    ["a retryable 400: the flag decides, not the status", apiError({ status: 400 }), 0, true],
  ])("%s -> %s", (_name, error, attempt, expected) => {
    expect(shouldRetry(error, attempt)).toBe(expected);
  });
});

describe("createQueryClient", () => {
  async function runsOf(client: ReturnType<typeof createQueryClient>, error: unknown): Promise<number> {
    let runs = 0;
    await client
      .fetchQuery({
        queryKey: ["runs", Math.random()],
        queryFn: async () => {
          runs += 1;
          throw error;
        },
        retryDelay: 0,
      })
      .catch(() => undefined);
    return runs;
  }

  it("runs a retryable query at most three times and others once", async () => {
    const client = createQueryClient();
    expect(await runsOf(client, apiError())).toBe(3);
    expect(await runsOf(client, apiError({ retryable: false }))).toBe(1);
    expect(await runsOf(client, new Error("HTTP Error 503: busy"))).toBe(1);
    expect(await runsOf(client, apiError({ retryAfterSeconds: 120 }))).toBe(1);
  });

  it("never resends a mutation", async () => {
    const client = createQueryClient();
    let runs = 0;
    const mutation = client.getMutationCache().build(client, {
      mutationFn: async () => {
        runs += 1;
        throw apiError();
      },
      retryDelay: 0,
    });
    await expect(mutation.execute(undefined)).rejects.toBeInstanceOf(ApiError);
    expect(runs).toBe(1);
  });

  it("keeps data fresh for 30 s and does not refetch on focus", () => {
    const defaults = createQueryClient().getDefaultOptions().queries;
    expect(defaults?.staleTime).toBe(30_000);
    expect(defaults?.refetchOnWindowFocus).toBe(false);
  });
});

describe("toFatalInfo", () => {
  it.each([
    ["an ApiError", apiError({ code: "stock_conflict", requestId: "req-3" }), { code: "stock_conflict", requestId: "req-3" }],
    ["an ApiError without request id", apiError({ requestId: null }), { code: "busy", requestId: null }],
    ["a plain error", new Error("token=abc leaked"), { code: "unknown", requestId: null }],
    ["a thrown string", "HTTP Error 401: nope", { code: "unknown", requestId: null }],
    ["a look-alike object", { code: "x", requestId: "y" }, { code: "unknown", requestId: null }],
  ])("%s", (_name, error, expected) => {
    expect(toFatalInfo(error)).toEqual(expected);
  });
});
