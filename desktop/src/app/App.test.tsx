// @vitest-environment jsdom
import { act, cleanup, render, screen, waitFor, within } from "@testing-library/react";
import { renderWithOutbox } from "../testing/outbox";
import userEvent from "@testing-library/user-event";
import { FIELD_BURST_GAP_MS } from "../features/auth/field-burst";
import { afterEach, describe, expect, it, vi } from "vitest";
import { MESSAGES } from "../shared/i18n";
import type { HttpRequestOptions, Platform } from "../platform";
import { SESSION, deferred, fakePlatform } from "../testing/fake-platform";
import { App } from "./App";

afterEach(() => {
  cleanup();
  vi.useRealTimers();
  window.location.hash = "";
});

const ar = (key: keyof typeof MESSAGES) => MESSAGES[key].ar;
const RESTORING = "جارٍ استعادة الجلسة والتحقق من محطة التشغيل...";
const SIGN_IN_LINE = "تسجيل الدخول إلى محطة العمل ونقطة البيع";
const CHANGE_ADDRESS = "⚙️ تغيير عنوان خادم المنظومة (Server URL)";

function bootMain(): HTMLElement {
  const main = document.querySelector("main.boot");
  if (!(main instanceof HTMLElement)) throw new Error("no boot screen");
  return main;
}

const addressField = () => screen.getByPlaceholderText(ar("boot.serverUrlPlaceholder"));
const saveButton = () => screen.getByRole("button", { name: ar("boot.saveAndConnect") });

describe("address check", () => {
  it("shows the checking screen until the stored address is known", async () => {
    const { platform, runtime } = fakePlatform();
    const read = deferred<string | null>();
    runtime.apiBaseUrl.mockReturnValueOnce(read.promise);
    renderWithOutbox(<App platform={platform} />);

    expect(bootMain().className).toBe("boot");
    expect(within(bootMain()).getByText("Quellor").className).toBe("boot__brand");
    expect(screen.getByRole("status")).toHaveProperty("textContent", ar("boot.checking"));
    expect(screen.getByRole("status").className).toBe("boot__checking");
    expect(screen.queryByRole("textbox")).toBeNull();

    await act(async () => read.resolve(null));
    expect(screen.getByRole("heading").textContent).toBe(ar("boot.unconfigured"));
  });

  it.each<[string, string | null, keyof typeof MESSAGES]>([
    ["no address", null, "boot.unconfigured"],
    ["a blank address", "  \t ", "boot.unconfigured"],
    ["a host without scheme", "pos.example.com:8443", "boot.invalid"],
    ["an ftp address", "ftp://pos.example.com", "boot.invalid"],
    ["an address with a query", "https://pos.example.com/?store=north", "boot.invalid"],
    ["plain http to another host", "http://pos.example.com", "boot.insecure"],
  ])("%s blocks with its reason and offers the address form", async (_name, address, text) => {
    const { platform, auth } = fakePlatform({ address });
    renderWithOutbox(<App platform={platform} />);

    const heading = await screen.findByRole("heading", { name: ar(text) });
    expect(heading.className).toBe("boot__state");
    expect(bootMain().className).toBe("boot boot--blocked");
    // The boot screen follows the document's direction; it sets none of its own.
    expect(bootMain().hasAttribute("dir")).toBe(false);
    const form = bootMain().querySelector("form");
    expect(form?.className).toBe("boot__form");
    expect(addressField().id).toBe("server-url-input");
    expect(addressField().className).toBe("boot__input");
    expect(addressField().getAttribute("spellcheck")).toBe("false");
    expect(screen.getByLabelText(ar("boot.configureTitle"))).toBe(addressField());
    expect(saveButton().className).toBe("boot__button");
    expect(auth.getSession).not.toHaveBeenCalled();
  });

  it("a failed address read counts as invalid", async () => {
    const { platform, runtime } = fakePlatform();
    runtime.apiBaseUrl.mockRejectedValueOnce("unknown path");
    renderWithOutbox(<App platform={platform} />);
    expect(await screen.findByRole("heading", { name: ar("boot.invalid") })).toBeTruthy();
  });

  it("a platform that cannot store an address shows no form", async () => {
    const { platform } = fakePlatform({ cannotSave: true });
    renderWithOutbox(<App platform={platform} />);
    await screen.findByRole("heading", { name: ar("boot.unconfigured") });
    expect(bootMain().querySelector("form")).toBeNull();
  });
});

