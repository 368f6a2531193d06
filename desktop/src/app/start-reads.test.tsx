// @vitest-environment jsdom
// The start's reads: side by side, before the first render, and a first render that is already
// the screen they lead to.
import { cleanup } from "@testing-library/react";
import { afterEach, describe, expect, it } from "vitest";
import type { AuthSession } from "../platform";
import { deferred, fakePlatform, SESSION } from "../testing/fake-platform";
import { renderWithOutbox } from "../testing/outbox";
import { App } from "./App";
import { readAtStart } from "./start-reads";

afterEach(cleanup);

describe("readAtStart", () => {
  it.each([
    ["https://pos.example.com", SESSION, { status: "ok", apiBaseUrl: "https://pos.example.com" }, true],
    ["https://pos.example.com", null, { status: "ok", apiBaseUrl: "https://pos.example.com" }, false],
    [null, SESSION, { status: "missing" }, false],
    ["http://pos.example.com", SESSION, { status: "insecure" }, false],
    ["not an address", SESSION, { status: "invalid" }, false],
  ] as const)("address %s, stored session %s: %o, session kept %s", async (address, session, state, kept) => {
    const { platform } = fakePlatform({ address, session });
    const start = await readAtStart(platform);
    expect(start.state).toStrictEqual(state);
    expect(start.session).toBe(kept ? session : null);
    expect(start.posSession !== null).toBe(kept);
    start.posSession?.drop();
  });

  it("failed reads give an invalid address and no session", async () => {
    const { platform, runtime, auth } = fakePlatform({ address: "https://pos.example.com", session: SESSION });
    runtime.apiBaseUrl.mockRejectedValueOnce(new Error("no settings"));
    auth.getSession.mockRejectedValueOnce(new Error("no session"));
    expect(await readAtStart(platform)).toStrictEqual({ state: { status: "invalid" }, session: null, posSession: null });
  });

  it("asks for the address and the session at once, not one after the other", async () => {
    const { platform, runtime, auth } = fakePlatform();
    const address = deferred<string | null>();
    const session = deferred<AuthSession | null>();
    runtime.apiBaseUrl.mockReturnValueOnce(address.promise);
    auth.getSession.mockReturnValueOnce(session.promise);
    const reads = readAtStart(platform);
    expect(runtime.apiBaseUrl).toHaveBeenCalledTimes(1);
    expect(auth.getSession).toHaveBeenCalledTimes(1);
    session.resolve(SESSION);
    address.resolve("https://pos.example.com");
    expect((await reads).session).toBe(SESSION);
    (await reads).posSession?.drop();
  });
});

describe("App with the start's reads", () => {
  it.each([
    ["a stored session: the workstation", SESSION, ".workstation"],
    ["no stored session: the sign-in", null, "#email"],
  ])("%s is its first render, and the root checks the address no more", async (_, session, selector) => {
    const { platform } = fakePlatform({ address: "https://pos.example.com", session });
    const start = await readAtStart(platform);
    const interim: string[] = [];
    const watcher = new MutationObserver(() => {
      if (document.querySelector(".boot__card[role=status], .boot__checking")) interim.push("checking");
    });
    watcher.observe(document.body, { childList: true, subtree: true });
    renderWithOutbox(<App platform={platform} start={start} />);
    // Synchronously after the render: no checking screen or restoring card came first.
    expect(document.querySelector(selector)).not.toBeNull();
    expect(document.querySelector(".boot__card[role=status], .boot__checking")).toBeNull();
    // Nor later: the root does not check the address again (the till and the outbox may read it, for their own keys).
    await new Promise((resolve) => setTimeout(resolve, 50));
    watcher.disconnect();
    expect(interim).toEqual([]);
    expect(document.querySelector(selector)).not.toBeNull();
  });

  it("a missing address shows the boot screen's form at once", () => {
    const { platform } = fakePlatform();
    renderWithOutbox(<App platform={platform} start={{ state: { status: "missing" }, session: null, posSession: null }} />);
    expect(document.querySelector("#server-url-input")).not.toBeNull();
  });
});
