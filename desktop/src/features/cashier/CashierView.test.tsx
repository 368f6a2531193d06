// @vitest-environment jsdom
import { act, cleanup, fireEvent, screen, within } from "@testing-library/react";
import { renderWithOutbox } from "../../testing/outbox";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { formatSar } from "../../shared/money";
import { fakePlatform, holdHttp, SESSION } from "../../testing/fake-platform";
import { CUSTOMER_DISPLAY_CHANNEL, REQUEST_CURRENT_STATE, type CustomerDisplayState } from "../customer-display/channel";
import type { Platform } from "../../platform";
import { CashierView, formatCents } from "./CashierView";
import { PAYMENT_KEY_SETTLE_MS } from "./keys";
import { storeCatalogue } from "./store-catalogue";

/** A store server whose every call waits until the test answers it. */
function pendingServer() {
  const { platform } = fakePlatform({ session: { ...SESSION, register: undefined } });
  const calls = holdHttp(platform);
  const open = vi.fn(async () => true);
  platform.shell = { ...platform.shell, openCustomerDisplay: open };
  return { platform, calls, open };
}

const stockCalls = (calls: ReturnType<typeof pendingServer>["calls"]) => calls.filter((call) => call.endpoint.startsWith("pos/stock"));

async function settle() {
  await act(async () => {
    for (let i = 0; i < 5; i += 1) await Promise.resolve();
  });
}

async function advance(ms: number) {
  await act(async () => {
    vi.advanceTimersByTime(ms);
  });
  await settle();
}

const cards = () => [...document.querySelectorAll<HTMLElement>(".pos-product-card")].map((card) => card.dataset.product);
const lines = () =>
  [...document.querySelectorAll<HTMLElement>(".pos-cart__item")].map((line) => `${line.dataset.line}x${line.querySelector("[data-quantity]")?.textContent}`);
const total = (which: string) => document.querySelector(`[data-total="${which}"] span:last-child`)?.textContent;
const checkout = () => screen.getByTitle("إتمام الدفع واختيار الطريقة (F1)") as HTMLButtonElement;
const search = () => screen.getByPlaceholderText("امسح الباركود أو ابحث بالاسم، الكود، SKU... [F4]") as HTMLInputElement;
const card = (id: string) => document.querySelector<HTMLElement>(`[data-product="${id}"]`)!;
const scan = (detail: unknown) => act(() => void window.dispatchEvent(new CustomEvent("quellor:scan", { detail })));

beforeEach(() => {
  vi.useFakeTimers();
});

afterEach(() => {
  cleanup();
  vi.useRealTimers();
});

