// @vitest-environment jsdom
import { act, cleanup, fireEvent, render as renderBare, screen, waitFor, within } from "@testing-library/react";
import { afterEach, describe, expect, it } from "vitest";
import type { HttpRequestOptions, Platform } from "../../platform";
import { HttpError } from "../../platform/contract/http-error";
import { fakePlatform, SESSION } from "../../testing/fake-platform";
import { renderWithOutbox, testOutbox } from "../../testing/outbox";
import { createLogger } from "../../shared/log";
import { formatSar } from "../../shared/money";
import { asciiDigits } from "../../shared/digits";
import { createSalesOutbox } from "../sales-outbox";
import { madeAt } from "../sales-outbox/OutboxList";
import { AppShell } from "./AppShell";

afterEach(cleanup);

const REFUSAL = '{"error":{"code":"invalid_items","message":"unknown variant","retryable":false}}';

/** A store server whose answer to each sale the test sets by its key; the rest of the calls never answer. */
function serverByKey(platform: Platform) {
  const answers = new Map<string, () => unknown>();
  const sent: string[] = [];
  platform.http = {
    request: (async (endpoint: string, options?: HttpRequestOptions) => {
      if (!endpoint.endsWith("/sales")) return new Promise(() => undefined);
      const key = options?.headers?.["Idempotency-Key"] ?? "";
      sent.push(key);
      const answer = answers.get(key)?.() ?? new TypeError("Load failed");
      if (answer instanceof Error) throw answer;
      return answer;
    }) as Platform["http"]["request"],
  };
  return { answers, sent };
}

const body = (amount: string, method: "cash" | "card") => ({ items: [{ variant_id: "p1", quantity: 1 }], payments: [{ method, amount }] });
const outboxButton = (name: string) => document.querySelector<HTMLButtonElement>(`.workstation__topbar-actions [data-outbox="${name}"]`);
const entry = (key: string) => document.querySelector<HTMLElement>(`[data-outbox-entry="${key}"]`)!;

function shell(platform: Platform, outbox = testOutbox(platform)) {
  return renderWithOutbox(
    <AppShell platform={platform} session={SESSION} onLogout={() => undefined} apiBaseUrl="https://pos.example.com" onSaveUrl={() => undefined} />,
    outbox,
  );
}

