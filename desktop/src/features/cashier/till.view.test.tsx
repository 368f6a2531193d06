// @vitest-environment jsdom
// The till of the signed-in session as the cashier screen uses it: what a visit to another tab
// keeps, sales made before the working session arrives, the shift's fields and their keys.
import { act, cleanup, fireEvent, screen, waitFor } from "@testing-library/react";
import { afterEach, describe, expect, it, vi } from "vitest";
import { createPosSession, takeUpPosSession, type PosSession } from "../../app/pos-session";
import { AppShell } from "../../app/shell/AppShell";
import type { AuthSession, HttpRequestOptions, Platform, PrintBytes } from "../../platform";
import { HttpError } from "../../platform/contract/http-error";
import { fakePlatform, holdHttp, SESSION } from "../../testing/fake-platform";
import { renderWithOutbox } from "../../testing/outbox";
import { SAMPLE_STOCK_REPLY } from "../../testing/store-stock";
import { formatCents } from "./cents";
import { CashierView } from "./CashierView";

/** A till signed in to a store server whose every call waits for the test; printer and drawer record. */
function signedInTill(session: AuthSession = SESSION) {
  const { platform } = fakePlatform({ session });
  platform.kind = "native";
  const calls = holdHttp(platform);
  const printed: string[] = [];
  platform.printer = {
    ...platform.printer,
    printRaw: vi.fn(async (data: PrintBytes) => void printed.push(new TextDecoder().decode(Uint8Array.from(data)))),
    openCashDrawer: vi.fn(async () => undefined),
  };
  // The store's server sells the products these tests ring up: its catalogue is answered at once.
  const request = platform.http.request;
  platform.http = {
    request: ((endpoint: string, options?: HttpRequestOptions) => {
      if (endpoint.startsWith("pos/stock")) return Promise.resolve(SAMPLE_STOCK_REPLY);
      return request(endpoint, options);
    }) as Platform["http"]["request"],
  };
  const posSession = createPosSession(platform, session);
  /** The first call to `endpoint` not answered yet, once it came. */
  const call = async (endpoint: string) => {
    let found: (typeof calls)[number] | undefined;
    await waitFor(() => {
      found = calls.find((c) => c.endpoint === endpoint && !answered.has(c));
      expect(found).toBeTruthy();
    });
    answered.add(found!);
    return found!;
  };
  const answered = new Set<(typeof calls)[number]>();
  return { platform, calls, printed, posSession, call };
}

const WORKING_SESSION = "pos/registers/reg_south_1/working-session";
const SALES = "pos/registers/reg_south_1/sales";

const key = (value: string) => act(() => void window.dispatchEvent(new KeyboardEvent("keydown", { key: value, bubbles: true, cancelable: true })));
const card = (id: string) => document.querySelector<HTMLElement>(`[data-product="${id}"]`)!;
const lines = () =>
  [...document.querySelectorAll<HTMLElement>(".pos-cart__item")].map((line) => `${line.dataset.line}x${line.querySelector("[data-quantity]")?.textContent}`);
const banner = () => screen.queryByRole("status")?.textContent ?? null;
const summary = (name: string) => document.querySelector(`[data-summary="${name}"] span`)?.textContent;
const field = (id: string) => document.querySelector<HTMLInputElement>(`#${id}`)!;
const type = (id: string, value: string) => fireEvent.input(field(id), { target: { value } });
/** Enter in a field, as the keyboard or a scanner sends it; answers whether the field took it. */
const enter = (id: string) => !fireEvent.keyDown(field(id), { key: "Enter", code: "Enter" });
const shiftButton = () => document.querySelector<HTMLButtonElement>('[data-action="shift"]')!.textContent;
const badge = () => document.querySelector(".workstation__badge--shift")?.textContent;
const tab = (name: string) => fireEvent.click(document.querySelector(`[data-tab="${name}"]`)!);

afterEach(cleanup);

/** Pays the cart in cash; the server's reply waits for `reply`. */
async function payCash(till: ReturnType<typeof signedInTill>, reply: (sale: Awaited<ReturnType<typeof till.call>>) => void) {
  key("F1");
  fireEvent.click(document.querySelector('[data-method="1"]')!);
  reply(await till.call(SALES));
}