describe("catalogue, cart and totals", () => {
  it("shows the built-in catalogue, an empty cart and zero totals, with checkout disabled", () => {
    renderWithOutbox(<CashierView platform={pendingServer().platform} />);
    expect(cards()).toStrictEqual(["p1", "p2", "p3", "p4", "p5", "p6"]);
    expect(card("p1").textContent).toContain(formatSar("185.00"));
    expect(screen.getByText("السلة فارغة. امسح باركود المنتج أو اختر من القائمة لبدء البيع.")).toBeTruthy();
    expect([total("subtotal"), total("vat"), total("total")]).toStrictEqual([formatCents(0n), formatCents(0n), formatCents(0n)]);
    expect(checkout().disabled).toBe(true);
    expect(checkout().textContent).toBe(`دفع [F1] (${formatCents(0n)})`);
    expect(document.activeElement).toBe(search());
  });

  it("adds by click, counts up in place, changes quantities, totals in cents and empties the cart", () => {
    renderWithOutbox(<CashierView platform={pendingServer().platform} />);
    fireEvent.click(card("p1"));
    fireEvent.click(card("p6"));
    fireEvent.click(card("p1"));
    expect(lines()).toStrictEqual(["p1x2", "p6x1"]);
    expect(screen.getByText("سلة المبيعات (3)")).toBeTruthy();
    // 2 x 185.00 + 85.00 = 455.00; VAT 455.00 x 15 / 115 = 59.34 (rounded down).
    expect([total("subtotal"), total("vat"), total("total")]).toStrictEqual([formatCents(39566n), formatCents(5934n), formatCents(45500n)]);
    expect(checkout().disabled).toBe(false);
    expect(checkout().textContent).toBe(`دفع [F1] (${formatCents(45500n)})`);
    const shirtLine = document.querySelector<HTMLElement>('[data-line="p1"]')!;
    expect(shirtLine.textContent).toContain(`${formatSar("185.00")} × 2`);

    fireEvent.click(within(document.querySelector<HTMLElement>('[data-line="p6"]')!).getByText("-"));
    fireEvent.click(within(shirtLine).getByText("+"));
    expect(lines()).toStrictEqual(["p1x3"]);

    fireEvent.click(screen.getByText("تفريغ"));
    expect(lines()).toStrictEqual([]);
    expect(screen.queryByText("تفريغ")).toBeNull();
    expect(screen.queryByText("تعليق")).toBeNull();
  });

  it("filters the grid on every keystroke and clears the search with its button", () => {
    renderWithOutbox(<CashierView platform={pendingServer().platform} />);
    fireEvent.input(search(), { target: { value: "shirt" } });
    expect(cards()).toStrictEqual(["p1"]);
    fireEvent.click(screen.getByText("مسح"));
    expect(search().value).toBe("");
    expect(cards()).toHaveLength(6);
    expect(screen.queryByText("مسح")).toBeNull();
  });

  it("opens the customer display from the toolbar", () => {
    const { platform, open } = pendingServer();
    renderWithOutbox(<CashierView platform={platform} />);
    fireEvent.click(screen.getByTitle("فتح نافذة شاشة العميل على شاشة ثانوية"));
    expect(open).toHaveBeenCalledTimes(1);
  });
});

describe("catalogue query", () => {
  it("asks at mount at once, then 200 ms after the last change, and shows the server's records", async () => {
    const { platform, calls } = pendingServer();
    renderWithOutbox(<CashierView platform={platform} />);
    expect(stockCalls(calls).map((call) => call.endpoint)).toStrictEqual(["pos/stock"]);
    await advance(1000);
    expect(stockCalls(calls)).toHaveLength(1);

    fireEvent.input(search(), { target: { value: "ق" } });
    await advance(150);
    fireEvent.input(search(), { target: { value: " قهوة " } });
    await advance(199);
    expect(stockCalls(calls)).toHaveLength(1);
    await advance(1);
    expect(stockCalls(calls).map((call) => call.endpoint)).toStrictEqual(["pos/stock", `pos/stock?term=${encodeURIComponent("قهوة")}`]);

    stockCalls(calls)[1]!.reply.resolve([
      { id: "stk_1", variant_id: "var_coffee", product_title: "قهوة عربية", price: "45.00", barcode: "6281" },
      { id: "bad", product_title: "قهوة مكسورة", price: "abc" },
    ]);
    await settle();
    expect(cards()).toStrictEqual(["var_coffee"]);
  });

  it("drops a reply that arrives after the search changed again", async () => {
    const { platform, calls } = pendingServer();
    renderWithOutbox(<CashierView platform={platform} />);
    await advance(200);
    fireEvent.input(search(), { target: { value: "6281" } });
    await advance(200);
    stockCalls(calls)[1]!.reply.resolve([{ variant_id: "late", product_title: "6281 متأخر", price: "1.00" }]);
    stockCalls(calls)[0]!.reply.resolve([{ variant_id: "first", product_title: "الأول", price: "1.00" }]);
    fireEvent.input(search(), { target: { value: "62810" } });
    await settle();
    expect(cards()).toStrictEqual(["p1", "p2", "p3", "p4", "p5", "p6"]);
    await advance(200);
    stockCalls(calls)[2]!.reply.resolve([{ variant_id: "now", product_title: "الآن", barcode: "628100", price: "2.00" }]);
    await settle();
    expect(cards()).toStrictEqual(["now"]);
  });

  it.each<[string, unknown]>([
    ["an empty list", []],
    ["an object", { items: [] }],
    ["a failure", new Error("503")],
  ])("falls back to the built-in rows matching the term after %s", async (_name, reply) => {
    const { platform, calls } = pendingServer();
    renderWithOutbox(<CashierView platform={platform} />);
    fireEvent.input(search(), { target: { value: "BLK" } });
    await advance(200);
    const call = stockCalls(calls)[1]!;
    expect(call.endpoint).toBe("pos/stock?term=BLK");
    if (reply instanceof Error) call.reply.reject(reply);
    else call.reply.resolve(reply);
    await settle();
    expect(cards()).toStrictEqual(["p3", "p6"]);
  });
});

