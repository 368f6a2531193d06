// @vitest-environment jsdom
import { act, cleanup, fireEvent, render, waitFor } from "@testing-library/react";
import { afterEach, describe, expect, it, vi } from "vitest";
import type { HttpRequestOptions, Platform } from "../../platform";
import { createLogger } from "../../shared/log";
import { fakePlatform, SESSION } from "../../testing/fake-platform";
import { renderWithOutbox, testOutbox } from "../../testing/outbox";
import { createSalesOutbox, SalesOutboxContext, type OutboxCounts, type SalesOutbox } from "../sales-outbox";
import { AppShell } from "../shell/AppShell";
import { useSignOutQuestion, WindowCloseQuestion } from "./LeaveQuestion";

afterEach(() => {
  cleanup();
  vi.restoreAllMocks();
});

const SALE = { items: [{ variant_id: "p1", quantity: 1 }], payments: [{ method: "cash" as const, amount: "5.00" }] };
const NOTHING: OutboxCounts = { waiting: 0, refused: 0, notOnDisk: 0, waitingForSignIn: false, noRegister: 0, elsewhere: [] };

/** Sale sends that hang until the test answers them, in order. */
function heldSends(platform: Platform) {
  const answers: ((value: unknown) => void)[] = [];
  platform.http = {
    request: ((endpoint: string, _options?: HttpRequestOptions) =>
      endpoint.endsWith("/sales") ? new Promise<unknown>((resolve) => answers.push(resolve)) : new Promise(() => undefined)) as Platform["http"]["request"],
  };
  return answers;
}

/** An outbox whose disk refuses every sale: what it takes lives in memory only. */
function memoryOnlyOutbox(platform: Platform): SalesOutbox {
  return createSalesOutbox(platform, createLogger(() => undefined, { level: "error", sink: "ui" }), {
    openStore: () => Promise.reject(new Error("no IndexedDB")),
  });
}

/** Starts a sale's first send, which hangs: it waits in the outbox. */
async function sellInto(outbox: SalesOutbox, key: string): Promise<void> {
  void outbox.submit({ key, registerId: "reg_south_1", body: SALE });
  await waitFor(() => expect(outbox.current().waiting).toBeGreaterThan(0));
}

const leaveDialog = () => document.querySelector<HTMLElement>('[data-dialog="leave"]');
const lines = () => [...document.querySelectorAll<HTMLElement>("[data-leave-line]")].map((p) => [p.dataset.leaveLine, p.textContent]);
const press = (which: "leave" | "stay") => fireEvent.click(leaveDialog()!.querySelector<HTMLElement>(`[data-leave="${which}"]`)!);

/** What the shell sends when the window's close button is pressed. */
function askToClose(): boolean {
  const event = new Event("beforeunload", { cancelable: true });
  act(() => void window.dispatchEvent(event));
  return event.defaultPrevented;
}

describe("signing out", () => {
  function shell(platform: Platform, outbox: SalesOutbox, onLogout: () => void) {
    return renderWithOutbox(
      <AppShell platform={platform} session={SESSION} onLogout={onLogout} apiBaseUrl="https://pos.example.com" onSaveUrl={() => undefined} />,
      outbox,
    );
  }
  const signOutButton = () => document.querySelector<HTMLElement>(".workstation__topbar-actions button[title='تسجيل الخروج من المحطة']")!;

  it("with nothing at risk signs out at once", async () => {
    const { platform } = fakePlatform({ session: SESSION });
    heldSends(platform);
    const onLogout = vi.fn();
    const { outbox } = shell(platform, testOutbox(platform), onLogout);
    await waitFor(() => expect(outbox.current()).toStrictEqual(NOTHING));
    fireEvent.click(signOutButton());
    expect(onLogout).toHaveBeenCalledTimes(1);
    expect(leaveDialog()).toBeNull();
  });

  it("with a sale in memory only asks first, naming it; the cashier can stay or still sign out", async () => {
    const { platform } = fakePlatform({ session: SESSION });
    heldSends(platform);
    const onLogout = vi.fn();
    const outbox = memoryOnlyOutbox(platform);
    shell(platform, outbox, onLogout);
    await sellInto(outbox, "k1");
    await waitFor(() => expect(outbox.current().notOnDisk).toBe(1));

    fireEvent.click(signOutButton());
    await waitFor(() => expect(leaveDialog()).toBeTruthy());
    expect(onLogout).not.toHaveBeenCalled();
    expect(leaveDialog()!.querySelector("h3")?.textContent).toBe("تسجيل الخروج؟");
    expect(lines()).toStrictEqual([
      ["lost", "تحذير: 1 من المبيعات غير محفوظة على الجهاز — لا تُرسل قبل تسجيل الدخول من جديد، وتُفقد إذا أُغلقت المحطة قبل ذلك"],
      ["kept", "1 من المبيعات لم يؤكدها السيرفر بعد؛ تُرسل تلقائياً بعد تسجيل الدخول من جديد إلى المتجر نفسه"],
    ]);
    press("stay");
    expect(leaveDialog()).toBeNull();
    expect(onLogout).not.toHaveBeenCalled();

    fireEvent.click(signOutButton());
    await waitFor(() => expect(leaveDialog()).toBeTruthy());
    press("leave");
    expect(onLogout).toHaveBeenCalledTimes(1);
    expect(leaveDialog()).toBeNull();
  });

  it("names the held carts it is handed", async () => {
    function Probe({ heldCarts, onLogout }: { heldCarts: number; onLogout: () => void }) {
      const signOut = useSignOutQuestion(NOTHING, heldCarts, onLogout);
      return (
        <>
          <button type="button" data-probe onClick={signOut.request}>
            out
          </button>
          {signOut.dialog}
        </>
      );
    }
    const onLogout = vi.fn();
    const { rerender } = render(<Probe heldCarts={0} onLogout={onLogout} />);
    fireEvent.click(document.querySelector("[data-probe]")!);
    expect(onLogout).toHaveBeenCalledTimes(1);

    rerender(<Probe heldCarts={2} onLogout={onLogout} />);
    fireEvent.click(document.querySelector("[data-probe]")!);
    await waitFor(() => expect(leaveDialog()).toBeTruthy());
    expect(lines()).toStrictEqual([["lost", "تحذير: 2 من الفواتير المعلقة في الانتظار — تُحذف عند تسجيل الخروج"]]);
    expect(onLogout).toHaveBeenCalledTimes(1);
    press("leave");
    expect(onLogout).toHaveBeenCalledTimes(2);
  });
});

