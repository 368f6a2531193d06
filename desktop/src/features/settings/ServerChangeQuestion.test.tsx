// @vitest-environment jsdom
import { cleanup, fireEvent, screen, waitFor } from "@testing-library/react";
import { afterEach, describe, expect, it, vi } from "vitest";
import type { Platform } from "../../platform";
import { fakePlatform, SESSION } from "../../testing/fake-platform";
import { renderWithOutbox, testOutbox } from "../../testing/outbox";
import { SettingsView } from "./SettingsView";

afterEach(() => {
  cleanup();
  vi.restoreAllMocks();
});

const SALE = { items: [{ variant_id: "p1", quantity: 1 }], payments: [{ method: "cash" as const, amount: "5.00" }] };
const FROM = "https://pos.example.com";

/** A settings view over an outbox holding one sale for `FROM` that its server has not taken. */
async function withWaitingSale() {
  const { platform } = fakePlatform({ address: FROM, session: SESSION });
  platform.http = { request: (() => new Promise(() => undefined)) as Platform["http"]["request"] };
  const outbox = testOutbox(platform);
  outbox.start(SESSION);
  void outbox.submit({ key: "pos_sale_1_7", registerId: "reg_south_1", body: SALE });
  await waitFor(() => expect(outbox.current().waiting).toBe(1));
  const onSaveUrl = vi.fn();
  renderWithOutbox(<SettingsView platform={platform} currentApiUrl={FROM} onSaveUrl={onSaveUrl} />, outbox);
  const save = (typed: string) => {
    fireEvent.input(document.getElementById("settings-server-url")!, { target: { value: typed } });
    fireEvent.click(document.querySelector<HTMLElement>('[data-action="save-server"]')!);
  };
  return { outbox, onSaveUrl, save };
}

const leaveLines = () => [...document.querySelectorAll<HTMLElement>('[data-dialog="leave"] [data-leave-line]')].map((p) => p.textContent);

describe("saving the server address while sales wait", () => {
  it("another server: asks first, naming the sale, and saves only when told to", async () => {
    const { onSaveUrl, save } = await withWaitingSale();
    save("https://other.example.com");
    await waitFor(() => expect(document.querySelector('[data-dialog="leave"]')).not.toBeNull());
    expect(screen.getByText("تغيير عنوان الخادم؟")).toBeTruthy();
    const lines = leaveLines();
    expect(lines[0]).toBe(
      `1 من المبيعات لم تصل بعد إلى الخادم ${FROM}: لا تُرسل إلى https://other.example.com، وتبقى محفوظة في قائمة المبيعات وتُرسل بعد تسجيل الدخول إلى المتجر ${SESSION.tenant.name} على الخادم ${FROM}`,
    );
    expect(lines.some((line) => line?.includes("pos_sale_1_7"))).toBe(true);
    expect(onSaveUrl).not.toHaveBeenCalled();

    fireEvent.click(document.querySelector<HTMLElement>('[data-dialog="leave"] [data-leave="stay"]')!);
    await waitFor(() => expect(document.querySelector('[data-dialog="leave"]')).toBeNull());
    expect(onSaveUrl).not.toHaveBeenCalled();

    save("https://other.example.com");
    await waitFor(() => expect(document.querySelector('[data-dialog="leave"]')).not.toBeNull());
    fireEvent.click(document.querySelector<HTMLElement>('[data-dialog="leave"] [data-leave="leave"]')!);
    expect(onSaveUrl.mock.calls).toStrictEqual([["https://other.example.com"]]);
  });

  it.each([
    ["the same server in another form", `${FROM}/api/v1/`],
    ["an address the check refuses (the shell refuses it too)", "http://pos.example.com"],
  ])("%s: saved at once, nothing asked", async (_name, typed) => {
    const { onSaveUrl, save } = await withWaitingSale();
    save(typed);
    await waitFor(() => expect(onSaveUrl.mock.calls).toStrictEqual([[typed]]));
    expect(document.querySelector('[data-dialog="leave"]')).toBeNull();
  });
});