describe("saving an address from the boot screen", () => {
  it("does nothing for a blank field and sends the trimmed text otherwise", async () => {
    const user = userEvent.setup();
    const { platform, runtime } = fakePlatform();
    renderWithOutbox(<App platform={platform} />);
    await screen.findByRole("heading", { name: ar("boot.unconfigured") });

    await user.type(addressField(), "   ");
    await user.click(saveButton());
    expect(runtime.saveApiBaseUrl).not.toHaveBeenCalled();

    await user.clear(addressField());
    await user.type(addressField(), " https://pos.example.com/ {Enter}");
    expect(runtime.saveApiBaseUrl.mock.calls).toStrictEqual([["https://pos.example.com/"]]);
  });

  it("after a save the address and session are checked again, with the restoring card once", async () => {
    const user = userEvent.setup();
    const { platform, runtime, auth } = fakePlatform();
    const sessionRead = deferred<null>();
    auth.getSession.mockReturnValueOnce(sessionRead.promise);
    renderWithOutbox(<App platform={platform} />);
    await screen.findByRole("heading", { name: ar("boot.unconfigured") });

    await user.type(addressField(), "https://pos.example.com");
    await user.click(saveButton());

    const card = await screen.findByRole("status");
    expect(card.className).toBe("boot__card");
    expect(within(card).getByRole("heading").textContent).toBe("كويلور QUELLOR");
    expect(within(card).getByRole("heading").className).toBe("boot__title");
    expect(within(card).getByText(RESTORING).className).toBe("boot__lead");
    expect(card.parentElement?.className).toBe("boot");
    expect(card.parentElement?.getAttribute("dir")).toBe("rtl");

    await act(async () => sessionRead.resolve(null));
    expect(await screen.findByText(SIGN_IN_LINE)).toBeTruthy();
    expect(runtime.apiBaseUrl).toHaveBeenCalledTimes(2);
    expect(auth.getSession).toHaveBeenCalledTimes(1);
  });

  it("an address the shell refuses changes nothing, and the field keeps its text", async () => {
    const user = userEvent.setup();
    const { platform, runtime } = fakePlatform();
    runtime.saveApiBaseUrl.mockResolvedValue(false);
    renderWithOutbox(<App platform={platform} />);
    await screen.findByRole("heading", { name: ar("boot.unconfigured") });

    await user.type(addressField(), "http://pos.example.com{Enter}");
    await waitFor(() => expect(runtime.saveApiBaseUrl).toHaveBeenCalledTimes(1));
    expect(runtime.apiBaseUrl).toHaveBeenCalledTimes(1);
    expect(screen.getByRole("heading").textContent).toBe(ar("boot.unconfigured"));
    expect(addressField()).toHaveProperty("value", "http://pos.example.com");
  });

  it("a stored address that still fails the check shows the new reason and keeps the field", async () => {
    const user = userEvent.setup();
    const { platform } = fakePlatform();
    renderWithOutbox(<App platform={platform} />);
    await screen.findByRole("heading", { name: ar("boot.unconfigured") });

    await user.type(addressField(), "http://pos.example.com{Enter}");
    expect(await screen.findByRole("heading", { name: ar("boot.insecure") })).toBeTruthy();
    expect(addressField()).toHaveProperty("value", "http://pos.example.com");
  });

  it("a slow address read that was started again is dropped", async () => {
    const user = userEvent.setup();
    const { platform, runtime } = fakePlatform();
    renderWithOutbox(<App platform={platform} />);
    await screen.findByRole("heading", { name: ar("boot.unconfigured") });

    const slow = deferred<string | null>();
    const fast = deferred<string | null>();
    runtime.apiBaseUrl.mockReturnValueOnce(slow.promise).mockReturnValueOnce(fast.promise);
    await user.type(addressField(), "ftp://first{Enter}");
    await waitFor(() => expect(runtime.apiBaseUrl).toHaveBeenCalledTimes(2));
    await user.click(saveButton());
    await waitFor(() => expect(runtime.apiBaseUrl).toHaveBeenCalledTimes(3));

    await act(async () => fast.resolve("http://pos.example.com"));
    expect(screen.getByRole("heading").textContent).toBe(ar("boot.insecure"));
    await act(async () => slow.resolve("ftp://first"));
    expect(screen.getByRole("heading").textContent).toBe(ar("boot.insecure"));
  });
});

