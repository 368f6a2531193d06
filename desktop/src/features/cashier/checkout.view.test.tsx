// @vitest-environment jsdom
import { act, cleanup, fireEvent, render, screen, waitFor, within } from "@testing-library/react";
import { renderWithOutbox } from "../../testing/outbox";
import { SAMPLE_STOCK_REPLY } from "../../testing/store-stock";
import { afterEach, describe, expect, it, vi } from "vitest";
import type { AuthSession, PrintBytes } from "../../platform";
import { HttpError } from "../../platform/contract/http-error";
import { fakePlatform, holdHttp, SESSION } from "../../testing/fake-platform";
import { CashierView, formatCents } from "./CashierView";
import { FIRST_SEND_WAIT_MS } from "./checkout";
import { AMOUNT_REFUSED } from "./shift";

/** A till whose store-server calls wait for the test, with a printer and drawer that record. */
function till(session: AuthSession = SESSION) {
  const { platform } = fakePlatform({ session });
  const calls = holdHttp(platform);
  const printed: string[] = [];
  const drawer = vi.fn(async (_printer?: string) => undefined);
  platform.printer = {
    ...platform.printer,
    printRaw: vi.fn(async (data: PrintBytes) => void printed.push(new TextDecoder().decode(Uint8Array.from(data)))),
    openCashDrawer: drawer,
  };
  const call = async (endpoint: string) => {
    let found: (typeof calls)[number] | undefined;
    await waitFor(() => {
      found = calls.find((c) => c.endpoint === endpoint);
      expect(found).toBeTruthy();
    });
    return found!;
  };
  return { platform, calls, printed, drawer, call };
}

const key = (value: string) => act(() => void window.dispatchEvent(new KeyboardEvent("keydown", { key: value, bubbles: true, cancelable: true })));
const card = (id: string) => document.querySelector<HTMLElement>(`[data-product="${id}"]`)!;
const lines = () =>
  [...document.querySelectorAll<HTMLElement>(".pos-cart__item")].map((line) => `${line.dataset.line}x${line.querySelector("[data-quantity]")?.textContent}`);
const banner = () => screen.queryByRole("status")?.textContent ?? null;
const dialogs = () => [...document.querySelectorAll<HTMLElement>("[data-dialog]")].map((d) => d.dataset.dialog);
const method = (n: string) => document.querySelector<HTMLButtonElement>(`[data-method="${n}"]`)!;
const type = (selector: string, value: string) => fireEvent.input(document.querySelector(selector)!, { target: { value } });
const shiftButton = () => document.querySelector<HTMLButtonElement>('[data-action="shift"]')!;
const salesCalls = (calls: ReturnType<typeof till>["calls"]) => calls.filter((c) => c.endpoint.endsWith("/sales"));

afterEach(() => {
  cleanup();
  vi.useRealTimers();
});

