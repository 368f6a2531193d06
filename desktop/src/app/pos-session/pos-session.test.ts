import { describe, expect, it, vi } from "vitest";
import type { HttpRequestOptions, Platform } from "../../platform";
import { HttpError } from "../../platform/contract/http-error";
import { fakePlatform, holdHttp, SESSION, type PendingCall } from "../../testing/fake-platform";
import { createPosSession, OPEN_DAY_RETRY_MS, OPEN_DAY_WAIT_MS, PosSession, takeUpPosSession } from "./pos-session";
import { expectedCashCents, openedShift, withSale } from "./shift";
import { memoryShiftStore, type ShiftRecordStore } from "./shift-store";

const WORKING_SESSION = "pos/registers/reg_south_1/working-session";
const OPEN_DAY = "pos/registers/reg_south_1/open-day";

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
/** Node's own next turn, which the tests' fake clock leaves alone. */
const nodeSetImmediate = (globalThis as unknown as { setImmediate: (run: () => void) => void }).setImmediate;
const nextTurn = () => new Promise<void>((resolve) => nodeSetImmediate(resolve));
/** Lets turns pass until `condition` holds. */
async function turnsUntil(condition: () => boolean, what: string): Promise<void> {
  for (let turn = 0; !condition(); turn += 1) {
    if (turn > 1000) throw new Error(`never: ${what}`);
    await nextTurn();
  }
}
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

