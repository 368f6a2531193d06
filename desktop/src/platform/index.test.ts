import { afterEach, describe, expect, it, vi } from "vitest";
import { BRIDGE_NAME } from "./bridge-name";
import { hasNativeBridge, resolvePlatform } from "./index";

afterEach(() => {
  vi.unstubAllGlobals();
});

describe("resolvePlatform", () => {
  it.each([
    ["no bridge object", undefined, "noop"],
    ["null", null, "noop"],
    ["an object without invoke", {}, "noop"],
    ["invoke that is not callable", { invoke: "app_info" }, "noop"],
    ["invoke that is an object", { invoke: {} }, "noop"],
    ["a callable invoke", { invoke: async () => null }, "native"],
  ])("%s gives the %s platform", async (_name, bridge, kind) => {
    if (bridge !== undefined) vi.stubGlobal(BRIDGE_NAME, bridge);
    expect(hasNativeBridge()).toBe(kind === "native");
    expect((await resolvePlatform()).kind).toBe(kind);
  });

  it("hands its options to the browser fallback platform only", async () => {
    const options = { apiBaseUrl: "https://pos.example.com", initialSession: null };
    expect(await (await resolvePlatform(options)).runtime.apiBaseUrl()).toBe("https://pos.example.com");

    const invoke = vi.fn(async () => null);
    vi.stubGlobal(BRIDGE_NAME, { invoke });
    const native = await resolvePlatform(options);
    expect(await native.runtime.apiBaseUrl()).toBeNull();
    expect(invoke).toHaveBeenCalledWith("read_settings", {});
  });
});