describe("checkout", () => {
  it("a cash sale: posted once under its key however often payment is chosen, drawer, receipt, totals, banner", async () => {
    // Time moves only when the test moves it: the checkout's wait for its first send cannot run
    // out while the test looks, however slow the machine; the check that no second sale is
    // posted runs out every timer due meanwhile first.
    vi.useFakeTimers();
    const { platform, calls, printed, drawer } = till();
    /** Moves the fake clock on, 5 ms at a time (at most a second), until `check` gives something. */
    const soon = async <T,>(check: () => T | null | undefined | false, what: string): Promise<T> => {
      for (let step = 0; step < 200; step += 1) {
        const value = check();
        if (value) return value;
        await act(() => vi.advanceTimersByTimeAsync(5));
      }
      throw new Error(`not within a second of fake time: ${what}`);
    };
    const asked = (endpoint: string) => soon(() => calls.find((c) => c.endpoint === endpoint), `a call of ${endpoint}`);
    renderWithOutbox(<CashierView platform={platform} />);
    await asked("pos/registers/reg_south_1/working-session");
    fireEvent.click(card("p1"));
    key("F1");
    fireEvent.click(method("1"));

    const sale = await asked("pos/registers/reg_south_1/sales");
    expect(sale.options).toStrictEqual({
      method: "POST",
      headers: { "Idempotency-Key": expect.stringMatching(/^pos_sale_\d{13}_(0|[1-9]\d{0,19})$/) },
      body: { items: [{ variant_id: "p1", quantity: 1 }], payments: [{ method: "cash", amount: "185.00" }] },
      numberTextOf: ["order_id", "receipt_number"],
    });

    // While it runs, payment choices are refused; lines added meanwhile are not sold.
    expect([1, 2, 3, 4].map((n) => method(String(n)).disabled)).toStrictEqual([true, true, true, true]);
    key("1");
    key("2");
    fireEvent.click(method("3"));
    fireEvent.click(card("p6"));
    fireEvent.click(card("p1"));
    // Whatever these started (the outbox's disk work, timers, effects) has ended before the check:
    // half the checkout's wait for its send (at most a second of it has gone) is run out.
    await act(() => vi.advanceTimersByTimeAsync(FIRST_SEND_WAIT_MS / 2));
    expect(salesCalls(calls)).toHaveLength(1);

    sale.reply.resolve({ order_id: "ord-1", receipt_number: "REG_SOUTH_1-000001", grand_total: "185.00" });
    const paidBanner = `تمت معالجة الفاتورة REG_SOUTH_1-000001 بنجاح ودفع ${formatCents(18500n)} عبر نقدي (Cash)`;
    await soon(() => banner() === paidBanner, "the server's receipt on the banner");
    expect(drawer.mock.calls).toStrictEqual([[]]);
    expect(printed).toHaveLength(1);
    expect(printed[0]).toBe(
      "\x1b@\x1ba\x01QUELLOR SALES OS\nSimplified Tax Invoice\n" +
        `${"-".repeat(32)}\nShift: #42 | Cashier: خالد العتيبي\nReceipt: REG_SOUTH_1-000001\nMethod: نقدي (Cash)\n` +
        `Total: 185.00 SAR\nVAT (15%): 24.13 SAR\n${"-".repeat(32)}\nThank you for shopping!\n\x1dV\x00`,
    );
    expect(dialogs()).toStrictEqual([]);
    expect(lines()).toStrictEqual(["p1x1", "p6x1"]);

    key("F9");
    const summary = (name: string) => document.querySelector(`[data-summary="${name}"] span`)?.textContent;
    expect([summary("cash"), summary("card")]).toStrictEqual([formatCents(83500n), formatCents(80000n)]);
    expect(document.querySelector('[data-summary="expected"]')?.textContent).toBe(`النقد المفترض وجوده في الدرج: ${formatCents(133500n)}`);
  });

  it.each([
    ["2", "مدى / شبكة (Mada/Card)"],
    ["3", "Apple Pay"],
    ["4", "تقسيم دفع (Split)"],
  ])("method %s unconfirmed by the server: card, no drawer, local receipt and banner, waiting badge", async (n, label) => {
    const { platform, printed, drawer, call } = till();
    const { outbox } = renderWithOutbox(<CashierView platform={platform} />);
    await call("pos/registers/reg_south_1/working-session");
    fireEvent.click(card("p2"));
    key("F1");
    key(n);
    const sale = await call("pos/registers/reg_south_1/sales");
    expect((sale.options?.body as { payments: unknown }).payments).toStrictEqual([{ method: "card", amount: "240.00" }]);
    sale.reply.reject(new TypeError("Load failed"));
    await waitFor(() => expect(banner()).toBe(`تم إتمام البيع محلياً (${formatCents(24000n)}) — سيُرسل للسيرفر عند الاتصال`));
    expect(drawer).not.toHaveBeenCalled();
    expect(printed[0]).toMatch(new RegExp(`\nReceipt: LOCAL-\\d{13}\nMethod: ${label.replace(/[()/]/g, "\\$&")}\nTotal: 240.00 SAR\n`));
    await waitFor(() => expect(outbox.current()).toStrictEqual({ waiting: 1, refused: 0, notOnDisk: 0, waitingForSignIn: false, noRegister: 0, elsewhere: [] }));
    key("F9");
    expect(document.querySelector('[data-summary="card"] span')?.textContent).toBe(formatCents(104000n));
  });

  it.each<[string, string, string | null]>([
    ["the server's own refusal", '{"error":{"code":"invalid_items","message":"unknown variant","retryable":false}}', "invalid_items"],
    ["an envelope without retryable", '{"error":{"code":"invalid_items","message":""}}', "invalid_items"],
    ["a proxy's page", "<html>Not Found</html>", null],
    ["an error body that is no envelope", '{"error":{"code":"invalid_items"}}', null],
    ["the server's error that may be retried", '{"error":{"code":"busy","message":"","retryable":true}}', null],
  ])("a 422 with %s: refused with its code in a red banner, or waiting", async (_name, body, refusedCode) => {
    const { platform, call } = till();
    const { outbox } = renderWithOutbox(<CashierView platform={platform} />);
    await call("pos/registers/reg_south_1/working-session");
    fireEvent.click(card("p3"));
    key("F1");
    key("1");
    (await call("pos/registers/reg_south_1/sales")).reply.reject(new HttpError(422, body));
    const text =
      refusedCode === null
        ? `تم إتمام البيع محلياً (${formatCents(9500n)}) — سيُرسل للسيرفر عند الاتصال`
        : `رفض السيرفر البيع (${formatCents(9500n)}) — الرمز: ${refusedCode}. البيع محفوظ في قائمة المبيعات ويمكن إعادة إرساله`;
    await waitFor(() => expect(banner()).toBe(text));
    // Counted at once, before anything else happens.
    expect(outbox.current()).toMatchObject(refusedCode === null ? { waiting: 1, refused: 0 } : { waiting: 0, refused: 1 });
    expect(screen.getByRole("status").style.background).toBe(refusedCode === null ? "rgb(220, 252, 231)" : "rgb(254, 226, 226)");
  });

  it.each<[string, number, string]>([
    ["a generic handler's 500", 500, '{"error":{"code":"internal","message":"boom"}}'],
    ["a 503 envelope, not retryable", 503, '{"error":{"code":"maintenance","message":"","retryable":false}}'],
    ["a proxy's 502 page", 502, "<html>Bad Gateway</html>"],
  ])("%s: the sale waits and is sent again, never refused", async (_name, status, body) => {
    const { platform, calls, call } = till();
    const { outbox } = renderWithOutbox(<CashierView platform={platform} />);
    outbox.start(SESSION);
    await call("pos/registers/reg_south_1/working-session");
    fireEvent.click(card("p3"));
    key("F1");
    key("1");
    (await call("pos/registers/reg_south_1/sales")).reply.reject(new HttpError(status, body));
    await waitFor(() => expect(banner()).toBe(`تم إتمام البيع محلياً (${formatCents(9500n)}) — سيُرسل للسيرفر عند الاتصال`));
    expect(outbox.current()).toMatchObject({ waiting: 1, refused: 0 });
    // The outbox sends it again after its first pause, and the server takes it.
    await waitFor(() => expect(salesCalls(calls)).toHaveLength(2), { timeout: 5_000 });
    salesCalls(calls)[1]!.reply.resolve({ receipt_number: "R-2" });
    await waitFor(() => expect(outbox.current()).toMatchObject({ waiting: 0, refused: 0 }));
  });

  it.each<[string, unknown, string]>([
    ["an order id that is a number beside the receipt number", { order_id: 991, receipt_number: "R-5" }, "R-5"],
    ["an order id only, a number", { order_id: 991 }, "991"],
    ["an order id only, a text", { order_id: "ord-77" }, "ord-77"],
  ])("a reply with %s: delivered, and the banner and the receipt show the same number", async (_name, reply, shown) => {
    const { platform, printed, call } = till();
    const { outbox } = renderWithOutbox(<CashierView platform={platform} />);
    await call("pos/registers/reg_south_1/working-session");
    fireEvent.click(card("p1"));
    key("F1");
    key("2");
    (await call("pos/registers/reg_south_1/sales")).reply.resolve(reply);
    await waitFor(() => expect(banner()).toBe(`تمت معالجة الفاتورة ${shown} بنجاح ودفع ${formatCents(18500n)} عبر مدى / شبكة (Mada/Card)`));
    expect(printed[0]).toContain(`\nReceipt: ${shown}\n`);
    expect(outbox.current()).toMatchObject({ waiting: 0, refused: 0 });
  });

  it("a server that does not answer holds the checkout a few seconds at most; its late answer changes nothing printed and the banner says it reached the server", async () => {
    vi.useFakeTimers({ shouldAdvanceTime: true, toFake: ["setTimeout", "clearTimeout"] });
    try {
      const { platform, printed, drawer, call } = till();
      const { outbox } = renderWithOutbox(<CashierView platform={platform} />);
      await call("pos/registers/reg_south_1/working-session");
      fireEvent.click(card("p1"));
      key("F1");
      key("1");
      const sale = await call("pos/registers/reg_south_1/sales");
      await act(async () => vi.advanceTimersByTimeAsync(3_900));
      expect(printed).toStrictEqual([]);
      expect(dialogs()).toStrictEqual(["payment"]);
      await act(async () => vi.advanceTimersByTimeAsync(200));
      await waitFor(() => expect(banner()).toBe(`تم إتمام البيع محلياً (${formatCents(18500n)}) — سيُرسل للسيرفر عند الاتصال`));
      expect(drawer.mock.calls).toStrictEqual([[]]);
      expect(printed).toHaveLength(1);
      expect(printed[0]).toMatch(/\nReceipt: LOCAL-\d{13}\n/);
      expect(dialogs()).toStrictEqual([]);
      expect(outbox.current()).toMatchObject({ waiting: 1 });

      sale.reply.resolve({ receipt_number: "R-LATE" });
      await waitFor(() => expect(outbox.current()).toMatchObject({ waiting: 0, refused: 0 }));
      expect(printed).toHaveLength(1);
      await waitFor(() => expect(banner()).toBe(`تم إتمام البيع (${formatCents(18500n)}) — وصل إلى السيرفر: الفاتورة R-LATE`));
    } finally {
      vi.useRealTimers();
    }
  });

  it("with no register known at the start, the sale goes to the store's first register", async () => {
    const { platform, calls, call } = till({ ...SESSION, register: undefined });
    renderWithOutbox(<CashierView platform={platform} />);
    (await call("pos/registers")).reply.reject(new TypeError("Load failed"));
    fireEvent.click(card("p1"));
    key("F1");
    key("1");
    await waitFor(() => expect(calls.filter((c) => c.endpoint === "pos/registers")).toHaveLength(2));
    calls.filter((c) => c.endpoint === "pos/registers")[1]!.reply.resolve([{ id: "reg_9", name: "9" }]);
    (await call("pos/registers/reg_9/sales")).reply.resolve({ receipt_number: "R-9" });
    await waitFor(() => expect(banner()).toMatch(/^تمت معالجة الفاتورة R-9 بنجاح/));
  });
});