describe("the till's shift across sign-outs and restarts", () => {
  /** A store server whose working session and open-day answer as the test says; every call is recorded. */
  function till(shiftStore: ShiftRecordStore) {
    const fake = fakePlatform({ address: "https://pos.example.com", session: SESSION });
    fake.platform.kind = "native";
    const calls = holdHttp(fake.platform);
    const answered = new Set<PendingCall>();
    const take = () => takeUpPosSession(null, fake.platform, SESSION, undefined, { shiftStore });
    /** Answers the first call to `endpoint` not yet answered, once it has been made. */
    const answer = async (endpoint: string, reply: unknown) => {
      const waiting = () => calls.find((c) => c.endpoint === endpoint && !answered.has(c));
      await turnsUntil(() => waiting() !== undefined, `${endpoint} asked`);
      const call = waiting()!;
      answered.add(call);
      if (reply instanceof Error) call.reply.reject(reply);
      else call.reply.resolve(reply);
      await nextTurn();
    };
    return { ...fake, calls, take, answer };
  }
  const workingSession = (id: string, float = "350.50") => ({ started: true, session: { id, opening_float: float } });
  const sell = (posSession: PosSession, cents: bigint, cash: boolean) => posSession.update((state) => ({ ...state, shift: withSale(state.shift, cents, cash) }));

  it("a sign-out mid-shift and a sign-in again to the same working session keep the shift and its totals", async () => {
    const store = memoryShiftStore();
    const first = till(store);
    const morning = first.take();
    await first.answer(WORKING_SESSION, workingSession("ws-1"));
    sell(morning, 1500n, true);
    sell(morning, 4500n, true);
    morning.drop();

    const afternoon = first.take();
    expect(afternoon).not.toBe(morning);
    await first.answer(WORKING_SESSION, workingSession("ws-1"));
    expect(afternoon.current().shift).toMatchObject({ number: 42, openingFloatSar: "350.50", cashSalesCents: 6000n, totalSalesCents: 6000n, workingSessionId: "ws-1" });
    expect(expectedCashCents(afternoon.current().shift)).toBe(41050n);
    expect(afternoon.current().activeSessionId).toBe("ws-1");
  });

  it("after a restart the shift is back before the server answers; a new working session then starts the next number", async () => {
    const store = memoryShiftStore();
    const before = till(store);
    const first = before.take();
    await before.answer(WORKING_SESSION, workingSession("ws-1"));
    sell(first, 2000n, false);

    // A new page: the same disk, nothing else.
    const after = till(store);
    const restarted = after.take();
    await turnsUntil(() => restarted.current().shift.cardSalesCents === 2000n, "the shift read back");
    expect(restarted.current().activeSessionId).toBe("ws-1");
    await after.answer(WORKING_SESSION, workingSession("ws-2", "100.00"));
    expect(restarted.current().shift).toMatchObject({ number: 43, openingFloatSar: "100.00", cardSalesCents: 0n, workingSessionId: "ws-2" });

    // And the one after it follows, whatever the till starts from.
    const again = till(store);
    const third = again.take();
    await again.answer(WORKING_SESSION, workingSession("ws-3"));
    expect(third.current().shift.number).toBe(44);
  });

  it("a sign-in again while the first working-session call waits starts it again once that call fails", async () => {
    const server = till(memoryShiftStore());
    const posSession = server.take();
    await turnsUntil(() => server.calls.some((c) => c.endpoint === WORKING_SESSION), "the working session asked");
    expect(takeUpPosSession(posSession, server.platform, { ...SESSION, token: "access-again" })).toBe(posSession);
    await settled();
    expect(server.calls.filter((c) => c.endpoint === WORKING_SESSION)).toHaveLength(1);
    await server.answer(WORKING_SESSION, new HttpError(401, '{"error":{"code":"unauthorized","message":""}}'));
    await turnsUntil(() => server.calls.filter((c) => c.endpoint === WORKING_SESSION).length === 2, "the working session asked again");
    expect(server.calls.at(-1)?.options?.headers).toBeUndefined();
    await server.answer(WORKING_SESSION, workingSession("ws-7"));
    expect(posSession.current().activeSessionId).toBe("ws-7");
  });

  it("an opening the server refused is asked again until it takes it, and the shift is then its", async () => {
    vi.useFakeTimers({ toFake: ["setTimeout", "clearTimeout"] });
    try {
      const server = till(memoryShiftStore());
      const posSession = server.take();
      await server.answer(WORKING_SESSION, workingSession("ws-1"));
      posSession.update((state) => ({ ...state, shift: { ...state.shift, isOpen: false }, activeSessionId: null }));
      const opening = posSession.openDay("reg_south_1", "300.00");
      await server.answer(OPEN_DAY, new HttpError(500, '{"error":{"code":"injected","message":"x"}}'));
      expect(await opening).toStrictEqual({ failure: { kind: "refused", status: 500, code: "injected" } });
      posSession.update((state) => ({ ...state, shift: openedShift(state.shift, "300.00", new Date(), null) }));
      expect(posSession.current().shift).toMatchObject({ number: 43, serverKnows: false, openDayPending: true });

      await vi.advanceTimersByTimeAsync(OPEN_DAY_RETRY_MS[0]!);
      await server.answer(OPEN_DAY, new TypeError("Load failed"));
      await vi.advanceTimersByTimeAsync(OPEN_DAY_RETRY_MS[1]!);
      await server.answer(OPEN_DAY, { started: true, session: { id: "ws-2" } });
      expect(server.calls.filter((c) => c.endpoint === OPEN_DAY).map((c) => c.options?.body)).toStrictEqual(Array(3).fill({ opening_float: "300.00" }));
      expect(posSession.current().shift).toMatchObject({ number: 43, serverKnows: true, openDayPending: false, workingSessionId: "ws-2" });
      expect(posSession.current().activeSessionId).toBe("ws-2");
      await vi.advanceTimersByTimeAsync(OPEN_DAY_RETRY_MS.at(-1)! * 2);
      expect(server.calls.filter((c) => c.endpoint === OPEN_DAY)).toHaveLength(3);
    } finally {
      vi.useRealTimers();
    }
  });

  it("an opening not answered in time opens the shift here; the server's late answer still makes it the server's", async () => {
    vi.useFakeTimers({ toFake: ["setTimeout", "clearTimeout"] });
    try {
      const server = till(memoryShiftStore());
      const posSession = server.take();
      await server.answer(WORKING_SESSION, workingSession("ws-1"));
      posSession.update((state) => ({ ...state, shift: { ...state.shift, isOpen: false }, activeSessionId: null }));
      const opening = posSession.openDay("reg_south_1", "300.00");
      await vi.advanceTimersByTimeAsync(OPEN_DAY_WAIT_MS);
      expect(await opening).toStrictEqual({ failure: { kind: "unreached" } });
      posSession.update((state) => ({ ...state, shift: openedShift(state.shift, "300.00", new Date(), null) }));
      await server.answer(OPEN_DAY, { started: true, session: { id: "ws-5" } });
      expect(posSession.current().shift).toMatchObject({ number: 43, serverKnows: true, workingSessionId: "ws-5" });
      // The late answer was the opening: it is not asked again.
      await vi.advanceTimersByTimeAsync(OPEN_DAY_RETRY_MS.at(-1)! * 2);
      expect(server.calls.filter((c) => c.endpoint === OPEN_DAY)).toHaveLength(1);
    } finally {
      vi.useRealTimers();
    }
  });
});