describe("on a till signed in to a store server", () => {
  const ADDRESS = "https://pos.example.com";
  /** A signed-in till whose store server answers when the test says; the screen told its store. */
  function signedIn() {
    const { platform: fallback } = fakePlatform({ address: ADDRESS, session: { ...SESSION, register: undefined } });
    const platform: Platform = { ...fallback, kind: "native" };
    const calls = holdHttp(platform);
    const catalogue = storeCatalogue(platform, ADDRESS, SESSION);
    const view = () => <CashierView platform={platform} catalogue={catalogue} />;
    return { platform, calls, catalogue, view };
  }
  const record = (id: string, name = id) => ({ variant_id: id, product_title: name, sku: `SKU-${id}`, barcode: `629${id}`, price: "5.00" });
  const WHOLE = [record("a", "قهوة"), record("b", "شاي"), record("c", "تمر")];
  const notice = () => document.querySelector<HTMLElement>("[data-catalogue]")?.dataset.catalogue ?? null;

  it("shows no sample product: the grid says the catalogue is loading, then shows the server's", async () => {
    const { calls, view } = signedIn();
    renderWithOutbox(view());
    expect(cards()).toStrictEqual([]);
    expect(notice()).toBe("loading");
    expect(screen.getByRole("status").textContent).toBe("جارٍ تحميل كتالوج المتجر...");
    stockCalls(calls)[0]!.reply.resolve(WHOLE);
    await settle();
    expect(notice()).toBeNull();
    expect(cards()).toStrictEqual(["a", "b", "c"]);
  });

  it.each<[string, (call: ReturnType<typeof stockCalls>[number]) => void]>([
    ["a server error", (call) => call.reply.reject(new Error("HTTP Error 503"))],
    ["a reply that is no list", (call) => call.reply.resolve({ error: { code: "busy" } })],
    ["a list with nothing that can be sold", (call) => call.reply.resolve([{ product_title: "بلا رقم", price: "1.00" }])],
  ])("after %s with no catalogue yet, says it could not be loaded and asks again, after a pause or at once", async (_name, fail) => {
    const { calls, view } = signedIn();
    renderWithOutbox(view());
    fail(stockCalls(calls)[0]!);
    await settle();
    expect(notice()).toBe("unavailable");
    expect(screen.getByRole("alert").textContent).toContain("تعذّر تحميل كتالوج المتجر من الخادم.");
    expect(cards()).toStrictEqual([]);

    await advance(1999);
    expect(stockCalls(calls)).toHaveLength(1);
    await advance(1);
    expect(stockCalls(calls).map((call) => call.endpoint)).toStrictEqual(["pos/stock", "pos/stock"]);
    // A query still on its way is not doubled, however long it takes.
    await advance(30000);
    expect(stockCalls(calls)).toHaveLength(2);
    stockCalls(calls)[1]!.reply.reject(new Error("network"));
    await settle();
    await advance(3999);
    expect(stockCalls(calls)).toHaveLength(2);

    fireEvent.click(screen.getByText("إعادة المحاولة الآن"));
    await settle();
    expect(stockCalls(calls)).toHaveLength(3);
    stockCalls(calls)[2]!.reply.resolve(WHOLE);
    await settle();
    expect(cards()).toStrictEqual(["a", "b", "c"]);
    await advance(60000);
    expect(stockCalls(calls)).toHaveLength(3);
  });

  it("a failed query keeps the last whole catalogue that the server sent, filtered by the search", async () => {
    const { calls, view } = signedIn();
    renderWithOutbox(view());
    stockCalls(calls)[0]!.reply.resolve(WHOLE);
    await settle();
    fireEvent.input(search(), { target: { value: "SKU-b" } });
    await advance(200);
    stockCalls(calls)[1]!.reply.resolve([record("b", "شاي")]);
    await settle();
    expect(cards()).toStrictEqual(["b"]);
    fireEvent.input(search(), { target: { value: "SKU-c" } });
    await advance(200);
    stockCalls(calls)[2]!.reply.reject(new Error("HTTP Error 401"));
    await settle();
    expect(notice()).toBeNull();
    expect(cards()).toStrictEqual(["c"]);
    fireEvent.input(search(), { target: { value: "shirt" } });
    await advance(200);
    stockCalls(calls)[3]!.reply.reject(new Error("HTTP Error 500"));
    await settle();
    expect(cards()).toStrictEqual([]);
  });

  it("a cleared search shows the whole catalogue at once, and asks for it again without the pause", async () => {
    const { calls, view } = signedIn();
    renderWithOutbox(view());
    stockCalls(calls)[0]!.reply.resolve(WHOLE);
    await settle();
    fireEvent.input(search(), { target: { value: "تمر" } });
    await advance(200);
    stockCalls(calls)[1]!.reply.resolve([record("c", "تمر")]);
    await settle();
    expect(cards()).toStrictEqual(["c"]);

    fireEvent.click(screen.getByText("مسح"));
    expect(cards()).toStrictEqual(["a", "b", "c"]);
    await settle();
    expect(stockCalls(calls).map((call) => call.endpoint)).toStrictEqual(["pos/stock", `pos/stock?term=${encodeURIComponent("تمر")}`, "pos/stock"]);
    // Its reply replaces the catalogue, as any reply does.
    stockCalls(calls)[2]!.reply.resolve([record("a", "قهوة"), record("d", "هيل")]);
    await settle();
    expect(cards()).toStrictEqual(["a", "d"]);
  });

  it("a later screen of the same store opens on the catalogue its server last sent", async () => {
    const { calls, view } = signedIn();
    const first = renderWithOutbox(view());
    stockCalls(calls)[0]!.reply.resolve(WHOLE);
    await settle();
    first.unmount();
    renderWithOutbox(view());
    expect(cards()).toStrictEqual(["a", "b", "c"]);
    expect(stockCalls(calls)).toHaveLength(2);
    stockCalls(calls)[1]!.reply.reject(new Error("network"));
    await settle();
    expect(cards()).toStrictEqual(["a", "b", "c"]);
  });

  it("a scan without a working session finds the store's products and never a built-in one", async () => {
    const { calls, view } = signedIn();
    renderWithOutbox(view());
    stockCalls(calls)[0]!.reply.resolve(WHOLE);
    await settle();
    scan({ value: "628100100104" });
    scan({ value: "belt-lth-blk" });
    await settle();
    expect(lines()).toStrictEqual([]);
    scan({ value: "629b" });
    await settle();
    expect(lines()).toStrictEqual(["bx1"]);
  });
});