describe("the outbox in the workstation's frame", () => {
  it("counts waiting and refused sales as buttons that open one list; a resend delivers the refused sale", async () => {
    const { platform } = fakePlatform({ session: SESSION });
    const { answers, sent } = serverByKey(platform);
    const { outbox } = shell(platform);
    expect(document.querySelector("[data-outbox]")).toBeNull();

    answers.set("k-refused", () => new HttpError(422, REFUSAL));
    await act(async () => {
      await outbox.submit({ key: "k-waiting", registerId: "reg_south_1", body: body("185.00", "cash") });
      await outbox.submit({ key: "k-refused", registerId: "reg_south_1", body: body("95.00", "card") });
    });
    await waitFor(() => expect(outboxButton("waiting")?.textContent).toBe("⏳ 1 بانتظار الإرسال"));
    expect(outboxButton("refused")?.textContent).toBe("⚠ 1 مرفوضة");
    expect(outboxButton("refused")?.tagName).toBe("BUTTON");

    fireEvent.click(outboxButton("waiting")!);
    await waitFor(() => expect(document.querySelectorAll("[data-outbox-entry]")).toHaveLength(2));
    const dialog = document.querySelector<HTMLElement>('[data-dialog="outbox"]')!;
    expect(within(dialog).getByText("المبيعات التي لم تصل إلى السيرفر")).toBeTruthy();
    const waiting = entry("k-waiting");
    expect(waiting.dataset.state).toBe("pending");
    expect(waiting.textContent).toContain(formatSar("185.00"));
    expect(waiting.textContent).toContain("نقدي");
    expect(waiting.textContent).toContain("بانتظار الإرسال");
    expect(waiting.querySelector('[data-field="key"]')?.textContent).toBe("k-waiting");
    expect(waiting.querySelector('[data-field="error"]')?.textContent).toBe("آخر خطأ: — • بلا رد");
    expect(waiting.querySelector("button")).toBeNull();
    const refused = entry("k-refused");
    expect(refused.dataset.state).toBe("refused");
    expect(refused.textContent).toContain("بطاقة");
    expect(refused.textContent).toContain("مرفوض");
    expect(refused.querySelector('[data-field="error"]')?.textContent).toBe("آخر خطأ: invalid_items • HTTP 422");
    // One button only, and nothing that deletes.
    expect([...refused.querySelectorAll("button")].map((b) => b.textContent)).toStrictEqual(["إعادة الإرسال"]);

    answers.set("k-refused", () => ({ order_id: "o-1", receipt_number: "R-1" }));
    const before = sent.filter((key) => key === "k-refused").length;
    fireEvent.click(within(refused).getByText("إعادة الإرسال"));
    await waitFor(() => expect(document.querySelector('[data-outbox-entry="k-refused"]')).toBeNull());
    expect(sent.filter((key) => key === "k-refused").length).toBe(before + 1);
    await waitFor(() => expect(outboxButton("refused")).toBeNull());
    expect(outboxButton("waiting")?.textContent).toBe("⏳ 1 بانتظار الإرسال");

    fireEvent.click(within(dialog).getByText("إغلاق"));
    expect(document.querySelector('[data-dialog="outbox"]')).toBeNull();
  });

  it("\"إعادة إرسال الكل\" sends every refused sale again, once each, and shows only while a sale is refused", async () => {
    const { platform } = fakePlatform({ session: SESSION });
    const { answers, sent } = serverByKey(platform);
    const { outbox } = shell(platform);
    for (const key of ["r1", "r2", "r3"]) answers.set(key, () => new HttpError(422, REFUSAL));
    await act(async () => {
      for (const key of ["r1", "r2", "r3", "w1"]) await outbox.submit({ key, registerId: "reg_south_1", body: body("5.00", "cash") });
    });
    await waitFor(() => expect(outboxButton("refused")?.textContent).toBe("⚠ 3 مرفوضة"));
    fireEvent.click(outboxButton("refused")!);
    await waitFor(() => expect(document.querySelectorAll('[data-outbox-entry][data-state="refused"]')).toHaveLength(3));
    const dialog = document.querySelector<HTMLElement>('[data-dialog="outbox"]')!;
    const all = dialog.querySelectorAll<HTMLButtonElement>('[data-action="resend-all"]');
    expect([...all].map((b) => b.textContent)).toStrictEqual(["إعادة إرسال الكل"]);

    for (const key of ["r1", "r2", "r3"]) answers.set(key, () => ({ receipt_number: `R-${key}` }));
    fireEvent.click(all[0]!);
    await waitFor(() => expect(document.querySelectorAll("[data-outbox-entry]")).toHaveLength(1));
    expect(entry("w1").dataset.state).toBe("pending");
    expect(["r1", "r2", "r3"].map((key) => sent.filter((k) => k === key).length)).toStrictEqual([2, 2, 2]);
    expect(dialog.querySelector('[data-action="resend-all"]')).toBeNull();
    await waitFor(() => expect(outboxButton("refused")).toBeNull());
  });

  it("each sale shows when it was made: a Gregorian date with its year, and the time", async () => {
    const { platform } = fakePlatform({ session: SESSION });
    serverByKey(platform);
    const { outbox } = shell(platform);
    await act(async () => void (await outbox.submit({ key: "k1", registerId: "reg_south_1", body: body("5.00", "cash") })));
    const [sale] = await outbox.entries();
    fireEvent.click(outboxButton("waiting")!);
    await waitFor(() => expect(entry("k1")).toBeTruthy());
    const made = new Date(sale!.createdAt);
    const pad = (n: number) => String(n).padStart(2, "0");
    const shown = asciiDigits(entry("k1").textContent ?? "");
    for (const part of [String(made.getFullYear()), pad(made.getMonth() + 1), pad(made.getDate())]) expect(shown).toContain(part);
    expect(entry("k1").textContent).toContain(madeAt(sale!.createdAt));
    // A fixed moment, whatever the engine's own calendar for ar-SA.
    expect(asciiDigits(madeAt(new Date(2026, 6, 4, 10, 30).getTime()))).toMatch(/^04\u200f?\/07\u200f?\/2026[،,] 10:30/);
  });

  it("the refused count opens the same list", async () => {
    const { platform } = fakePlatform({ session: SESSION });
    const { answers } = serverByKey(platform);
    const { outbox } = shell(platform);
    answers.set("k1", () => new HttpError(422, REFUSAL));
    await act(async () => void (await outbox.submit({ key: "k1", registerId: "reg_south_1", body: body("5.00", "cash") })));
    await waitFor(() => expect(outboxButton("refused")).toBeTruthy());
    fireEvent.click(outboxButton("refused")!);
    await waitFor(() => expect(entry("k1").dataset.state).toBe("refused"));
  });

  it("while sales are kept in memory only, a red warning says how many would be lost, and opens the list", async () => {
    const { platform } = fakePlatform({ session: SESSION });
    serverByKey(platform);
    const outbox = createSalesOutbox(platform, createLogger(() => undefined, { level: "error", sink: "ui" }), {
      openStore: () => Promise.reject(new Error("no IndexedDB")),
    });
    shell(platform, outbox);
    expect(screen.queryByRole("alert")).toBeNull();
    await act(async () => {
      await outbox.submit({ key: "k1", registerId: "reg_south_1", body: body("5.00", "cash") });
      await outbox.submit({ key: "k2", registerId: "reg_south_1", body: body("7.00", "card") });
    });
    await waitFor(() => expect(screen.getByRole("alert").querySelector("strong")?.textContent).toBe("2"));
    expect(screen.getByRole("alert").textContent).toContain("تُفقد إذا توقفت المحطة الآن");
    fireEvent.click(within(screen.getByRole("alert")).getByText("عرض المبيعات"));
    await waitFor(() => expect(document.querySelectorAll('[data-outbox-entry][data-on-disk="false"]')).toHaveLength(2));
    expect(entry("k1").textContent).toContain("غير محفوظ على الجهاز");
  });

  it("the view behind the open list takes no shortcut; Escape closes the list and the view's keys work again", async () => {
    const { platform } = fakePlatform({ session: SESSION });
    serverByKey(platform);
    const { outbox } = shell(platform);
    await act(async () => void (await outbox.submit({ key: "k1", registerId: "reg_south_1", body: body("5.00", "cash") })));
    await waitFor(() => expect(outboxButton("waiting")).toBeTruthy());
    fireEvent.click(document.querySelector<HTMLElement>('[data-product="p1"]')!);
    fireEvent.click(outboxButton("waiting")!);
    await waitFor(() => expect(document.querySelector('[data-dialog="outbox"]')).toBeTruthy());
    const press = (key: string) =>
      act(() => void (document.activeElement ?? document.body).dispatchEvent(new KeyboardEvent("keydown", { key, bubbles: true, cancelable: true })));
    press("F1");
    press("F9");
    expect([...document.querySelectorAll<HTMLElement>("[data-dialog]")].map((d) => d.dataset.dialog)).toStrictEqual(["outbox"]);
    press("Escape");
    expect(document.querySelector("[data-dialog]")).toBeNull();
    press("F1");
    expect([...document.querySelectorAll<HTMLElement>("[data-dialog]")].map((d) => d.dataset.dialog)).toStrictEqual(["payment"]);
  });

  it("without its provider the outbox hook refuses to start a second sender", () => {
    const { platform } = fakePlatform({ session: SESSION });
    const quiet = console.error;
    console.error = () => undefined;
    try {
      expect(() =>
        // Rendered bare, as a view outside the page's entry would be.
        renderBare(<AppShell platform={platform} session={SESSION} apiBaseUrl="x" onSaveUrl={() => undefined} />),
      ).toThrow(/SalesOutboxContext/);
    } finally {
      console.error = quiet;
    }
  });
});