describe("closing the window", () => {
  function guard(outbox: SalesOutbox) {
    return render(
      <SalesOutboxContext value={outbox}>
        <WindowCloseQuestion />
      </SalesOutboxContext>,
    );
  }

  it("with nothing at risk lets the close go and asks nothing", async () => {
    const { platform } = fakePlatform({ session: SESSION });
    const outbox = testOutbox(platform);
    guard(outbox);
    await waitFor(() => expect(outbox.current()).toStrictEqual(NOTHING));
    expect(askToClose()).toBe(false);
    expect(leaveDialog()).toBeNull();
  });

  it("with a waiting sale keeps the window and asks; staying keeps it, leaving closes it without asking again", async () => {
    const { platform } = fakePlatform({ session: SESSION });
    heldSends(platform);
    const outbox = testOutbox(platform);
    guard(outbox);
    await sellInto(outbox, "k1");

    expect(askToClose()).toBe(true);
    await waitFor(() => expect(leaveDialog()).toBeTruthy());
    expect(leaveDialog()!.querySelector("h3")?.textContent).toBe("إغلاق المحطة؟");
    expect(lines()).toStrictEqual([["kept", "1 من المبيعات لم يؤكدها السيرفر بعد؛ محفوظة على الجهاز وتُرسل تلقائياً عند تشغيل المحطة من جديد"]]);
    const close = vi.spyOn(window, "close").mockImplementation(() => undefined);
    press("stay");
    expect(leaveDialog()).toBeNull();
    expect(close).not.toHaveBeenCalled();

    expect(askToClose()).toBe(true);
    await waitFor(() => expect(leaveDialog()).toBeTruthy());
    // The engine fires `beforeunload` again inside `window.close()`.
    const askedAgain: boolean[] = [];
    close.mockImplementation(() => void askedAgain.push(askToClose()));
    press("leave");
    expect(close).toHaveBeenCalledTimes(1);
    expect(askedAgain).toStrictEqual([false]);
    expect(leaveDialog()).toBeNull();
    // Had the window stayed, the next close would ask again.
    expect(askToClose()).toBe(true);
  });

  it("names the sales kept in memory only as lost", async () => {
    const { platform } = fakePlatform({ session: SESSION });
    heldSends(platform);
    const outbox = memoryOnlyOutbox(platform);
    guard(outbox);
    await sellInto(outbox, "k1");
    await waitFor(() => expect(outbox.current().notOnDisk).toBe(1));
    expect(askToClose()).toBe(true);
    await waitFor(() => expect(leaveDialog()).toBeTruthy());
    expect(lines()).toStrictEqual([
      ["lost", "تحذير: 1 من المبيعات غير محفوظة على الجهاز — تُفقد إذا أُغلقت المحطة الآن"],
      ["kept", "1 من المبيعات لم يؤكدها السيرفر بعد؛ المحفوظ منها على الجهاز يُرسل تلقائياً عند تشغيل المحطة من جديد"],
    ]);
  });

  it("the question goes once the sales at risk reach the server, and the next close goes at once", async () => {
    const { platform } = fakePlatform({ session: SESSION });
    const answers = heldSends(platform);
    const outbox = testOutbox(platform);
    guard(outbox);
    await sellInto(outbox, "k1");
    expect(askToClose()).toBe(true);
    await waitFor(() => expect(leaveDialog()).toBeTruthy());

    await waitFor(() => expect(answers).toHaveLength(1));
    await act(async () => answers[0]!({ receipt_number: "R-1", order_id: "o-1" }));
    await waitFor(() => expect(leaveDialog()).toBeNull());
    expect(outbox.current()).toStrictEqual(NOTHING);
    expect(askToClose()).toBe(false);
  });
});