describe("a visit to another tab", () => {
  it("keeps the cart, the held carts, the shift and its totals; the top bar follows the shift", async () => {
    const till = signedInTill();
    renderWithOutbox(<AppShell platform={till.platform} session={SESSION} apiBaseUrl="https://pos.example.com" onSaveUrl={() => undefined} />, undefined, till.posSession);
    (await till.call(WORKING_SESSION)).reply.resolve({ started: true, session: { id: "ws-1", opening_float: "100.00" } });
    await waitFor(() => expect(shiftButton()).toBe("الوردية #42 [F9]"));
    expect(badge()).toBe("الوردية: #42 مفتوحة");

    // Shift 42 closed and 43 opened with a float of 50.00.
    key("F9");
    type("counted-cash", "100.00");
    enter("counted-cash");
    (await till.call("pos/sessions/ws-1/close")).reply.resolve({ closed: true });
    await waitFor(() => expect(badge()).toBe("الوردية: #42 مغلقة"));
    key("F9");
    type("opening-float", "50");
    enter("opening-float");
    (await till.call("pos/registers/reg_south_1/open-day")).reply.resolve({ started: true, session: { id: "ws-2" } });
    await waitFor(() => expect(badge()).toBe("الوردية: #43 مفتوحة"));

    // A sale of 185.00 + 188.45 = 373.45 in cash, a held cart, and a cart being filled.
    fireEvent.click(card("p1"));
    await payCash(till, (sale) => sale.reply.resolve({ receipt_number: "R-1" }));
    await waitFor(() => expect(lines()).toStrictEqual([]));
    fireEvent.click(card("p4"));
    key("F2");
    fireEvent.click(card("p6"));
    fireEvent.click(card("p6"));
    const before = { lines: lines(), held: document.querySelector('[data-action="held"]')?.textContent };
    expect(before).toStrictEqual({ lines: ["p6x2"], held: "📋 المعلقة (1) [F2]" });

    tab("inventory");
    await waitFor(() => expect(document.querySelector('[data-view="inventory"]')).toBeTruthy());
    expect(document.querySelector('[data-view="cashier"]')).toBeNull();
    expect(badge()).toBe("الوردية: #43 مفتوحة");
    tab("cashier");
    await waitFor(() => expect(document.querySelector('[data-view="cashier"]')).toBeTruthy());

    expect({ lines: lines(), held: document.querySelector('[data-action="held"]')?.textContent }).toStrictEqual(before);
    expect(shiftButton()).toBe("الوردية #43 [F9]");
    key("F9");
    expect([summary("float"), summary("cash"), summary("card")]).toStrictEqual(["50.00 ر.س", formatCents(18500n), formatCents(0n)]);
    expect(document.querySelector('[data-summary="expected"]')?.textContent).toBe(`النقد المفترض وجوده في الدرج: ${formatCents(23500n)}`);
    // No second start: the till asked for its working session once.
    expect(till.calls.filter((c) => c.endpoint === WORKING_SESSION)).toHaveLength(1);
  });

  it("a checkout that ends while another tab is shown still counts and still empties the cart", async () => {
    const till = signedInTill();
    renderWithOutbox(<AppShell platform={till.platform} session={SESSION} apiBaseUrl="https://pos.example.com" onSaveUrl={() => undefined} />, undefined, till.posSession);
    (await till.call(WORKING_SESSION)).reply.resolve({ started: true, session: { id: "ws-1" } });
    fireEvent.click(card("p2"));
    let answer!: () => void;
    await payCash(till, (sale) => (answer = () => sale.reply.resolve({ receipt_number: "R-2" })));
    tab("settings");
    await waitFor(() => expect(document.querySelector('[data-view="cashier"]')).toBeNull());
    answer();
    await waitFor(() => expect(till.posSession.current().checkoutRunning).toBe(false));
    expect(till.posSession.current().shift).toMatchObject({ cashSalesCents: 24000n, totalSalesCents: 24000n });
    expect(till.posSession.guards.checkoutRunning.current).toBe(false);
    tab("cashier");
    await waitFor(() => expect(document.querySelector('[data-view="cashier"]')).toBeTruthy());
    expect(lines()).toStrictEqual([]);
  });
});