describe("scans", () => {
  async function withWorkingSession() {
    const server = pendingServer();
    renderWithOutbox(<CashierView platform={server.platform} />);
    await settle();
    server.calls.find((call) => call.endpoint === "pos/registers")!.reply.resolve([{ id: "reg_1" }]);
    await settle();
    server.calls.find((call) => call.endpoint === "pos/registers/reg_1/working-session")!.reply.resolve({ started: true, session: { id: "ws-3" } });
    await settle();
    return server;
  }

  it("adds the server's product for a scanned code", async () => {
    const { calls } = await withWorkingSession();
    scan({ value: " 6281000000055 ", durationMs: 40 });
    const call = calls.find((c) => c.endpoint === "pos/sessions/ws-3/scan")!;
    expect(call.options).toStrictEqual({ method: "POST", body: { identifier_type: "barcode", value: "6281000000055" } });
    call.reply.resolve({ variant_id: "var_saffron", product_title: "زعفران", price: "29.95" });
    await settle();
    expect(lines()).toStrictEqual(["var_saffronx1"]);
  });

  it("looks the code up locally when the server's reply is empty", async () => {
    const { calls } = await withWorkingSession();
    scan({ value: "628100100104" });
    calls.find((c) => c.endpoint === "pos/sessions/ws-3/scan")!.reply.resolve("");
    await settle();
    expect(lines()).toStrictEqual(["p4x1"]);
  });

  it.each([
    ["a built-in barcode", { value: "628100100102" }, ["p2x1"]],
    ["a SKU in any case", { value: "belt-lth-blk" }, ["p6x1"]],
    ["a code found nowhere", { value: "999" }, []],
    ["a blank code", { value: "   " }, []],
    ["a detail without the value", { code: "628100100102" }, []],
    ["no detail", null, []],
  ])("without a working session: %s", async (_name, detail, expected) => {
    const { platform, calls } = pendingServer();
    renderWithOutbox(<CashierView platform={platform} />);
    scan(detail);
    await settle();
    expect(lines()).toStrictEqual(expected);
    expect(calls.filter((c) => c.endpoint.includes("/scan"))).toStrictEqual([]);
  });
});

