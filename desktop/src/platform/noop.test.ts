import { afterEach, describe, expect, it, vi } from "vitest";
import type { LogRecord } from "../shared/log";
import { createNoopPlatform } from "./noop";
import type { AuthSession } from "./port";

afterEach(() => {
  vi.unstubAllGlobals();
  vi.useRealTimers();
});

const record: LogRecord = { level: "error", message: "render failed", fields: {}, requestId: null, sink: "ui", ts: "2026-01-31T09:05:00.123Z" };

describe("browser fallback platform", () => {
  it("answers the device and update ports from memory", async () => {
    const platform = createNoopPlatform();
    expect(platform.kind).toBe("noop");
    expect(await platform.shell.appInfo()).toEqual({
      productName: "Quellor",
      version: "0.0.0-web",
      identifier: "com.quellor.desktop.web",
      os: "unknown",
    });
    expect(await platform.runtime.apiBaseUrl()).toBeNull();
    expect(await platform.runtime.saveApiBaseUrl?.("https://pos.example.com")).toBe(true);
    expect(await platform.printer.listPrinters()).toEqual([]);
    await expect(platform.printer.printRaw(new Uint8Array([1, 2]))).resolves.toBeUndefined();
    await expect(platform.printer.openCashDrawer("x")).resolves.toBeUndefined();
    expect(await platform.updater.check()).toEqual({ available: false });
    await expect(platform.updater.downloadAndInstall()).resolves.toBeUndefined();
    expect(await platform.http.request("pos/stock", { method: "POST", body: { a: 1 } })).toEqual({
      success: true,
      endpoint: "pos/stock",
    });
  });

  it("is connected once a call or a sign-in has been answered, and checking again after a sign-out", async () => {
    const platform = createNoopPlatform({ initialSession: null });
    expect(platform.connection.state()).toBe("checking");
    await platform.http.request("pos/stock");
    expect(platform.connection.state()).toBe("connected");
    await platform.auth.logout();
    expect(platform.connection.state()).toBe("checking");
    await platform.auth.login({ email: "a@b", password: "p" });
    expect(platform.connection.state()).toBe("connected");
  });

  it("gives the configured address", async () => {
    expect(await createNoopPlatform({ apiBaseUrl: " https://a.example " }).runtime.apiBaseUrl()).toBe(" https://a.example ");
    expect(await createNoopPlatform({ apiBaseUrl: null }).runtime.apiBaseUrl()).toBeNull();
  });

  it("keeps a saved address, as typed, for this platform object only", async () => {
    const platform = createNoopPlatform({ apiBaseUrl: "https://a.example" });
    expect(await platform.runtime.saveApiBaseUrl?.(" http://pos.example.com ")).toBe(true);
    expect(await platform.runtime.apiBaseUrl()).toBe(" http://pos.example.com ");
    expect(await createNoopPlatform({ apiBaseUrl: "https://a.example" }).runtime.apiBaseUrl()).toBe("https://a.example");
  });

  it("hands log records to onLog, or drops them, and never throws", () => {
    const onLog = vi.fn();
    createNoopPlatform({ onLog }).log.write(record);
    expect(onLog).toHaveBeenCalledWith(record);
    expect(() => createNoopPlatform().log.write(record)).not.toThrow();
    const throwing = createNoopPlatform({
      onLog: () => {
        throw new Error("x");
      },
    });
    expect(() => throwing.log.write(record)).not.toThrow();
  });

  it("opens the customer display in a named browser window", async () => {
    const open = vi.fn(() => null);
    vi.stubGlobal("window", { open });
    expect(await createNoopPlatform().shell.openCustomerDisplay()).toBe(true);
    expect(open).toHaveBeenCalledWith("#customer-display", "quellor_customer_display", "width=1024,height=768");

    vi.stubGlobal("window", {
      open: () => {
        throw new Error("blocked");
      },
    });
    expect(await createNoopPlatform().shell.openCustomerDisplay()).toBe(true);
  });

  it("says true for the customer display without a window object", async () => {
    expect(typeof window).toBe("undefined");
    expect(await createNoopPlatform().shell.openCustomerDisplay()).toBe(true);
  });

  it("starts with the demo session when no initial session is given", async () => {
    const session = await createNoopPlatform().auth.getSession();
    expect(session?.token).toBe("fake_demo_value_4213");
    expect(session?.token).toHaveLength(20);
    expect(session?.refreshToken).toBeUndefined();
    expect(session?.user.id).toBe("usr_mock_1");
    expect(session?.user.name.endsWith(" (مدير المتجر)")).toBe(true);
    expect(session?.user.role).toBe("owner");
    expect(session?.user.permissions).toEqual([
      "pos:read",
      "pos:write",
      "inventory:read",
      "inventory:write",
      "reports:read",
      "team:manage",
    ]);
    expect(session?.tenant).toMatchObject({ id: "t_mock_1", subdomain: "demo" });
    expect(session?.branch).toEqual({ id: "br_main", name: "الفرع الرئيسي - الرياض" });
    expect(session?.register).toEqual({ id: "reg_01", name: "كاشير نقطة 1" });
  });

  it("keeps demo sessions apart between platforms", async () => {
    const first = createNoopPlatform();
    await first.auth.switchBranch({ id: "b2", name: "B2" });
    expect((await createNoopPlatform().auth.getSession())?.branch?.id).toBe("br_main");
  });

  it("starts signed out with initialSession null, or with the given session", async () => {
    expect(await createNoopPlatform({ initialSession: null }).auth.getSession()).toBeNull();
    const given = { token: "t" } as AuthSession;
    expect(await createNoopPlatform({ initialSession: given }).auth.getSession()).toBe(given);
  });

  it.each([
    [{ email: "layla@shop.sa", password: "x", subdomain: "north" }, "layla", "north"],
    [{ email: "@x", password: "x" }, "المستخدم", "shop"],
    [{ email: "noat", password: "x", subdomain: "" }, "noat", "shop"],
  ])("login %j", async (credentials, name, subdomain) => {
    vi.useFakeTimers();
    vi.setSystemTime(1_760_000_000_000);
    const platform = createNoopPlatform({ initialSession: null });
    const session = await platform.auth.login(credentials);
    expect(session.token).toMatch(/^[a-z_]+1760000000000$/);
    expect(session.refreshToken).toBeUndefined();
    expect(session.user).toEqual({ id: "usr_1", name, email: credentials.email, role: "owner", permissions: ["*"] });
    expect(session.tenant).toMatchObject({ id: "t_1", subdomain });
    expect(session.branch).toEqual({ id: "br_1", name: "الفرع الرئيسي" });
    expect(session.register).toEqual({ id: "reg_1", name: "محطة الكاشير الرئيسية" });
    expect(await platform.auth.getSession()).toEqual(session);
  });

  it("logout clears; switching needs a session", async () => {
    const platform = createNoopPlatform();
    await platform.auth.switchRegister({ id: "reg_9", name: "R9" });
    expect((await platform.auth.getSession())?.register).toEqual({ id: "reg_9", name: "R9" });
    await platform.auth.logout();
    expect(await platform.auth.getSession()).toBeNull();
    await platform.auth.switchBranch({ id: "b", name: "B" });
    await platform.auth.switchRegister({ id: "r", name: "R" });
    expect(await platform.auth.getSession()).toBeNull();
  });
});