describe("sales before the working session", () => {
  it("a sale made while the working session is on its way counts in the closing dialog and on the Z-report", async () => {
    const till = signedInTill();
    renderWithOutbox(<CashierView platform={till.platform} />, undefined, till.posSession);
    const late = await till.call(WORKING_SESSION);
    fireEvent.click(card("p1"));
    await payCash(till, (sale) => sale.reply.resolve({ receipt_number: "R-1" }));
    await waitFor(() => expect(lines()).toStrictEqual([]));
    late.reply.resolve({ started: true, session: { id: "ws-9", opened_at: "2026-03-04T05:00:00Z", opening_float: "150.00" } });
    await waitFor(() => expect(till.posSession.current().activeSessionId).toBe("ws-9"));
    key("F9");
    expect([summary("cashier"), summary("float"), summary("cash")]).toStrictEqual(["ليلى الحربي", "150.00 ر.س", formatCents(18500n)]);
    type("counted-cash", "335.00");
    enter("counted-cash");
    (await till.call("pos/sessions/ws-9/close")).reply.resolve({ closed: true });
    await waitFor(() => expect(till.printed).toHaveLength(2));
    const report = till.printed[1]!.split("\n");
    expect(report[2]).toBe(`Opened: ${String(new Date("2026-03-04T05:00:00Z").getHours()).padStart(2, "0")}:00`);
    expect(report.slice(5, 11)).toStrictEqual([
      "Opening Float: 150.00 SAR",
      "Cash Sales: 185.00 SAR",
      "Card Sales: 0.00 SAR",
      "Total Sales: 185.00 SAR",
      "Expected Cash: 335.00 SAR",
      "Counted Cash: 335.00 SAR",
    ]);
  });

  it("without a working session the shift shows this till's sales alone, never the sample figures", async () => {
    const till = signedInTill();
    renderWithOutbox(<CashierView platform={till.platform} />, undefined, till.posSession);
    (await till.call(WORKING_SESSION)).reply.reject(new TypeError("Load failed"));
    fireEvent.click(card("p3"));
    await payCash(till, (sale) => sale.reply.reject(new TypeError("Load failed")));
    await waitFor(() => expect(lines()).toStrictEqual([]));
    key("F9");
    expect([summary("cashier"), summary("float"), summary("cash"), summary("card")]).toStrictEqual(["ليلى الحربي", "0.00 ر.س", formatCents(9500n), formatCents(0n)]);
    type("counted-cash", "95");
    enter("counted-cash");
    await waitFor(() => expect(till.printed).toHaveLength(2));
    expect(till.printed[1]).toContain("\nTotal Sales: 95.00 SAR\nExpected Cash: 95.00 SAR\n");
    // No working session: nothing to close at the server, and the banner and the report say the server never heard of the shift.
    expect(till.calls.filter((c) => c.endpoint.endsWith("/close"))).toStrictEqual([]);
    expect(till.printed[1]).toContain("\nServer: shift NOT recorded (this till only)\nShift successfully closed.\n");
    expect(banner()).toBe("لم يعلم السيرفر بالوردية #42 قط، فلم يُبلَّغ بإقفالها. أُقفلت الوردية محلياً وطُبع تقرير الـ Z-Report");
  });
});

