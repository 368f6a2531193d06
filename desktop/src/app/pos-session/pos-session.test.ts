import { describe, expect, it } from "vitest";
import type { HttpRequestOptions, Platform } from "../../platform";
import { HttpError } from "../../platform/contract/http-error";
import { fakePlatform, SESSION } from "../../testing/fake-platform";
import { createPosSession, takeUpPosSession } from "./pos-session";

const WORKING_SESSION = "pos/registers/reg_south_1/working-session";

/** A store server that answers the working-session call from `answers`, one per call, in turn. */
function storeServer(answers: Array<() => unknown>) {
  const { platform } = fakePlatform({ session: SESSION });
  platform.kind = "native";
  const asked: string[] = [];
  const addresses: Array<string | undefined> = [];
  platform.http = {
    request: (async (endpoint: string, options?: HttpRequestOptions) => {
      asked.push(endpoint);
      addresses.push(options?.baseUrl);
      if (endpoint !== WORKING_SESSION) throw new TypeError("Load failed");
      const answer = answers.shift();
      if (!answer) throw new Error("asked once too often");
      return answer();
    }) as Platform["http"]["request"],
  };
  return { platform, asked, addresses };
}

const settled = () => new Promise((resolve) => setTimeout(resolve, 0));
const workingSessionCalls = (asked: string[]) => asked.filter((endpoint) => endpoint === WORKING_SESSION).length;

describe("the till's start", () => {
  it.each<[string, () => unknown, number]>([
    ["an ended sign-in (401)", () => Promise.reject(new HttpError(401, '{"error":{"code":"unauthorized","message":""}}')), 2],
    ["no answer", () => Promise.reject(new TypeError("Load failed")), 2],
    ["an answer without a working session", () => ({ started: false }), 1],
    ["the working session", () => ({ started: true, session: { id: "ws-1" } }), 1],
  ])("after %s, a sign-in again to the same store asks again only when the server had not answered", async (_name, first, calls) => {
    const { platform, asked } = storeServer([first, () => ({ started: true, session: { id: "ws-2" } })]);
    const till = takeUpPosSession(null, platform, SESSION);
    await settled();
    expect(workingSessionCalls(asked)).toBe(1);

    const again = takeUpPosSession(till, platform, { ...SESSION, token: "access-again" });
    expect(again).toBe(till);
    await settled();
    expect(workingSessionCalls(asked)).toBe(calls);
    if (calls === 2) expect(till.current().activeSessionId).toBe("ws-2");
  });

  it("asks at the checked address it is handed at start, and at the stored one when it asks again later", async () => {
    const { platform, addresses } = storeServer([() => Promise.reject(new TypeError("Load failed")), () => ({ started: false })]);
    const till = createPosSession(platform, SESSION, "https://pos.example.com");
    await settled();
    takeUpPosSession(till, platform, SESSION);
    await settled();
    expect(addresses).toStrictEqual(["https://pos.example.com", undefined]);
  });
});