describe("session and screens", () => {
  it.each([
    ["no session", null, SIGN_IN_LINE],
    ["a stored session", SESSION, "نقطة البيع والكاشير"],
  ])("a valid address with %s shows the right screen", async (_name, session, text) => {
    const { platform } = fakePlatform({ address: " https://pos.example.com/ ", session });
    renderWithOutbox(<App platform={platform} />);
    expect(await screen.findByText(text)).toBeTruthy();
  });

  it("a failed session check shows the sign-in view", async () => {
    const { platform, auth } = fakePlatform({ address: "https://pos.example.com" });
    auth.getSession.mockRejectedValueOnce(new Error("broken"));
    renderWithOutbox(<App platform={platform} />);
    expect(await screen.findByText(SIGN_IN_LINE)).toBeTruthy();
  });

  it("signing in shows the workstation with the checked address; signing out waits for the port", async () => {
    const user = userEvent.setup();
    const { platform, auth } = fakePlatform({ address: "https://pos.example.com/api/" });
    renderWithOutbox(<App platform={platform} />);
    await screen.findByText(SIGN_IN_LINE);

    await user.type(screen.getByLabelText(/البريد الإلكتروني/), "layla@quellor.test");
    await user.type(screen.getByLabelText(/كلمة المرور/), "quellor-demo{Enter}");
    expect(await screen.findByText("● متصل: https://pos.example.com/api")).toBeTruthy();
    expect(screen.getByText("ليلى الحربي").tagName).toBe("STRONG");

    const leaving = deferred<void>();
    auth.logout.mockReturnValueOnce(leaving.promise);
    await user.click(screen.getByRole("button", { name: "تسجيل الخروج" }));
    expect(auth.logout).toHaveBeenCalledTimes(1);
    expect(document.querySelector(".workstation")).not.toBeNull();

    await act(async () => leaving.resolve());
    expect(screen.getByText(SIGN_IN_LINE)).toBeTruthy();
    expect(screen.getByLabelText(/البريد الإلكتروني/)).toHaveProperty("value", "");
  });

  it("a sign-out that fails leaves the workstation", async () => {
    const user = userEvent.setup();
    const { platform, auth } = fakePlatform({ address: "https://pos.example.com", session: SESSION });
    auth.logout.mockRejectedValueOnce("Permission denied (os error 13)");
    renderWithOutbox(<App platform={platform} />);
    await user.click(await screen.findByRole("button", { name: "تسجيل الخروج" }));
    await waitFor(() => expect(auth.logout).toHaveBeenCalledTimes(1));
    expect(document.querySelector(".workstation")).not.toBeNull();
  });

  it("the change-address link opens the boot screen with the current address, and a save returns to sign-in", async () => {
    const user = userEvent.setup();
    const { platform, runtime, auth } = fakePlatform({ address: "https://pos.example.com/" });
    renderWithOutbox(<App platform={platform} />);
    await user.click(await screen.findByRole("button", { name: CHANGE_ADDRESS }));

    expect(bootMain().className).toBe("boot");
    expect(screen.getByRole("heading").textContent).toBe(ar("boot.ready"));
    const label = screen.getByText(ar("boot.address"));
    expect(label.className).toBe("boot__addressLabel");
    const address = screen.getByText("https://pos.example.com");
    expect([address.tagName, address.className]).toStrictEqual(["CODE", "boot__address"]);
    expect(addressField()).toHaveProperty("value", "");

    await user.type(addressField(), "https://other.example.com{Enter}");
    expect(await screen.findByText(SIGN_IN_LINE)).toBeTruthy();
    expect(runtime.saveApiBaseUrl.mock.calls).toStrictEqual([["https://other.example.com"]]);
    expect(screen.queryByText(RESTORING)).toBeNull();
    // Effects run after the frame: the second session check starts once the sign-in view is shown.
    await waitFor(() => expect(auth.getSession).toHaveBeenCalledTimes(2));
    expect(screen.queryByText(RESTORING)).toBeNull();

    await user.type(screen.getByLabelText(/البريد الإلكتروني/), "layla@quellor.test");
    await user.type(screen.getByLabelText(/كلمة المرور/), "x{Enter}");
    // The top bar shows the new address once the save went through (no call has been answered yet).
    await waitFor(() => expect(document.querySelector(".workstation__badge--connection")?.textContent).toMatch(/: https:\/\/other\.example\.com$/));
  });

  it("a sign-in that finishes after the user left for the address form still hands over the session", async () => {
    const user = userEvent.setup();
    const { platform, auth } = fakePlatform({ address: "https://pos.example.com" });
    const pending = deferred<typeof SESSION>();
    auth.login.mockReturnValueOnce(pending.promise);
    renderWithOutbox(<App platform={platform} />);
    await user.type(await screen.findByLabelText(/البريد الإلكتروني/), "layla@quellor.test");
    await user.type(screen.getByLabelText(/كلمة المرور/), "x{Enter}");
    await user.click(screen.getByRole("button", { name: CHANGE_ADDRESS }));
    expect(screen.getByRole("heading").textContent).toBe(ar("boot.ready"));

    // The port keeps the session it made, so the next session check finds it.
    auth.getSession.mockResolvedValue(SESSION);
    await act(async () => pending.resolve(SESSION));
    // The address form stays up; after a save the workstation appears for that session.
    expect(screen.getByRole("heading").textContent).toBe(ar("boot.ready"));
    await user.type(addressField(), "https://pos.example.com{Enter}");
    expect(await screen.findByText("نقطة البيع والكاشير")).toBeTruthy();
  });
});

