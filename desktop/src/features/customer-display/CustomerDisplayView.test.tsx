// @vitest-environment jsdom
import { act, cleanup, render } from "@testing-library/react";
import { afterEach, describe, expect, it, vi } from "vitest";
import { CUSTOMER_DISPLAY_CHANNEL, type CustomerDisplayState } from "./channel";
import { CustomerDisplayView, DEFAULT_STATE } from "./CustomerDisplayView";

afterEach(() => {
  cleanup();
  vi.useRealTimers();
});

const RIYAL_SIGN = "ر.س";
const text = (selector: string) => document.querySelector(selector)?.textContent ?? null;
const rows = () => [...document.querySelectorAll<HTMLTableRowElement>(".customer-display__row")].map((row) => [...row.cells].map((c) => c.textContent));
const totals = () => ["subtotal", "vat", "total"].map((name) => text(`[data-total="${name}"]`));

/** The cashier's end of the channel, for the test. Timers are fake, so that a check that
 * nothing more happens can first run out every timer the display has set. */
async function cashierSide() {
  vi.useFakeTimers();
  const received: unknown[] = [];
  let probes = 0;
  const channel = new BroadcastChannel(CUSTOMER_DISPLAY_CHANNEL);
  channel.onmessage = (event: MessageEvent) => {
    if (isProbe(event.data)) probes += 1;
    else received.push(event.data);
  };
  // Channel messages cross threads: a busy machine may take longer than any fixed pause.
  const until = (check: () => void) => vi.waitFor(check, { timeout: 10000, interval: 10 });
  /** Runs out the display's pending timers and effects, then lets every message it has posted
   * reach the cashier: a message is queued at every other end of the channel as it is posted,
   * so a probe posted after them arrives after them. */
  const settled = async () => {
    await act(() => vi.runOnlyPendingTimersAsync());
    const probe = new BroadcastChannel(CUSTOMER_DISPLAY_CHANNEL);
    const seen = probes + 1;
    probe.postMessage({ probe: seen });
    await until(() => expect(probes).toBe(seen));
    probe.close();
  };
  return { channel, received, until, settled };
}
const isProbe = (data: unknown) => typeof data === "object" && data !== null && "probe" in data;

const STATE: CustomerDisplayState = {
  items: [
    { id: "p6", name: "حزام جلد طبيعي أسود", quantity: 2, priceSar: "85", totalSar: "170.00" },
    { id: "p3", name: "تي شيرت قطن مصري أسود", quantity: 1, priceSar: "95.00", totalSar: "95.00" },
  ],
  subtotalSar: "‏٢٣٠٫٤٣ ر.س.‏",
  vatSar: "‏٣٤٫٥٧ ر.س.‏",
  totalSar: "‏٢٦٥٫٠٠ ر.س.‏",
  storeName: "متجر آخر",
};