describe("held carts", () => {
  it("F2 holds the cart; the list shows it; resuming brings it back", async () => {
    const { platform } = till();
    renderWithOutbox(<CashierView platform={platform} />);
    fireEvent.click(card("p1"));
    fireEvent.click(card("p1"));
    fireEvent.click(card("p4"));
    key("F2");
    expect(lines()).toStrictEqual([]);
    expect(banner()).toBe("تم تعليق الفاتورة بنجاح وحفظها في قائمة الانتظار");
    expect(document.querySelector('[data-action="held"]')?.textContent).toBe("📋 المعلقة (1) [F2]");
    key("F2");
    const entry = document.querySelector<HTMLElement>(".pos-held-list__entry")!;
    expect(within(entry).getByText("عميل #1")).toBeTruthy();
    expect(entry.textContent).toContain("• 3 أصناف");
    expect(entry.textContent).toContain(formatCents(69000n));
    fireEvent.click(within(entry).getByText("استرجاع للسلة"));
    expect(lines()).toStrictEqual(["p1x2", "p4x1"]);
    expect(dialogs()).toStrictEqual([]);
    expect(banner()).toBe("تم استرجاع سلة: عميل #1");
  });
});

describe("shift", () => {
  it("closing prints the Z-report and sends the trimmed count; opening refuses a float that is no amount and posts one that is", async () => {
    const { platform, printed, call, calls } = till();
    // A till signed in to a store server: its shift counts its own sales alone.
    platform.kind = "native";
    renderWithOutbox(<CashierView platform={platform} />);
    (await call("pos/registers/reg_south_1/working-session")).reply.resolve({ started: true, session: { id: "ws-1" } });
    (await call("pos/stock")).reply.resolve(SAMPLE_STOCK_REPLY);
    await waitFor(() => expect(shiftButton().textContent).toBe("الوردية #42 [F9]"));
    await waitFor(() => expect(card("p1")).toBeTruthy());
    fireEvent.click(card("p1"));
    fireEvent.click(shiftButton());
    const close = () => document.querySelector<HTMLButtonElement>('[data-action="close-shift"]')!;
    expect(screen.getByText("إقفال الوردية #42 ومطابقة النقدية")).toBeTruthy();
    type("#counted-cash", "   ");
    expect(close().disabled).toBe(true);
    type("#counted-cash", " 1200 ");
    fireEvent.click(close());
    const closing = await call("pos/sessions/ws-1/close");
    expect(closing.options).toStrictEqual({ method: "POST", body: { counted_cash: "1200" } });
    closing.reply.resolve({ closed: true });
    await waitFor(() => expect(banner()).toBe("تم إقفال الوردية #42 بنجاح وطباعة تقرير الـ Z-Report"));
    const report = printed[0]!.split("\n");
    expect(report.slice(0, 2)).toStrictEqual(["\x1b@\x1ba\x01*** Z-REPORT (SHIFT CLOSEOUT) ***", "Shift: #42 | Cashier: ليلى الحربي"]);
    // Times in one ASCII form on paper: 24-hour HH:MM.
    expect(report[2]).toMatch(/^Opened: [0-2][0-9]:[0-5][0-9]$/);
    expect(report[3]).toMatch(/^Closed: [0-2][0-9]:[0-5][0-9]$/);
    // This till has sold nothing, and the working session brought no float: nothing in the drawer.
    expect(report.slice(5, 14)).toStrictEqual([
      "Opening Float: 0.00 SAR",
      "Cash Sales: 0.00 SAR",
      "Card Sales: 0.00 SAR",
      "Total Sales: 0.00 SAR",
      "Expected Cash: 0.00 SAR",
      "Counted Cash:  1200  SAR",
      "-".repeat(32),
      "Shift successfully closed.",
      "\x1dV\x00",
    ]);
    expect(shiftButton().textContent).toBe("فتح وردية جديدة [F9]");
    expect(lines()).toStrictEqual(["p1x1"]);
    expect(document.querySelector<HTMLButtonElement>(".pos-btn-checkout")?.textContent).toBe("الوردية مغلقة - افتح الوردية أولاً");

    key("F9");
    expect(screen.getByText("الوردية الحالية مغلقة. أدخل الرصيد الافتتاحي للعهدة النقدية لبدء عمليات البيع والكاشير.")).toBeTruthy();
    type("#opening-float", "12abc");
    fireEvent.click(document.querySelector('[data-action="open-shift"]')!);
    // Refused beside the field; nothing is posted and the shift stays closed.
    await waitFor(() => expect(document.querySelector("#opening-float-refused")?.textContent).toBe(AMOUNT_REFUSED));
    expect(document.querySelector("#opening-float")?.getAttribute("aria-invalid")).toBe("true");
    expect(calls.some((c) => c.endpoint.endsWith("/open-day"))).toBe(false);
    expect(shiftButton().textContent).toBe("فتح وردية جديدة [F9]");
    type("#opening-float", "١٢");
    expect(document.querySelector("#opening-float-refused")).toBeNull();
    fireEvent.click(document.querySelector('[data-action="open-shift"]')!);
    const opening = await call("pos/registers/reg_south_1/open-day");
    expect(opening.options).toStrictEqual({ method: "POST", body: { opening_float: "12.00" } });
    opening.reply.resolve({ started: true, session: { id: "ws-2" } });
    await waitFor(() => expect(banner()).toBe("تم فتح الوردية #43 بعهدة نقدية 12.00 ر.س"));
    expect(shiftButton().textContent).toBe("الوردية #43 [F9]");
    key("F9");
    expect(document.querySelector('[data-summary="expected"]')?.textContent).toBe(`النقد المفترض وجوده في الدرج: ${formatCents(1200n)}`);
  });

  it("closing with no working session sends nothing and still prints", async () => {
    const { platform, calls, printed } = till({ ...SESSION, register: undefined });
    renderWithOutbox(<CashierView platform={platform} />);
    key("F9");
    type("#counted-cash", "0");
    fireEvent.click(document.querySelector('[data-action="close-shift"]')!);
    await waitFor(() => expect(printed).toHaveLength(1));
    expect(calls.filter((c) => c.endpoint.includes("/close"))).toStrictEqual([]);
  });
});