describe("a session that the store server ended", () => {
  const RENEWED = { ...SESSION, token: "access-3", user: { ...SESSION.user, name: "سامي العتيبي" } };
  const signInDialog = () => document.querySelector<HTMLDialogElement>('dialog[data-dialog="sign-in-again"]');
  const badge = () => document.querySelector(".workstation__badge--connection")?.textContent;
  const cartLines = () => [...document.querySelectorAll<HTMLElement>(".pos-cart__item")].map((line) => line.dataset.line);

  async function workstationWithCart() {
    const user = userEvent.setup();
    const made = fakePlatform({ address: "https://pos.example.com", session: SESSION });
    const rendered = renderWithOutbox(<App platform={made.platform} />);
    await screen.findByText("نقطة البيع والكاشير");
    await user.click(await waitFor(() => document.querySelector<HTMLElement>('[data-product="p1"]')!));
    expect(cartLines()).toStrictEqual(["p1"]);
    const workstation = document.querySelector(".workstation");
    await act(async () => made.connection.sessionEnded());
    return { ...made, ...rendered, user, workstation };
  }

  it("asks for the sign-in over the workstation, kept to its store, and carries on with the new session where it was", async () => {
    const { user, auth, connection, outbox, workstation } = await workstationWithCart();
    const start = vi.spyOn(outbox, "start");
    expect(signInDialog()?.open).toBe(true);
    expect(badge()).toBe("● يلزم تسجيل الدخول: https://pos.example.com");
    expect((document.getElementById("subdomain") as HTMLInputElement).value).toBe("south");
    // The workstation is still there underneath, with its cart.
    expect(document.querySelector(".workstation")).toBe(workstation);
    expect(cartLines()).toStrictEqual(["p1"]);

    // The port tells the connection that a sign-in went through, then gives the session.
    auth.login.mockImplementationOnce(async () => {
      connection.signedIn();
      return RENEWED;
    });
    expect(document.activeElement?.id).toBe("email");
    // At a person's pace: keys that follow each other as fast as a scanner's are kept out of the form.
    const person = userEvent.setup({ delay: FIELD_BURST_GAP_MS + 10 });
    await person.type(screen.getByLabelText(/البريد الإلكتروني/), "sami@quellor.test");
    await person.type(screen.getByLabelText(/كلمة المرور/), "quellor-demo{Enter}");
    expect(auth.login.mock.calls).toStrictEqual([[{ subdomain: "south", email: "sami@quellor.test", password: "quellor-demo", tenantId: "t_south" }]]);

    await waitFor(() => expect(signInDialog()).toBeNull());
    expect(document.querySelector(".workstation")).toBe(workstation);
    expect(cartLines()).toStrictEqual(["p1"]);
    expect(screen.getByText("سامي العتيبي").tagName).toBe("STRONG");
    await waitFor(() => expect(start).toHaveBeenLastCalledWith(RENEWED));
  });

  it("keys typed into the sign-in stay there: the cashier's shortcuts behind it do not act", async () => {
    await workstationWithCart();
    const email = document.getElementById("email")!;
    for (const key of ["F1", "F2", "F3", "F9", "Escape"]) {
      await act(async () => void email.dispatchEvent(new KeyboardEvent("keydown", { key, bubbles: true, cancelable: true })));
    }
    // Also with the focus lost to the page, as when a field was disabled during a sign-in.
    email.blur();
    for (const key of ["F1", "F3", "F9"]) {
      await act(async () => void document.body.dispatchEvent(new KeyboardEvent("keydown", { key, bubbles: true, cancelable: true })));
    }
    expect([...document.querySelectorAll("dialog[open]")].map((dialog) => dialog.getAttribute("data-dialog"))).toStrictEqual(["sign-in-again"]);
    expect(cartLines()).toStrictEqual(["p1"]);
  });
});

