// @vitest-environment jsdom
import { afterEach, beforeAll, beforeEach, describe, expect, it, vi } from "vitest";
import { BRIDGE_NAME } from "./platform/bridge-name";

// The entry renders on its own schedule, as in a page; the tests poll for the result.
(globalThis as { IS_REACT_ACT_ENVIRONMENT?: boolean }).IS_REACT_ACT_ENVIRONMENT = false;

async function startEntry(): Promise<HTMLElement> {
  vi.resetModules();
  await import("./main");
  const root = document.getElementById("root") as HTMLElement;
  await vi.waitFor(() => expect(root.childElementCount).toBeGreaterThan(0), { timeout: 10000 });
  return root;
}

function shellBridge(files: { settings: string | null; session: string | null }) {
  const invoke = vi.fn(async (name: string) => {
    if (name === "read_settings") return files.settings;
    if (name === "read_auth_session") return files.session;
    return null;
  });
  vi.stubGlobal(BRIDGE_NAME, { invoke });
  return invoke;
}

// Each test runs the entry's modules afresh, but the first import of them also compiles the
// whole application: on a loaded machine that alone can outlast a test's limit, so it is done
// once here, with a limit of its own, as other test files do when they load.
beforeAll(() => Promise.all([import("./app/App"), import("./platform"), import("./platform/native/index")]), 120000);

beforeEach(() => {
  document.body.innerHTML = '<div id="root"></div>';
  document.documentElement.lang = "ar";
  document.documentElement.dir = "rtl";
  window.location.hash = "";
});

afterEach(() => {
  vi.useRealTimers();
  vi.unstubAllGlobals();
  vi.restoreAllMocks();
  window.location.hash = "";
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
    // In a browser the fallback platform has no address: the blocked boot screen.
    await vi.waitFor(() => expect(root.querySelector("main")?.className).toBe("boot boot--blocked"), { timeout: 10000 });
  });

  it("inside the shell reads the address and the session through the bridge, and nothing else", async () => {
    const invoke = shellBridge({ settings: "https://pos.example.com", session: null });
    const root = await startEntry();
    await vi.waitFor(() => expect(root.querySelector("#email")).not.toBeNull(), { timeout: 10000 });
    expect(invoke.mock.calls).toStrictEqual([
      ["read_settings", {}],
      ["read_auth_session", {}],
    ]);
  });

  it("the customer-display page renders without sending any command", async () => {
    vi.useFakeTimers();
    window.location.hash = "#customer-display";
    const invoke = shellBridge({ settings: "https://pos.example.com", session: null });
    const root = await startEntry();
    expect(root.querySelector('[data-view="customer-display"]')).not.toBeNull();
    // Every timer, frame and effect the page has scheduled by now runs, its clock's first tick too;
    // the clock still ticks on the fake timers, so the page's timers were among them.
    await vi.runOnlyPendingTimersAsync();
    expect(vi.getTimerCount()).toBeGreaterThan(0);
    expect(invoke).not.toHaveBeenCalled();
  });
});