describe("keys and dialogs", () => {
  const key = (value: string) => {
    const event = new KeyboardEvent("keydown", { key: value, bubbles: true, cancelable: true });
    act(() => void window.dispatchEvent(event));
    return event.defaultPrevented;
  };
  const dialogs = () => [...document.querySelectorAll<HTMLElement>("[data-dialog]")].map((d) => d.dataset.dialog);

  it("F1 opens nothing with an empty cart but still takes the key", () => {
    renderWithOutbox(<CashierView platform={pendingServer().platform} />);
    expect(key("F1")).toBe(true);
    expect(dialogs()).toStrictEqual([]);
  });

  it("F1 opens the payment dialog with its title, amount and four methods; Escape closes the top dialog first", () => {
    renderWithOutbox(<CashierView platform={pendingServer().platform} />);
    fireEvent.click(card("p1"));
    expect(key("F1")).toBe(true);
    const dialog = screen.getByRole("dialog");
    expect(within(dialog).getByText("إتمام الدفع - الفاتورة")).toBeTruthy();
    expect(within(dialog).getByText("المبلغ المستحق")).toBeTruthy();
    expect(dialog.querySelector('[data-amount="due"]')?.textContent).toBe(formatCents(18500n));
    expect([...dialog.querySelectorAll(".pos-pay-methods button")].map((b) => b.textContent)).toStrictEqual([
      "💵 نقدي [1]",
      "💳 مدى / بطاقة [2]",
      "\uF8FF Apple Pay [3]",
      "➗ دفع مجزأ [4]",
    ]);
    expect(within(dialog).getByText("إلغاء")).toBeTruthy();

    // While the payment dialog is on top, F9 opens nothing over it.
    expect(key("F9")).toBe(true);
    expect(dialogs()).toStrictEqual(["payment"]);
    expect(key("Escape")).toBe(true);
    expect(dialogs()).toStrictEqual([]);
    // The payment opened over the shift dialog: Escape closes the top one first.
    expect(key("F9")).toBe(true);
    expect(key("F1")).toBe(true);
    expect(dialogs()).toStrictEqual(["payment", "shift"]);
    expect(key("Escape")).toBe(true);
    expect(dialogs()).toStrictEqual(["shift"]);
    // A payment key typed while the shift dialog is on top is that dialog's text.
    expect(key("1")).toBe(false);
    expect(key("Escape")).toBe(true);
    expect(dialogs()).toStrictEqual([]);
    expect(key("Escape")).toBe(false);
  });

  it("while the payment dialog is on top F1, F2, F3, F4 and F9 are taken and do nothing; the focus is on the amount", () => {
    renderWithOutbox(<CashierView platform={pendingServer().platform} />);
    fireEvent.click(card("p1"));
    key("F1");
    const dialog = screen.getByRole("dialog");
    expect(document.activeElement).toBe(dialog.querySelector("[data-initial-focus]"));
    expect(document.activeElement?.contains(dialog.querySelector('[data-amount="due"]'))).toBe(true);
    for (const value of ["F1", "F2", "F3", "F4", "F9"]) expect(key(value)).toBe(true);
    expect(dialogs()).toStrictEqual(["payment"]);
    expect(lines()).toStrictEqual(["p1x1"]);
    expect(document.querySelector('[data-action="held"]')?.textContent).toBe("📋 المعلقة (0) [F2]");
    expect(document.activeElement).toBe(dialog.querySelector("[data-initial-focus]"));
  });

  it("a scanner burst with the payment dialog open pays nothing: its product joins the cart and the total follows", async () => {
    const { platform, calls } = pendingServer();
    renderWithOutbox(<CashierView platform={platform} />);
    fireEvent.click(card("p1"));
    key("F1");
    // The scanner's keys 12 ms apart, as the scan bridge lets them through, then its scan event.
    for (const digit of "628100100102") {
      act(() => void window.dispatchEvent(new KeyboardEvent("keydown", { key: digit, code: `Digit${digit}`, bubbles: true, cancelable: true })));
      await advance(12);
    }
    scan({ value: "628100100102", durationMs: 132 });
    await settle();
    expect(lines()).toStrictEqual(["p1x1", "p2x1"]);
    expect(document.querySelector('[data-amount="due"]')?.textContent).toBe(formatCents(42500n));
    await advance(1000);
    expect(dialogs()).toStrictEqual(["payment"]);
    expect(document.querySelector(".pos-pay-methods")?.getAttribute("aria-busy")).toBe("false");
    expect(calls.filter((call) => call.endpoint.includes("/sales"))).toStrictEqual([]);
    expect(screen.queryByRole("status")).toBeNull();
  });

  it("a person's payment key acts once no key has followed it for a moment", async () => {
    renderWithOutbox(<CashierView platform={pendingServer().platform} />);
    fireEvent.click(card("p1"));
    key("F1");
    expect(key("1")).toBe(true);
    await advance(PAYMENT_KEY_SETTLE_MS - 1);
    expect(document.querySelector(".pos-pay-methods")?.getAttribute("aria-busy")).toBe("false");
    await advance(1);
    expect(document.querySelector(".pos-pay-methods")?.getAttribute("aria-busy")).toBe("true");
  });

  it("the payment dialog closes once there is nothing left to pay, and its keys then do nothing", async () => {
    renderWithOutbox(<CashierView platform={pendingServer().platform} />);
    fireEvent.click(card("p1"));
    key("F1");
    expect(dialogs()).toStrictEqual(["payment"]);
    fireEvent.click(screen.getByLabelText("إنقاص"));
    expect(lines()).toStrictEqual([]);
    expect(dialogs()).toStrictEqual([]);
    expect(key("1")).toBe(false);
    await advance(1000);
    expect(screen.queryByRole("status")).toBeNull();
  });

  it("F2 with an empty cart toggles the held carts, F3 opens returns, F4 selects the search text", () => {
    renderWithOutbox(<CashierView platform={pendingServer().platform} />);
    key("F2");
    expect(dialogs()).toStrictEqual(["heldCarts"]);
    expect(screen.getByText("لا توجد فواتير معلقة حالياً.")).toBeTruthy();
    key("F2");
    expect(dialogs()).toStrictEqual([]);
    key("F3");
    expect(dialogs()).toStrictEqual(["returns"]);
    fireEvent.input(search(), { target: { value: "shirt" } });
    (document.activeElement as HTMLElement | null)?.blur();
    expect(key("F4")).toBe(true);
    expect(document.activeElement).toBe(search());
    expect([search().selectionStart, search().selectionEnd]).toStrictEqual([0, 5]);
    expect(key("a")).toBe(false);
  });

  it.each([
    ["F1", "payment"],
    ["F3", "returns"],
    ["F9", "shift"],
    ["F2", "heldCarts"],
  ])("%s whose default someone else prevented (the scan bridge does so with the scanner's Enter) is left alone", (value, dialog) => {
    renderWithOutbox(<CashierView platform={pendingServer().platform} />);
    fireEvent.click(card("p1"));
    fireEvent.click(card("p1"));
    const cart = () => [...document.querySelectorAll<HTMLElement>(".pos-cart__item")].map((line) => line.dataset.line);
    const taken = (event: Event) => event.preventDefault();
    window.addEventListener("keydown", taken, { capture: true });
    try {
      key(value);
      expect(dialogs()).toStrictEqual([]);
      expect(cart()).toStrictEqual(["p1"]);
    } finally {
      window.removeEventListener("keydown", taken, { capture: true });
    }
    // The same key not taken by anyone acts (F2 holds the cart).
    key(value);
    expect(value === "F2" ? cart() : dialogs()).toStrictEqual(value === "F2" ? [] : [dialog]);
  });

  it("a payment key or Escape taken by someone else while the payment dialog is open does nothing", () => {
    const { platform, calls } = pendingServer();
    renderWithOutbox(<CashierView platform={platform} />);
    fireEvent.click(card("p1"));
    key("F1");
    const taken = (event: Event) => event.preventDefault();
    window.addEventListener("keydown", taken, { capture: true });
    try {
      for (const value of ["1", "2", "Escape"]) key(value);
    } finally {
      window.removeEventListener("keydown", taken, { capture: true });
    }
    expect(dialogs()).toStrictEqual(["payment"]);
    expect(calls.filter((call) => call.endpoint.includes("/sales"))).toStrictEqual([]);
    expect(document.querySelector(".pos-pay-methods")?.getAttribute("aria-busy")).toBe("false");
  });

  it("the dialogs' close buttons close them", () => {
    renderWithOutbox(<CashierView platform={pendingServer().platform} />);
    fireEvent.click(card("p1"));
    fireEvent.click(checkout());
    fireEvent.click(within(screen.getByRole("dialog")).getByLabelText("إغلاق"));
    expect(dialogs()).toStrictEqual([]);
  });
});