describe("the signed-in start", () => {
  it("asks for the store's whole catalogue when the session is read, before the workstation renders, and only once", async () => {
    const { platform: fallback } = fakePlatform({ address: "https://pos.example.com", session: SESSION });
    const platform: Platform = { ...fallback, kind: "native" };
    const asked: Array<{ endpoint: string; workstationShown: boolean }> = [];
    const stock = deferred<unknown>();
    platform.http = {
      request: ((endpoint: string, _options?: HttpRequestOptions) => {
        asked.push({ endpoint, workstationShown: document.querySelector(".workstation") !== null });
        return endpoint === "pos/stock" ? stock.promise : new Promise(() => undefined);
      }) as Platform["http"]["request"],
    };
    renderWithOutbox(<App platform={platform} />);
    await screen.findByText("نقطة البيع والكاشير");
    await waitFor(() => expect(asked.some((call) => call.endpoint.includes("working-session"))).toBe(true));
    expect(asked.filter((call) => call.endpoint.startsWith("pos/stock"))).toStrictEqual([{ endpoint: "pos/stock", workstationShown: false }]);

    await act(async () => stock.resolve([{ variant_id: "var_tea", product_title: "شاي", price: "9.00" }]));
    await waitFor(() => expect(document.querySelector('[data-product="var_tea"]')).not.toBeNull());
    expect(document.querySelector('[data-product="p1"]')).toBeNull();
  });
  it("another address ends the session at its own server first: nothing of it goes to the new one, and the new server's sign-in is shown", async () => {
    const user = userEvent.setup();
    const { platform: fallback, auth, runtime } = fakePlatform({ address: "https://pos.example.com", session: SESSION });
    const platform: Platform = { ...fallback, kind: "native" };
    const asked: Array<[string, string | undefined]> = [];
    platform.http = {
      request: ((endpoint: string, options?: HttpRequestOptions) => {
        asked.push([endpoint, options?.baseUrl]);
        return new Promise(() => undefined);
      }) as Platform["http"]["request"],
    };
    renderWithOutbox(<App platform={platform} />);
    await user.click(await screen.findByRole("button", { name: /الإعدادات والأجهزة/ }));
    const field = await screen.findByLabelText("عنوان الخادم الموحد");
    await user.clear(field);
    await user.type(field, "https://other.example.com");
    const before = asked.length;
    await user.click(document.querySelector<HTMLElement>('[data-action="save-server"]')!);
    await waitFor(() => expect(document.querySelector(".workstation")).toBeNull());
    await waitFor(() => expect(runtime.saveApiBaseUrl).toHaveBeenCalledWith("https://other.example.com"));
    // Signed out while the old address was still the stored one: its logout went to its own server.
    expect(auth.logout.mock.invocationCallOrder[0]).toBeLessThan(runtime.saveApiBaseUrl.mock.invocationCallOrder[0]!);
    expect(asked.slice(before)).toStrictEqual([]);
  });

  it("the same address in another spelling keeps the workstation and its session", async () => {
    const user = userEvent.setup();
    const { platform: fallback, auth, runtime } = fakePlatform({ address: "https://pos.example.com", session: SESSION });
    const platform: Platform = { ...fallback, kind: "native" };
    platform.http = { request: (() => new Promise(() => undefined)) as Platform["http"]["request"] };
    renderWithOutbox(<App platform={platform} />);
    await user.click(await screen.findByRole("button", { name: /الإعدادات والأجهزة/ }));
    const field = await screen.findByLabelText("عنوان الخادم الموحد");
    await user.clear(field);
    await user.type(field, " HTTPS://POS.example.com/ ");
    await user.click(document.querySelector<HTMLElement>('[data-action="save-server"]')!);
    await waitFor(() => expect(runtime.saveApiBaseUrl).toHaveBeenCalled());
    expect(document.querySelector(".workstation")).not.toBeNull();
    expect(auth.logout).not.toHaveBeenCalled();
  });
});

