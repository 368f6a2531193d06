// @vitest-environment jsdom
// The till from the root's side: taken up when the session is read, before the workstation's
// first render; kept while the session is read again; dropped at sign-out.
import { act, cleanup, fireEvent, screen, waitFor } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { afterEach, describe, expect, it } from "vitest";
import type { HttpRequestOptions } from "../../platform";
import { fakePlatform, SESSION } from "../../testing/fake-platform";
import { renderWithOutbox } from "../../testing/outbox";
import { SAMPLE_STOCK_REPLY } from "../../testing/store-stock";
import { App } from "../App";

afterEach(cleanup);

/** A till signed in to a store server that answers at once, recording whether the workstation was on screen at each call. */
function storeServer() {
  const fake = fakePlatform({ address: "https://pos.example.com", session: SESSION });
  fake.platform.kind = "native";
  const calls: Array<{ endpoint: string; workstationShown: boolean }> = [];
  fake.platform.http = {
    request: (async (endpoint: string, _options?: HttpRequestOptions) => {
      calls.push({ endpoint, workstationShown: document.querySelector(".workstation") !== null });
      if (endpoint.endsWith("/working-session")) return { started: true, session: { id: "ws-1" } };
      if (endpoint.startsWith("pos/stock")) return SAMPLE_STOCK_REPLY;
      throw new TypeError("Load failed");
    }) as typeof fake.platform.http.request,
  };
  return { ...fake, calls };
}

const lines = () => [...document.querySelectorAll<HTMLElement>(".pos-cart__item")].map((line) => line.dataset.line);

describe("the till's lifetime", () => {
  it("its working session is asked for as soon as the session is read, before the workstation is drawn", async () => {
    const { platform, calls } = storeServer();
    renderWithOutbox(<App platform={platform} />);
    await screen.findByRole("button", { name: "تسجيل الخروج" });
    await waitFor(() => expect(calls.map((c) => c.endpoint)).toContain("pos/registers/reg_south_1/working-session"));
    expect(calls.find((c) => c.endpoint.endsWith("/working-session"))?.workstationShown).toBe(false);
  });

  it("a second reading of the session keeps the cart; sign-out drops it, and the next sign-in starts afresh", async () => {
    const user = userEvent.setup();
    const { platform, auth, runtime, calls } = storeServer();
    renderWithOutbox(<App platform={platform} />);
    await screen.findByRole("button", { name: "تسجيل الخروج" });
    fireEvent.click(document.querySelector('[data-product="p2"]')!);
    await waitFor(() => expect(lines()).toStrictEqual(["p2"]));
    fireEvent.click(document.querySelector('[data-product="p2"]')!);
    await waitFor(() => expect(document.querySelector('[data-line="p2"] [data-quantity]')?.textContent).toBe("2"));
    key("F2");
    await waitFor(() => expect(lines()).toStrictEqual([]));
    fireEvent.click(document.querySelector('[data-product="p5"]')!);
    await waitFor(() => expect(lines()).toStrictEqual(["p5"]));

    // An address saved in the settings reads the session again: the same store, the same till.
    await user.click(document.querySelector('[data-tab="settings"]')!);
    await waitFor(() => expect(document.querySelector('[data-view="settings"]')).toBeTruthy());
    const reads = auth.getSession.mock.calls.length;
    await user.click(document.querySelector('[data-action="save-server"]')!);
    await waitFor(() => expect(auth.getSession.mock.calls.length).toBe(reads + 1));
    await act(async () => {
      await auth.getSession.mock.results.at(-1)?.value;
    });
    await user.click(document.querySelector('[data-tab="cashier"]')!);
    await waitFor(() => expect(lines()).toStrictEqual(["p5"]));
    expect(document.querySelector('[data-action="held"]')?.textContent).toBe("📋 المعلقة (1) [F2]");

    await user.click(screen.getByRole("button", { name: "تسجيل الخروج" }));
    // The held cart is at risk: signing out asks first, and leaving goes on.
    const leave = await waitFor(() => {
      const button = document.querySelector<HTMLElement>('[data-dialog="leave"] [data-leave="leave"]');
      expect(button).toBeTruthy();
      return button!;
    });
    await user.click(leave);
    await screen.findByText("تسجيل الدخول إلى محطة العمل ونقطة البيع");
    await user.type(screen.getByLabelText(/البريد الإلكتروني/), "layla@quellor.test");
    await user.type(screen.getByLabelText(/كلمة المرور/), "quellor-demo{Enter}");
    await screen.findByRole("button", { name: "تسجيل الخروج" });
    expect(runtime.saveApiBaseUrl).toHaveBeenCalledTimes(1);
    await waitFor(() => expect(document.querySelector('[data-view="cashier"]')).toBeTruthy());
    expect(lines()).toStrictEqual([]);
    expect(document.querySelector('[data-action="held"]')?.textContent).toBe("📋 المعلقة (0) [F2]");
    // The new till asked for its own working session.
    await waitFor(() => expect(calls.filter((c) => c.endpoint.endsWith("/working-session"))).toHaveLength(2));
  });
});

function key(value: string) {
  act(() => void window.dispatchEvent(new KeyboardEvent("keydown", { key: value, bubbles: true, cancelable: true })));
}