describe("customer display", () => {
  it("waits on the default state: store name, greeting and 0.00 with the currency word, and asks once", async () => {
    const cashier = await cashierSide();
    try {
      render(<CustomerDisplayView />);
      await cashier.until(() => expect(cashier.received).not.toHaveLength(0));
      await cashier.settled();
      expect(cashier.received).toStrictEqual([{ type: "REQUEST_CURRENT_STATE" }]);
      expect(text("h1")).toBe(DEFAULT_STATE.storeName);
      expect(text(".customer-display__greeting-title")).toBe("مرحباً بكم في متجرنا");
      expect(totals()).toStrictEqual(["المجموع الفرعي:0.00 ر.س", "ضريبة القيمة المضافة (15%):0.00 ر.س", "المبلغ المطلوب:0.00 ر.س"]);
      expect(document.querySelector("main")?.getAttribute("dir")).toBe("rtl");
    } finally {
      cashier.channel.close();
    }
  });

  it("takes every state whole, ignores what is not one, and shows each amount with one riyal sign", async () => {
    const cashier = await cashierSide();
    try {
      render(<CustomerDisplayView />);
      cashier.channel.postMessage(STATE);
      await cashier.until(() => expect(rows()).toHaveLength(2));
      expect(rows()).toStrictEqual([
        ["حزام جلد طبيعي أسود", "2", "85 ر.س", "170.00 ر.س"],
        ["تي شيرت قطن مصري أسود", "1", "95.00 ر.س", "95.00 ر.س"],
      ]);
      expect(text("h1")).toBe("متجر آخر");
      expect(text(".customer-display__badge")).toBe("ك");
      for (const shown of totals()) expect(shown?.split(RIYAL_SIGN).length).toBe(2);
      expect(totals()[2]).toBe(`المبلغ المطلوب:${STATE.totalSar}`);

      // The display takes messages in the order they were posted: once it shows the state sent
      // after the noise, it has handled the noise, which must have changed no row (their class
      // changes: the rows are no longer new).
      const shownRows = [...document.querySelectorAll(".customer-display__row")];
      const changes: MutationRecord[] = [];
      const watch = new MutationObserver((records) => changes.push(...records));
      watch.observe(document.querySelector("tbody")!, { subtree: true, childList: true, characterData: true });
      for (const noise of [{ type: "REQUEST_CURRENT_STATE" }, "text", null, [STATE], { items: "x" }, 7]) cashier.channel.postMessage(noise);
      cashier.channel.postMessage({ ...STATE, storeName: "بعد الرسائل" });
      await cashier.until(() => expect(text("h1")).toBe("بعد الرسائل"));
      await cashier.settled();
      watch.disconnect();
      expect(changes).toStrictEqual([]);
      expect(document.querySelectorAll(".customer-display__row")[0]).toBe(shownRows[0]);
      expect(document.querySelectorAll(".customer-display__row")[1]).toBe(shownRows[1]);
      expect(rows()).toHaveLength(2);

      cashier.channel.postMessage({ items: [{ id: "x", name: { not: "text" }, quantity: 1 }] });
      await cashier.until(() => expect(rows()).toStrictEqual([["[object Object]", "1", " ر.س", " ر.س"]]));
      expect(text("h1")).toBe("");

      cashier.channel.postMessage({ ...STATE, items: [] });
      await cashier.until(() => expect(text(".customer-display__greeting-title")).toBe("مرحباً بكم في متجرنا"));
    } finally {
      cashier.channel.close();
    }
  });

  it("ticks the clock once a second in the ar-SA time format", () => {
    vi.useFakeTimers({ toFake: ["setInterval", "clearInterval", "Date"] });
    vi.setSystemTime(new Date(2026, 0, 5, 13, 7, 9));
    render(<CustomerDisplayView />);
    const format = new Intl.DateTimeFormat("ar-SA", { hour: "2-digit", minute: "2-digit", second: "2-digit" });
    expect(text(".customer-display__clock")).toBe(format.format(new Date(2026, 0, 5, 13, 7, 9)));
    act(() => void vi.advanceTimersByTime(999));
    expect(text(".customer-display__clock")).toBe(format.format(new Date(2026, 0, 5, 13, 7, 9)));
    act(() => void vi.advanceTimersByTime(1));
    expect(text(".customer-display__clock")).toBe(format.format(new Date(2026, 0, 5, 13, 7, 10)));
  });

  it("draws the fixed QR placeholder", () => {
    render(<CustomerDisplayView />);
    const svg = document.querySelector("svg.customer-display__qr")!;
    expect(svg.getAttribute("viewBox")).toBe("0 0 100 100");
    const rects = [...svg.querySelectorAll("rect")].map((r) => [r.getAttribute("x"), r.getAttribute("y"), r.getAttribute("width"), r.getAttribute("height"), r.getAttribute("fill") ?? "dark"].join(" "));
    expect(rects).toStrictEqual([
      "10 10 24 24 dark", "66 10 24 24 dark", "10 66 24 24 dark",
      "16 16 12 12 #fff", "72 16 12 12 #fff", "16 72 12 12 #fff",
      "20 20 4 4 dark", "76 20 4 4 dark", "20 76 4 4 dark",
      "44 20 12 6 dark", "44 74 12 6 dark", "74 44 6 12 dark", "20 44 6 12 dark",
    ]);
    const circle = svg.querySelector("circle")!;
    expect([circle.getAttribute("cx"), circle.getAttribute("cy"), circle.getAttribute("r")]).toStrictEqual(["50", "50", "6"]);
  });

  it("keeps each row by its item's id: a change touches that row only, a removal leaves the other rows' elements", async () => {
    const cashier = await cashierSide();
    try {
      render(<CustomerDisplayView />);
      const item = (id: string, quantity: number) => ({ id, name: `صنف ${id}`, quantity, priceSar: "1.00", totalSar: `${quantity}.00` });
      const state = (...items: ReturnType<typeof item>[]) => ({ ...STATE, items });
      cashier.channel.postMessage(state(item("a", 1), item("b", 1), item("c", 1)));
      await cashier.until(() => expect(rows()).toHaveLength(3));
      const [, b, c] = document.querySelectorAll(".customer-display__row");
      const changed: Node[] = [];
      const watch = new MutationObserver((records) => changed.push(...records.map((r) => r.target)));
      watch.observe(document.querySelector("tbody")!, { subtree: true, childList: true, characterData: true });

      cashier.channel.postMessage(state(item("a", 1), item("b", 2), item("c", 1)));
      await cashier.until(() => expect(rows()[1]?.[1]).toBe("2"));
      await cashier.settled();
      expect(changed.length).toBeGreaterThan(0);
      expect(changed.every((node) => b!.contains(node))).toBe(true);

      cashier.channel.postMessage(state(item("b", 2), item("c", 1)));
      await cashier.until(() => expect(rows()).toHaveLength(2));
      await cashier.settled();
      watch.disconnect();
      const now = document.querySelectorAll(".customer-display__row");
      expect([now[0], now[1]]).toStrictEqual([b, c]);
      expect(now[0]).toBe(b);
      expect(now[1]).toBe(c);
      expect(rows()).toStrictEqual([
        ["صنف b", "2", "1.00 ر.س", "2.00 ر.س"],
        ["صنف c", "1", "1.00 ر.س", "1.00 ر.س"],
      ]);
    } finally {
      cashier.channel.close();
    }
  });

  it("shows every item of a message that repeats an id", async () => {
    const cashier = await cashierSide();
    try {
      render(<CustomerDisplayView />);
      const twice = { id: "a", name: "أ", quantity: 1, priceSar: "1.00", totalSar: "1.00" };
      cashier.channel.postMessage({ ...STATE, items: [twice, { ...twice, name: "ب" }, "not an item"] });
      await cashier.until(() =>
        expect(rows()).toStrictEqual([
          ["أ", "1", "1.00 ر.س", "1.00 ر.س"],
          ["ب", "1", "1.00 ر.س", "1.00 ر.س"],
          ["", "", " ر.س", " ر.س"],
        ]),
      );
    } finally {
      cashier.channel.close();
    }
  });
});