describe("customer display broadcast", () => {
  it("posts the cart at mount, on every change and to each request", async () => {
    vi.useRealTimers();
    const received: CustomerDisplayState[] = [];
    const display = new BroadcastChannel(CUSTOMER_DISPLAY_CHANNEL);
    display.onmessage = (event: MessageEvent) => received.push(event.data as CustomerDisplayState);
    // Channel messages cross threads: on a busy machine they may take a while.
    const waitFor = (count: number) => vi.waitFor(() => expect(received).toHaveLength(count), { timeout: 10000, interval: 5 });
    try {
      renderWithOutbox(<CashierView platform={pendingServer().platform} />);
      await waitFor(1);
      expect(received[0]).toStrictEqual({ items: [], subtotalSar: formatCents(0n), vatSar: formatCents(0n), totalSar: formatCents(0n), storeName: "كويلوري للأعمال التجارية" });
      fireEvent.click(card("p6"));
      fireEvent.click(card("p6"));
      await waitFor(3);
      expect(received[2]).toStrictEqual({
        items: [{ id: "p6", name: "حزام جلد طبيعي أسود", quantity: 2, priceSar: "85.00", totalSar: "170.00" }],
        subtotalSar: formatCents(14783n),
        vatSar: formatCents(2217n),
        totalSar: formatCents(17000n),
        storeName: "كويلوري للأعمال التجارية",
      });
      display.postMessage({ type: "SOMETHING_ELSE" });
      display.postMessage({ type: REQUEST_CURRENT_STATE });
      await waitFor(4);
      expect(received[3]).toStrictEqual(received[2]);
    } finally {
      display.close();
    }
  });
});