describe("the shift's fields", () => {
  async function openDialog(till: ReturnType<typeof signedInTill>) {
    renderWithOutbox(<CashierView platform={till.platform} />, undefined, till.posSession);
    (await till.call(WORKING_SESSION)).reply.resolve({ started: true, session: { id: "ws-1" } });
    await waitFor(() => expect(till.posSession.current().activeSessionId).toBe("ws-1"));
    key("F9");
  }

  it("a count typed in Arabic-Indic digits is sent and printed in ASCII; the server's refusal is said with its code", async () => {
    const till = signedInTill();
    await openDialog(till);
    // Blank: Enter closes nothing, as the button is disabled.
    type("counted-cash", "  ");
    expect(enter("counted-cash")).toBe(true);
    type("counted-cash", " ٢٦٤٣ ");
    expect(enter("counted-cash")).toBe(true);
    const close = await till.call("pos/sessions/ws-1/close");
    expect(close.options).toStrictEqual({ method: "POST", body: { counted_cash: "2643" } });
    close.reply.reject(new HttpError(422, '{"error":{"code":"invalid_counted_cash","message":"no","retryable":false}}'));
    const text = "رفض السيرفر إقفال الوردية #42 — الرمز: 422 invalid_counted_cash. أُقفلت الوردية محلياً وطُبع تقرير الـ Z-Report";
    await waitFor(() => expect(banner()).toBe(text));
    expect(screen.getByRole("status").style.background).toBe("rgb(254, 226, 226)");
    expect(till.printed[0]).toContain("\nCounted Cash:  2643  SAR\n");
    expect(till.printed[0]).not.toMatch(/[\u0660-\u0669\u06f0-\u06f9\u066b]/);
    // Closed locally all the same.
    expect(shiftButton()).toBe("فتح وردية جديدة [F9]");
    expect(till.calls.filter((c) => c.endpoint.endsWith("/close"))).toHaveLength(1);
  });

  it("a close that never reached the server is said too", async () => {
    const till = signedInTill();
    await openDialog(till);
    type("counted-cash", "10");
    fireEvent.click(document.querySelector('[data-action="close-shift"]')!);
    (await till.call("pos/sessions/ws-1/close")).reply.reject(new TypeError("Load failed"));
    await waitFor(() => expect(banner()).toBe("تعذر إبلاغ السيرفر بإقفال الوردية #42. أُقفلت الوردية محلياً وطُبع تقرير الـ Z-Report"));
  });

  it("Enter in the opening float opens the shift with the float typed in Eastern Arabic digits", async () => {
    const till = signedInTill();
    await openDialog(till);
    type("counted-cash", "0");
    enter("counted-cash");
    (await till.call("pos/sessions/ws-1/close")).reply.resolve({ closed: true });
    await waitFor(() => expect(shiftButton()).toBe("فتح وردية جديدة [F9]"));
    key("F9");
    type("opening-float", "۳۰۰٫۵");
    expect(enter("opening-float")).toBe(true);
    const open = await till.call("pos/registers/reg_south_1/open-day");
    expect(open.options).toStrictEqual({ method: "POST", body: { opening_float: "300.50" } });
    open.reply.resolve({ started: true, session: { id: "ws-2" } });
    await waitFor(() => expect(banner()).toBe("تم فتح الوردية #43 بعهدة نقدية 300.50 ر.س"));
    expect(document.querySelectorAll("[data-dialog]")).toHaveLength(0);
  });

  it("F3 on a till signed in to a store says that it records no returns: no field, no invoice, no refund, no drawer", async () => {
    const till = signedInTill();
    renderWithOutbox(<CashierView platform={till.platform} />, undefined, till.posSession);
    key("F3");
    expect(document.querySelector('[data-dialog="returns"] [data-returns="not-recorded"]')?.textContent).toContain("هذه المحطة لا تسجّل المرتجعات");
    expect(document.querySelector("#return-receipt")).toBeNull();
    expect(document.querySelector('[data-action="find-receipt"]')).toBeNull();
    expect(screen.queryByText("تفاصيل الفاتورة #REC-2026-4201:")).toBeNull();
    expect(document.querySelector('[data-action="refund"]')).toBeNull();
    key("Escape");
    expect(document.querySelectorAll("[data-dialog]")).toHaveLength(0);
    expect(till.platform.printer.openCashDrawer).not.toHaveBeenCalled();
  });
});

describe("the till's life", () => {
  it("a sign-in again to the same store keeps the till; another store gets a new one, and the old one hears no more replies", async () => {
    const till = signedInTill();
    const first = await till.call(WORKING_SESSION);
    const again: AuthSession = { ...SESSION, token: "access-9" };
    expect(takeUpPosSession(till.posSession, till.platform, again)).toBe(till.posSession);
    const other: PosSession = takeUpPosSession(till.posSession, till.platform, { ...SESSION, tenant: { ...SESSION.tenant, id: "t_north" } });
    expect(other).not.toBe(till.posSession);
    // The old till's working session comes too late to change it.
    first.reply.resolve({ started: true, session: { id: "ws-1" } });
    await act(async () => {
      for (let i = 0; i < 5; i += 1) await Promise.resolve();
    });
    expect(till.posSession.current().activeSessionId).toBeNull();
    // The new one asked for its own.
    await waitFor(() => expect(till.calls.filter((c) => c.endpoint === WORKING_SESSION)).toHaveLength(2));
  });
});