describe("customer display page", () => {
  it("renders the display alone and calls nothing", async () => {
    vi.useFakeTimers();
    window.location.hash = "#customer-display";
    const { platform, runtime, auth } = fakePlatform({ address: "https://pos.example.com", session: SESSION });
    renderWithOutbox(<App platform={platform} />);
    const display = document.querySelector('[data-view="customer-display"]');
    expect(display?.getAttribute("dir")).toBe("rtl");
    // Every timer, frame and effect scheduled by now runs first, the display clock's first tick too.
    await act(() => vi.runOnlyPendingTimersAsync());
    expect(runtime.apiBaseUrl).not.toHaveBeenCalled();
    expect(runtime.saveApiBaseUrl).not.toHaveBeenCalled();
    expect(auth.getSession).not.toHaveBeenCalled();
    expect(document.querySelector(".boot__form, .workstation")).toBeNull();
  });

  it.each(["#customer-display/", "#Customer-Display", "#cashier"])("the hash %s is not the display", async (hash) => {
    window.location.hash = hash;
    const { platform, runtime } = fakePlatform();
    renderWithOutbox(<App platform={platform} />);
    await screen.findByRole("heading", { name: ar("boot.unconfigured") });
    expect(runtime.apiBaseUrl).toHaveBeenCalledTimes(1);
  });
});

describe("direction", () => {
  it("every screen but the boot screen marks itself right to left, also in a left-to-right document", async () => {
    document.documentElement.dir = "ltr";
    const user = userEvent.setup();
    const { platform } = fakePlatform();
    renderWithOutbox(<App platform={platform} />);
    await screen.findByRole("heading", { name: ar("boot.unconfigured") });
    expect(bootMain().closest("[dir]")).toBe(document.documentElement);

    await user.type(addressField(), "https://pos.example.com{Enter}");
    const signIn = (await screen.findByText(SIGN_IN_LINE)).closest("main");
    expect([signIn?.className, signIn?.getAttribute("dir")]).toStrictEqual(["boot", "rtl"]);

    await user.type(screen.getByLabelText(/البريد الإلكتروني/), "layla@quellor.test");
    await user.type(screen.getByLabelText(/كلمة المرور/), "x{Enter}");
    await screen.findByText("نقطة البيع والكاشير");
    const shell = document.querySelector(".workstation");
    expect(shell?.getAttribute("dir")).toBe("rtl");
    document.documentElement.dir = "rtl";
  });
});
