import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { SESSION, fakePlatform } from "../../testing/fake-platform";
import { HttpError } from "../../platform/contract/http-error";
import type { PosProduct } from "./catalog";
import { ScanRoute, SCAN_ANSWER_WAIT_MS } from "./scan-route";
import { lookUpScan } from "./server";

const kept: PosProduct[] = [{ id: "var_1", name: "قهوة", sku: "COF-250", barcode: "6281000000017", price: "45.00", category: "مشروبات" }];
const served = { variant_id: "var_srv", product_title: "قهوة من السيرفر", barcode: "6281000000017", price: "46.00" };

/** A store server whose scan answers wait until the test settles them, one by one. */
function hangingServer() {
  const { platform } = fakePlatform({ session: SESSION });
  const pending: Array<{ resolve: (value: unknown) => void; reject: (error: unknown) => void }> = [];
  platform.kind = "native";
  platform.http = {
    request: vi.fn(() => new Promise((resolve, reject) => pending.push({ resolve, reject }))) as typeof platform.http.request,
  };
  return { platform, pending };
}

describe("a scan and a store server that hangs", () => {
  beforeEach(() => vi.useFakeTimers());
  afterEach(() => vi.useRealTimers());

  async function scan(platform: ReturnType<typeof hangingServer>["platform"], route: ScanRoute, code = "6281000000017") {
    let result: PosProduct | undefined | "pending" = "pending";
    void lookUpScan(platform, "ws-7", code, [], kept, route).then((product) => {
      result = product;
    });
    await vi.advanceTimersByTimeAsync(0);
    return () => result;
  }

  it("waits for the server at most the scan's wait, then takes the kept catalogue", async () => {
    const { platform, pending } = hangingServer();
    const route = new ScanRoute();
    const result = await scan(platform, route);
    await vi.advanceTimersByTimeAsync(SCAN_ANSWER_WAIT_MS - 1);
    expect(result()).toBe("pending");
    await vi.advanceTimersByTimeAsync(1);
    expect(result()).toBe(kept[0]);
    expect(route.isLate()).toBe(true);
    expect(pending).toHaveLength(1);
  });

  it("an answer within the wait is the server's product", async () => {
    const { platform, pending } = hangingServer();
    const route = new ScanRoute();
    const result = await scan(platform, route);
    await vi.advanceTimersByTimeAsync(SCAN_ANSWER_WAIT_MS - 100);
    pending[0]!.resolve(served);
    await vi.advanceTimersByTimeAsync(0);
    expect((result() as PosProduct).id).toBe("var_srv");
    expect(route.isLate()).toBe(false);
  });

  it("once late, the next scans take the kept catalogue at once, asking the server once in the background", async () => {
    const { platform, pending } = hangingServer();
    const route = new ScanRoute();
    await scan(platform, route);
    await vi.advanceTimersByTimeAsync(SCAN_ANSWER_WAIT_MS);
    const second = await scan(platform, route);
    expect(second()).toBe(kept[0]);
    // The first question is still out: no second one piles up behind it.
    expect(pending).toHaveLength(1);
    pending[0]!.reject(new TypeError("Load failed"));
    await vi.advanceTimersByTimeAsync(0);
    expect(route.isLate()).toBe(true);
    const third = await scan(platform, route);
    expect(third()).toBe(kept[0]);
    expect(pending).toHaveLength(2);
  });

  it.each<[string, unknown]>([
    ["a product", served],
    ["an error status", new HttpError(404, '{"error":{"code":"not_found"}}')],
  ])("a late answer (%s) tells that the server answers again: the next scan asks it first", async (_name, answer) => {
    const { platform, pending } = hangingServer();
    const route = new ScanRoute();
    await scan(platform, route);
    await vi.advanceTimersByTimeAsync(SCAN_ANSWER_WAIT_MS);
    if (answer instanceof Error) pending[0]!.reject(answer);
    else pending[0]!.resolve(answer);
    await vi.advanceTimersByTimeAsync(0);
    expect(route.isLate()).toBe(false);
    const next = await scan(platform, route);
    expect(next()).toBe("pending");
    pending[1]!.resolve(served);
    await vi.advanceTimersByTimeAsync(0);
    expect((next() as PosProduct).id).toBe("var_srv");
  });

  it("a code the kept catalogue lacks is still asked of a late server, for the scan's wait", async () => {
    const { platform, pending } = hangingServer();
    const route = new ScanRoute();
    await scan(platform, route);
    await vi.advanceTimersByTimeAsync(SCAN_ANSWER_WAIT_MS);
    const unknown = await scan(platform, route, "6290000000000");
    expect(pending).toHaveLength(2);
    await vi.advanceTimersByTimeAsync(SCAN_ANSWER_WAIT_MS);
    expect(unknown()).toBeUndefined();
  });
});