describe("returns", () => {
  it("a search with an empty field shows the sample invoice; the refund opens the drawer and changes no totals", async () => {
    const { platform, drawer } = till();
    renderWithOutbox(<CashierView platform={platform} />);
    key("F3");
    fireEvent.click(document.querySelector('[data-action="find-receipt"]')!);
    expect(screen.getByText("تفاصيل الفاتورة #REC-2026-4201:")).toBeTruthy();
    expect(screen.getByText("التاريخ: اليوم 11:20 ص • طريقة الدفع: نقدي")).toBeTruthy();
    fireEvent.click(screen.getByText("إرجاع واسترداد (185.00 ر.س)"));
    await waitFor(() => expect(banner()).toBe("تم إرجاع الصنف بنجاح وصرف 185.00 ر.س نقداً للعميل وفتح الدرج"));
    expect(drawer.mock.calls).toStrictEqual([[]]);
    expect(dialogs()).toStrictEqual([]);
    key("F3");
    expect(screen.queryByText("تفاصيل الفاتورة #REC-2026-4201:")).toBeNull();
    key("Escape");
    key("F9");
    expect(document.querySelector('[data-summary="cash"] span')?.textContent).toBe(formatCents(65000n));
  });
  it("Enter in the receipt field looks the receipt up, as a scanned receipt ends", () => {
    const { platform } = till();
    renderWithOutbox(<CashierView platform={platform} />);
    key("F3");
    type("#return-receipt", "REC-2026-4201");
    expect(screen.queryByText("تفاصيل الفاتورة #REC-2026-4201:")).toBeNull();
    fireEvent.keyDown(document.querySelector("#return-receipt")!, { key: "Enter" });
    expect(screen.getByText("تفاصيل الفاتورة #REC-2026-4201:")).toBeTruthy();
  });
});
