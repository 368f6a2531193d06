// @vitest-environment jsdom
import { act } from "react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { BRIDGE_NAME } from "./platform/bridge-name";

(globalThis as { IS_REACT_ACT_ENVIRONMENT?: boolean }).IS_REACT_ACT_ENVIRONMENT = true;

async function startEntry(): Promise<HTMLElement> {
  vi.resetModules();
  await act(async () => {
    await import("./main");
  });
  const root = document.getElementById("root");
  await vi.waitFor(() => expect(root?.querySelector("main")).not.toBeNull());
  return root as HTMLElement;
}

beforeEach(() => {
  document.body.innerHTML = '<div id="root"></div>';
  document.documentElement.lang = "ar";
  document.documentElement.dir = "rtl";
});

afterEach(() => {
  vi.unstubAllGlobals();
  vi.restoreAllMocks();
});

describe("entry", () => {
  it.each([
    ["en-US", "en", "ltr"],
    ["ar-SA", "ar", "rtl"],
    ["fr-FR", "ar", "rtl"],
  ])("with system language %s sets lang %s and dir %s, then renders", async (language, lang, dir) => {
    vi.spyOn(navigator, "language", "get").mockReturnValue(language);
    const root = await startEntry();
    expect(document.documentElement.lang).toBe(lang);
    expect(document.documentElement.dir).toBe(dir);
    expect(root.querySelector("main")?.getAttribute("data-platform")).toBe("noop");
  });

  it("uses the native platform when the shell's bridge is present", async () => {
    vi.stubGlobal(BRIDGE_NAME, { invoke: vi.fn(async () => null) });
    const root = await startEntry();
    expect(root.querySelector("main")?.getAttribute("data-platform")).toBe("native");
  });
});
