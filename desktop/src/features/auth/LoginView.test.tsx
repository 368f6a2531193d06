// @vitest-environment jsdom
import { act, cleanup, render, screen } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { afterEach, describe, expect, it, vi } from "vitest";
import { OtherStoreError } from "../../platform/contract/sign-in";
import { SESSION, deferred, fakePlatform } from "../../testing/fake-platform";
import { LoginView } from "./LoginView";

afterEach(cleanup);

const MISSING = "يرجى إدخال البريد الإلكتروني وكلمة المرور";
const GENERIC = "فشل تسجيل الدخول، يرجى التحقق من البيانات";

function setup(options: { withConfigure?: boolean } = {}) {
  const user = userEvent.setup();
  const { platform, auth } = fakePlatform({ address: "https://pos.example.com" });
  const onAuthenticated = vi.fn();
  const onConfigureServer = vi.fn();
  render(
    <LoginView platform={platform} onAuthenticated={onAuthenticated} onConfigureServer={options.withConfigure === false ? undefined : onConfigureServer} />,
  );
  const field = (id: string) => document.getElementById(id) as HTMLInputElement;
  const submit = () => screen.getByRole("button", { name: /دخول إلى المحطة|جاري التحقق/ });
  async function fill(subdomain: string, email: string, password: string) {
    if (subdomain) await user.type(field("subdomain"), subdomain);
    if (email) await user.type(field("email"), email);
    if (password) await user.type(field("password"), password);
  }
  return { user, auth, onAuthenticated, onConfigureServer, field, submit, fill };
}

const errorBox = () => screen.queryByRole("alert");

describe("the form", () => {
  it("has the three fields with their labels, types and placeholders", () => {
    const { field } = setup();
    const rows = ["subdomain", "email", "password"].map((id) => {
      const input = field(id);
      const label = document.querySelector(`label[for="${id}"]`);
      return [id, input.type, input.required, input.className, label?.textContent, input.placeholder];
    });
    expect(rows).toStrictEqual([
      ["subdomain", "text", false, "pos-search-input", "اسم نطاق المتجر (Subdomain)", "مثال: my-store (اختياري)"],
      ["email", "email", true, "pos-search-input", "البريد الإلكتروني *", field("email").placeholder],
      ["password", "password", true, "pos-search-input", "كلمة المرور *", "••••••••"],
    ]);
    expect(field("email").placeholder).toMatch(/^[^@\s]+@[^@\s]+$/);
    expect([field("email").style.direction, field("password").style.direction]).toStrictEqual(["ltr", "ltr"]);
    expect(document.querySelector("main")?.getAttribute("dir")).toBe("rtl");
    expect(screen.getByRole("heading").textContent).toBe("كويلور QUELLOR");
  });
});

