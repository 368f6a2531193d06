import { describe, expect, it } from "vitest";
import { SESSION } from "../../testing/fake-platform";
import { initialPosSessionState, withWorkingSession } from "./session-state";
import { expectedCashCents, INITIAL_SHIFT, signedInShift, timeOfDay, withSale } from "./shift";

const at = new Date(2026, 2, 4, 6, 30);

describe("a session's till at its taking up", () => {
  it.each<[string, "native" | "noop", typeof SESSION | null, unknown]>([
    ["a till signed in to a store server counts its own sales alone", "native", SESSION, signedInShift("ليلى الحربي", at)],
    ["a till signed in without a user name", "native", { ...SESSION, user: { ...SESSION.user, name: "" } }, signedInShift(undefined, at)],
    ["the browser fallback platform shows the sample shift", "noop", SESSION, INITIAL_SHIFT],
  ])("%s", (_name, kind, session, shift) => {
    expect(initialPosSessionState(kind, session, at)).toStrictEqual({
      cart: [],
      heldCarts: [],
      shift,
      activeRegisterId: null,
      activeSessionId: null,
      checkoutRunning: false,
    });
  });
});

describe("the working session arrives", () => {
  const signedIn = initialPosSessionState("native", SESSION, at);
  const opened = new Date(2026, 2, 4, 5, 58);

  it("a sale made before it still counts: the totals and the number stay, the server's values come in", () => {
    const sold = { ...signedIn, shift: withSale(withSale(signedIn.shift, 18500n, true), 18845n, false) };
    const next = withWorkingSession(sold, { sessionId: "ws-4", cashierName: "ليلى", openedAt: opened, openingFloatSar: "150.00" });
    expect(next.activeSessionId).toBe("ws-4");
    expect(next.shift).toStrictEqual({
      isOpen: true,
      number: 42,
      cashierName: "ليلى",
      openedAt: timeOfDay(opened),
      openedAtClock: "05:58",
      openingFloatSar: "150.00",
      totalSalesCents: 37345n,
      cashSalesCents: 18500n,
      cardSalesCents: 18845n,
      workingSessionId: "ws-4",
      serverKnows: true,
      openDayPending: false,
    });
    // The drawer: the server's float and this till's cash sales.
    expect(expectedCashCents(next.shift)).toBe(33500n);
  });

  it("values it does not bring keep the shift's own", () => {
    expect(withWorkingSession(signedIn, { sessionId: "ws-5" })).toStrictEqual({
      ...signedIn,
      activeSessionId: "ws-5",
      shift: { ...signedIn.shift, workingSessionId: "ws-5", serverKnows: true },
    });
  });

  it("the cart and held carts are left alone", () => {
    const withCart = { ...signedIn, cart: [{ product: { id: "p", name: "n", sku: "", barcode: "", price: "1.00", category: "c" }, quantity: 2 }] };
    const next = withWorkingSession(withCart, { sessionId: "ws-6" });
    expect(next.cart).toBe(withCart.cart);
    expect(next.heldCarts).toBe(withCart.heldCarts);
  });
});