describe("submitting", () => {
  it.each<[string, [string, string, string], object]>([
    ["trims the e-mail and keeps the password as typed", ["", "  layla@quellor.test ", "pass word "], { email: "layla@quellor.test", password: "pass word " }],
    ["leaves a blank subdomain out", ["   ", "layla@quellor.test", "x"], { email: "layla@quellor.test", password: "x" }],
    ["trims the subdomain", [" north ", "layla@quellor.test", "x"], { subdomain: "north", email: "layla@quellor.test", password: "x" }],
  ])("%s", async (_name, [subdomain, email, password], credentials) => {
    const { auth, fill, submit, user, onAuthenticated } = setup();
    await fill(subdomain, email, password);
    await user.click(submit());
    expect(auth.login.mock.calls).toStrictEqual([[credentials]]);
    expect(onAuthenticated).toHaveBeenCalledWith(SESSION);
  });

  it("a password of blanks shows the missing-fields text and calls nothing", async () => {
    const { auth, fill, submit, user } = setup();
    await fill("", "layla@quellor.test", "   ");
    await user.click(submit());
    expect(errorBox()?.textContent).toBe(MISSING);
    expect(auth.login).not.toHaveBeenCalled();
  });

  it.each([
    ["an empty e-mail", "", "secret"],
    ["a malformed e-mail", "layla", "secret"],
    ["an empty password", "layla@quellor.test", ""],
  ])("%s is stopped by the form's own validation", async (_name, email, password) => {
    const { auth, fill, submit, user } = setup();
    await fill("", email, password);
    await user.click(submit());
    expect(auth.login).not.toHaveBeenCalled();
    expect(errorBox()).toBeNull();
  });

  it.each<[string, unknown, string]>([
    ["an error object gives its message", new Error("Login failed (401): wrong e-mail or password"), "Login failed (401): wrong e-mail or password"],
    ["a network failure gives the engine's text", new TypeError("Load failed"), "Load failed"],
    ["a bare string gives the generic text", "Permission denied (os error 13)", GENERIC],
    ["nothing at all gives the generic text", undefined, GENERIC],
  ])("a failed sign-in: %s", async (_name, failure, text) => {
    const { auth, fill, submit, user, field, onAuthenticated } = setup();
    auth.login.mockRejectedValueOnce(failure);
    await fill("north", "layla@quellor.test", "x");
    await user.click(submit());

    const box = errorBox();
    expect(box?.textContent).toBe(text);
    expect(box?.style.borderStyle).toBe("solid");
    expect(onAuthenticated).not.toHaveBeenCalled();
    expect([field("subdomain").value, field("email").value, field("password").value]).toStrictEqual(["north", "layla@quellor.test", "x"]);
    expect(submit()).toHaveProperty("disabled", false);

    // Typing keeps the text; the next submission that gets past the check clears it.
    await user.type(field("password"), "y");
    expect(errorBox()?.textContent).toBe(text);
    await user.click(submit());
    expect(errorBox()).toBeNull();
  });

  it("while pending, the fields and button are disabled and the link stays usable", async () => {
    const { auth, fill, submit, user, field, onConfigureServer, onAuthenticated } = setup();
    const pending = deferred<typeof SESSION>();
    auth.login.mockReturnValueOnce(pending.promise);
    await fill("", "layla@quellor.test", "x");
    await user.click(submit());

    expect(submit().textContent).toBe("جاري التحقق...");
    expect(["subdomain", "email", "password"].map((id) => field(id).disabled)).toStrictEqual([true, true, true]);
    expect(submit()).toHaveProperty("disabled", true);
    const link = screen.getByRole("button", { name: "⚙️ تغيير عنوان خادم المنظومة (Server URL)" });
    await user.click(link);
    expect(onConfigureServer).toHaveBeenCalledTimes(1);

    await act(async () => pending.resolve(SESSION));
    expect(onAuthenticated).toHaveBeenCalledWith(SESSION);
    expect(submit().textContent).toBe("دخول إلى المحطة");
    expect(field("email").disabled).toBe(false);
  });

  it("offers no change-address link without a handler", () => {
    setup({ withConfigure: false });
    expect(screen.queryByRole("button", { name: /Server URL/ })).toBeNull();
  });
});

describe("signing in again to the store of a session that ended", () => {
  const STORE = SESSION.tenant;

  function setupKept() {
    const user = userEvent.setup();
    const { platform, auth } = fakePlatform({ address: "https://pos.example.com" });
    const onAuthenticated = vi.fn();
    render(<LoginView platform={platform} onAuthenticated={onAuthenticated} store={STORE} />);
    const field = (id: string) => document.getElementById(id) as HTMLInputElement;
    return { user, auth, onAuthenticated, field };
  }

  it("says why, shows the store's subdomain that cannot be changed, and signs in to that store only", async () => {
    const { user, auth, onAuthenticated, field } = setupKept();
    expect(screen.getByRole("note").textContent).toBe(
      "انتهت جلسة الدخول إلى «متجر الجنوب»؛ سجّل الدخول للمتابعة. السلة والوردية والمبيعات المنتظرة باقية.",
    );
    expect([field("subdomain").value, field("subdomain").disabled]).toStrictEqual(["south", true]);
    expect(screen.queryByRole("button", { name: /تغيير عنوان خادم/ })).toBeNull();

    await user.type(field("email"), "sami@quellor.test");
    await user.type(field("password"), "quellor-demo{Enter}");
    expect(auth.login.mock.calls).toStrictEqual([[{ subdomain: "south", email: "sami@quellor.test", password: "quellor-demo", tenantId: "t_south" }]]);
    expect(onAuthenticated).toHaveBeenCalledWith(SESSION);
  });

  it("an account without that store is told so in the cashier's words; other failures keep their text", async () => {
    const { user, auth, onAuthenticated, field } = setupKept();
    auth.login.mockRejectedValueOnce(new OtherStoreError("t_south")).mockRejectedValueOnce(new Error('Login failed (503): {"error":{"code":"down"}}'));
    await user.type(field("email"), "other@quellor.test");
    await user.type(field("password"), "x{Enter}");
    expect((await screen.findByRole("alert")).textContent).toBe("هذا الحساب لا يعمل في متجر «متجر الجنوب»؛ سجّل الدخول بحساب من هذا المتجر لمتابعة العمل");
    // The fields were disabled while it ran: the focus is back in the password for another try.
    await vi.waitFor(() => expect(document.activeElement).toBe(field("password")));
    await user.click(screen.getByRole("button", { name: "دخول إلى المحطة" }));
    await vi.waitFor(() => expect(screen.getByRole("alert").textContent).toBe('Login failed (503): {"error":{"code":"down"}}'));
    expect(onAuthenticated).not.toHaveBeenCalled();
    expect(field("subdomain").disabled).toBe(true);
  });
});
