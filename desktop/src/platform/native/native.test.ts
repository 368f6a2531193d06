import { afterEach, beforeEach, describe, expect, it, vi, type Mock } from "vitest";
import type { LogRecord } from "../../shared/log";
import { BRIDGE_NAME } from "../bridge-name";
import type { AuthSession, Platform } from "../port";

// A stand-in for the shell's bridge object: each command answers through `replies`;
// a handler that throws makes the call reject with the thrown value, as the shell's
// error strings do.
type Reply = (args: Record<string, unknown>) => unknown;
let replies: Record<string, Reply>;
let invoke: Mock<(name: string, args?: object, options?: object) => Promise<unknown>>;

async function nativePlatform(): Promise<Platform> {
  // A fresh module per test: the adapter's session cache lives at module level.
  vi.resetModules();
  const { createNativePlatform } = await import("./index");
  return createNativePlatform();
}

beforeEach(() => {
  replies = {};
  invoke = vi.fn(async (name: string, args?: object) => {
    const reply = replies[name];
    return reply ? reply((args ?? {}) as Record<string, unknown>) : null;
  });
  vi.stubGlobal(BRIDGE_NAME, { invoke });
});

afterEach(() => {
  vi.unstubAllGlobals();
});

const rejectWith = (value: unknown) => () => {
  throw value;
};

describe("what each operation sends", () => {
  it.each([
    ["shell.appInfo()", (p: Platform) => p.shell.appInfo().catch(() => undefined), ["app_info", {}]],
    ["shell.openCustomerDisplay()", (p: Platform) => p.shell.openCustomerDisplay(), ["open_customer_display", {}]],
    ["runtime.apiBaseUrl()", (p: Platform) => p.runtime.apiBaseUrl(), ["read_settings", {}]],
    [
      "runtime.saveApiBaseUrl(url)",
      (p: Platform) => p.runtime.saveApiBaseUrl?.("  http://LOCALHOST:8080/ "),
      ["write_settings", { webAppUrl: "  http://LOCALHOST:8080/ " }],
    ],
    ["printer.listPrinters()", (p: Platform) => p.printer.listPrinters(), ["list_printers", {}]],
    [
      "printer.printRaw(bytes)",
      (p: Platform) => p.printer.printRaw(new Uint8Array([0x1b, 0x40, 0, 255])),
      ["print_raw", { data: [27, 64, 0, 255] }],
    ],
    ["printer.printRaw(no bytes)", (p: Platform) => p.printer.printRaw(new Uint8Array()), ["print_raw", { data: [] }]],
    ["printer.printRaw(array)", (p: Platform) => p.printer.printRaw([10, 29, 86, 0]), ["print_raw", { data: [10, 29, 86, 0] }]],
    ["printer.openCashDrawer()", (p: Platform) => p.printer.openCashDrawer(), ["open_cash_drawer", {}]],
    ["printer.openCashDrawer('')", (p: Platform) => p.printer.openCashDrawer(""), ["open_cash_drawer", { printerName: "" }]],
    ["printer.openCashDrawer(name)", (p: Platform) => p.printer.openCashDrawer("EPSON"), ["open_cash_drawer", { printerName: "EPSON" }]],
    ["updater.check()", (p: Platform) => p.updater.check(), ["check_update", {}]],
    ["updater.downloadAndInstall()", (p: Platform) => p.updater.downloadAndInstall(), ["install_update", {}]],
    ["auth.getSession()", (p: Platform) => p.auth.getSession(), ["read_auth_session", {}]],
  ] as const)("%s", async (_name, run, expected) => {
    const platform = await nativePlatform();
    await run(platform);
    expect(invoke).toHaveBeenCalledTimes(1);
    // Exactly a name and an argument object: no invoke options, no stray keys.
    expect(invoke.mock.calls[0]).toStrictEqual(expected);
  });

  it("hands the bridge a copy of the argument record", async () => {
    const platform = await nativePlatform();
    const bytes = [1, 2, 3];
    await platform.printer.printRaw(bytes);
    const sent = invoke.mock.calls[0]?.[1] as { data: number[] };
    expect(sent.data).not.toBe(bytes);
  });
});

describe("log.write", () => {
  const record: LogRecord = {
    level: "error",
    message: "render failed",
    fields: { code: "unknown", request_id: null },
    requestId: null,
    sink: "ui",
    ts: "2026-01-31T09:05:00.123Z",
  };

  it("sends log_write with the record's six members in order and nothing else", async () => {
    const platform = await nativePlatform();
    platform.log.write({ ...record, extra: "dropped" } as LogRecord);
    expect(invoke.mock.calls[0]).toStrictEqual(["log_write", { record }]);
    const sent = (invoke.mock.calls[0]?.[1] as { record: object }).record;
    expect(Object.keys(sent)).toEqual(["level", "message", "fields", "requestId", "sink", "ts"]);
  });

  it("returns at once without waiting for the shell", async () => {
    const platform = await nativePlatform();
    invoke.mockImplementation(() => new Promise(() => undefined));
    expect(platform.log.write(record)).toBeUndefined();
    expect(invoke).toHaveBeenCalledTimes(1);
  });

  it("swallows a refused command and a bridge that throws", async () => {
    const platform = await nativePlatform();
    replies.log_write = rejectWith("Command log_write not found");
    expect(() => platform.log.write(record)).not.toThrow();
    invoke.mockImplementation(() => {
      throw new Error("bridge broke");
    });
    expect(() => platform.log.write(record)).not.toThrow();
    // Let the rejected call settle: an unhandled rejection would fail the run.
    await new Promise((resolve) => setTimeout(resolve, 0));
  });
});

describe("replies and failures", () => {
  it.each([
    ["   ", null],
    [" https://pos.example.com ", " https://pos.example.com "],
    ["not a url", "not a url"],
    ["", null],
    [null, null],
    [42, null],
    [{ web_app_url: "https://x" }, null],
  ])("read_settings replying %j gives %j", async (reply, expected) => {
    replies.read_settings = () => reply;
    expect(await (await nativePlatform()).runtime.apiBaseUrl()).toBe(expected);
  });

  it("a failed read_settings gives null", async () => {
    replies.read_settings = rejectWith("unknown path");
    expect(await (await nativePlatform()).runtime.apiBaseUrl()).toBeNull();
  });

  it.each([
    ["accepts", () => "https://pos.example.com", true],
    ["refuses as Insecure", rejectWith("Insecure"), false],
    ["refuses as Missing", rejectWith("Missing"), false],
    ["fails on the file", rejectWith("Permission denied (os error 13)"), false],
  ])("write_settings %s", async (_name, reply, expected) => {
    replies.write_settings = reply;
    expect(await (await nativePlatform()).runtime.saveApiBaseUrl?.("http://example.com")).toBe(expected);
  });

  it.each([
    ["an object", { name: "A" }, []],
    ["null", null, []],
    ["a text", "[]", []],
    ["an array of objects", [{ name: "A", port: 9100 }, { other: true }], [{ name: "A", port: 9100 }, { other: true }]],
  ])("list_printers replying %s", async (_name, reply, expected) => {
    replies.list_printers = () => reply;
    expect(await (await nativePlatform()).printer.listPrinters()).toStrictEqual(expected);
  });

  it("a failed list_printers gives an empty list", async () => {
    replies.list_printers = rejectWith("boom");
    expect(await (await nativePlatform()).printer.listPrinters()).toStrictEqual([]);
  });

  it.each([
    ["the shell's reply", { available: false, version: null, date: null, body: null }, { available: false, version: null, date: null, body: null }],
    ["an update", { available: true, version: "0.3.0", notes: "x" }, { available: true, version: "0.3.0", notes: "x" }],
    ["available null", { available: null }, { available: null }],
    ["null", null, { available: false }],
    ["an empty object", {}, { available: false }],
    ["a bare true", true, { available: false }],
  ])("check_update replying %s", async (_name, reply, expected) => {
    replies.check_update = () => reply;
    expect(await (await nativePlatform()).updater.check()).toStrictEqual(expected);
  });

  it("a failed check_update gives no update", async () => {
    replies.check_update = rejectWith("offline");
    expect(await (await nativePlatform()).updater.check()).toStrictEqual({ available: false });
  });

  it.each([
    ["null", () => null, true],
    ["anything", () => ({ whatever: 1 }), true],
    ["a failure", rejectWith("a webview with label `customer_display` already exists"), false],
  ])("open_customer_display answering %s", async (_name, reply, expected) => {
    replies.open_customer_display = reply;
    expect(await (await nativePlatform()).shell.openCustomerDisplay()).toBe(expected);
  });

  it("appInfo gives the four members of a complete reply and drops the rest", async () => {
    replies.app_info = () => ({ productName: "Quellor", version: "0.2.0", identifier: "com.quellor.desktop", os: "macos", arch: "arm64" });
    expect(await (await nativePlatform()).shell.appInfo()).toStrictEqual({
      productName: "Quellor",
      version: "0.2.0",
      identifier: "com.quellor.desktop",
      os: "macos",
    });
  });

  it.each([
    ["without identifier", { productName: "Quellor", version: "0.2.0", os: "macos" }],
    ["with an empty identifier", { productName: "Quellor", version: "0.2.0", identifier: "", os: "macos" }],
    ["with os android", { productName: "Quellor", version: "0.2.0", identifier: "com.quellor.desktop", os: "android" }],
    ["with an empty version", { productName: "Quellor", version: "", identifier: "com.quellor.desktop", os: "macos" }],
    ["that is null", null],
  ])("appInfo fails validation for a reply %s", async (_name, reply) => {
    replies.app_info = () => reply;
    await expect((await nativePlatform()).shell.appInfo()).rejects.toMatchObject({ name: "ZodError" });
  });

  it.each([
    ["appInfo", (p: Platform) => p.shell.appInfo(), "app_info"],
    ["printRaw", (p: Platform) => p.printer.printRaw([1]), "print_raw"],
    ["openCashDrawer", (p: Platform) => p.printer.openCashDrawer(), "open_cash_drawer"],
    ["downloadAndInstall", (p: Platform) => p.updater.downloadAndInstall(), "install_update"],
  ] as const)("%s fails with the bridge's own error value", async (_name, run, command) => {
    replies[command] = rejectWith("invalid args `data` for command `print_raw`: invalid value");
    await expect(run(await nativePlatform())).rejects.toBe("invalid args `data` for command `print_raw`: invalid value");
  });

  it("gives the same ports on every call", async () => {
    vi.resetModules();
    const { createNativePlatform } = await import("./index");
    const a = createNativePlatform();
    const b = createNativePlatform();
    expect(a.kind).toBe("native");
    for (const port of ["shell", "log", "runtime", "printer", "updater", "auth", "http", "connection"] as const) {
      expect(a[port]).toBe(b[port]);
    }
  });
});

// ---------------------------------------------------------------------------
// Session and store server
// ---------------------------------------------------------------------------

const SESSION: AuthSession = {
  token: "acc-1",
  refreshToken: "ref-1",
  user: { id: "u1", name: "ليلى", email: "layla@shop.sa", role: "cashier", permissions: ["pos:read"] },
  tenant: { id: "t1", name: "North", subdomain: "north", currency: "SAR" },
  branch: { id: "br_main", name: "الفرع الرئيسي" },
};

interface FetchCall {
  url: string;
  method: string;
  headers: Record<string, string>;
  body: string | undefined;
}

let fetchCalls: FetchCall[];
let routes: Record<string, (init: RequestInit) => Response | Promise<Response>>;

const json = (body: unknown, status = 200) =>
  new Response(JSON.stringify(body), { status, headers: { "Content-Type": "application/json" } });

function installFetch() {
  fetchCalls = [];
  routes = {};
  vi.stubGlobal(
    "fetch",
    vi.fn(async (url: string, init: RequestInit = {}) => {
      const method = init.method ?? "GET";
      fetchCalls.push({ url, method, headers: { ...(init.headers as Record<string, string>) }, body: init.body as string | undefined });
      const route = routes[`${method} ${url}`];
      if (!route) throw new TypeError(`Load failed: ${method} ${url}`);
      return route(init);
    }),
  );
}

function storedSessionFile(text: string | null) {
  let file = text;
  replies.read_auth_session = () => file;
  replies.write_auth_session = (args) => {
    file = args.sessionJson as string;
    return null;
  };
  replies.clear_auth_session = () => {
    file = null;
    return null;
  };
  return () => file;
}

const BASE = "https://pos.example.com";

beforeEach(() => {
  installFetch();
  replies.read_settings = () => BASE;
});

describe("auth.getSession", () => {
  it.each([
    ["no file", null, null],
    ["an empty file", "", null],
    ["text that is not JSON", "{token", null],
    ["a numeric user id", JSON.stringify({ ...SESSION, user: { ...SESSION.user, id: 7 } }), null],
    ["an empty token", JSON.stringify({ ...SESSION, token: "" }), null],
    ["an explicit null branch", JSON.stringify({ ...SESSION, branch: null }), null],
    ["a missing tenant", JSON.stringify({ ...SESSION, tenant: undefined }), null],
  ])("%s reads as no session", async (_name, text, expected) => {
    storedSessionFile(text);
    expect(await (await nativePlatform()).auth.getSession()).toBe(expected);
  });

  it("fills in SAR and drops unknown members", async () => {
    const { currency: _currency, ...tenant } = SESSION.tenant;
    storedSessionFile(JSON.stringify({ ...SESSION, tenant, legacy: true, user: { ...SESSION.user, avatar: "x" } }));
    expect(await (await nativePlatform()).auth.getSession()).toStrictEqual(SESSION);
  });

  it("caches a session it found, but not the lack of one", async () => {
    const getFile = storedSessionFile(null);
    const platform = await nativePlatform();
    expect(await platform.auth.getSession()).toBeNull();
    expect(await platform.auth.getSession()).toBeNull();
    expect(invoke).toHaveBeenCalledTimes(2);

    replies.read_auth_session = () => JSON.stringify(SESSION);
    await platform.auth.getSession();
    await platform.auth.getSession();
    expect(invoke).toHaveBeenCalledTimes(3);
    expect(getFile()).toBeNull();
  });

  it("a failed read gives null", async () => {
    replies.read_auth_session = rejectWith("Permission denied (os error 13)");
    expect(await (await nativePlatform()).auth.getSession()).toBeNull();
  });
});

describe("auth.login", () => {
  const memberships = [
    { id: "t-n", name: "North Store", slug: "north", role_code: "manager", currency: "AED" },
    { id: "t-s", name: "South Store", slug: "south" },
  ];

  function serverSigningIn(options: { refresh?: boolean; registers?: () => Response | Promise<Response>; switchReply?: () => Response } = {}) {
    routes[`POST ${BASE}/api/v1/auth/login`] = () =>
      json({ access_token: "acc-login", token_type: "bearer", expires_in: 900, ...(options.refresh === false ? {} : { refresh_token: "ref-login" }) });
    routes[`GET ${BASE}/api/v1/auth/me`] = () => json({ id: "u-9", email: "layla@shop.sa", full_name: "ليلى", tenants: memberships });
    routes[`POST ${BASE}/api/v1/auth/switch-tenant`] = options.switchReply ?? (() => json({ access_token: "acc-tenant", refresh_token: "ref-tenant" }));
    routes[`GET ${BASE}/api/v1/pos/registers`] = options.registers ?? (() => json([{ id: "reg-7", name: "كاشير 7", extra: 1 }, { id: "reg-8", name: "8" }]));
  }

  it("signs in through the four calls and stores the session text", async () => {
    const getFile = storedSessionFile(null);
    serverSigningIn();
    const platform = await nativePlatform();
    const session = await platform.auth.login({ subdomain: "SOUTH", email: "layla@shop.sa", password: "hunter2" });

    expect(fetchCalls.map((c) => `${c.method} ${c.url}`)).toEqual([
      `POST ${BASE}/api/v1/auth/login`,
      `GET ${BASE}/api/v1/auth/me`,
      `POST ${BASE}/api/v1/auth/switch-tenant`,
      `GET ${BASE}/api/v1/pos/registers`,
    ]);
    const [loginCall, meCall, switchCall, registersCall] = fetchCalls;
    expect(loginCall?.headers).toStrictEqual({ "Content-Type": "application/json", Accept: "application/json", "X-Tenant-Subdomain": "SOUTH" });
    expect(loginCall?.body).toBe('{"email":"layla@shop.sa","password":"hunter2"}');
    expect(meCall?.headers).toStrictEqual({ Authorization: "Bearer acc-login", Accept: "application/json" });
    expect(switchCall?.headers).toStrictEqual({ "Content-Type": "application/json", Authorization: "Bearer acc-login" });
    expect(switchCall?.body).toBe('{"tenant_id":"t-s","refresh_token":"ref-login"}');
    expect(registersCall?.headers).toStrictEqual({ Authorization: "Bearer acc-tenant", "X-Tenant-Id": "t-s", Accept: "application/json" });

    expect(session).toStrictEqual({
      token: "acc-tenant",
      refreshToken: "ref-tenant",
      user: { id: "u-9", name: "ليلى", email: "layla@shop.sa", role: "cashier", permissions: ["pos:read", "pos:write", "inventory:read"] },
      tenant: { id: "t-s", name: "South Store", subdomain: "south", currency: "SAR" },
      branch: { id: "br_main", name: "الفرع الرئيسي" },
      register: { id: "reg-7", name: "كاشير 7" },
    });
    expect(getFile()).toBe(
      '{"token":"acc-tenant","refreshToken":"ref-tenant","user":{"id":"u-9","name":"ليلى","email":"layla@shop.sa","role":"cashier","permissions":["pos:read","pos:write","inventory:read"]},"tenant":{"id":"t-s","name":"South Store","subdomain":"south","currency":"SAR"},"branch":{"id":"br_main","name":"الفرع الرئيسي"},"register":{"id":"reg-7","name":"كاشير 7"}}',
    );
    // Cached: no further read of the file.
    invoke.mockClear();
    expect(await platform.auth.getSession()).toBe(session);
    expect(invoke).not.toHaveBeenCalled();
  });

  it.each([
    ["north", "t-n"],
    ["North Store", "t-n"],
    ["nowhere", "t-n"],
    [undefined, "t-n"],
  ])("subdomain %j chooses %s", async (subdomain, tenantId) => {
    storedSessionFile(null);
    serverSigningIn();
    const session = await (await nativePlatform()).auth.login({ subdomain, email: "a@b", password: "p" });
    expect(session.tenant.id).toBe(tenantId);
    expect("X-Tenant-Subdomain" in (fetchCalls[0]?.headers ?? {})).toBe(subdomain !== undefined);
  });

  it("takes role and currency from the membership", async () => {
    storedSessionFile(null);
    serverSigningIn();
    const session = await (await nativePlatform()).auth.login({ email: "a@b", password: "p" });
    expect(session.user.role).toBe("manager");
    expect(session.tenant.currency).toBe("AED");
  });

  it("without a refresh token: no tenant switch, no refreshToken, and logout contacts no server", async () => {
    const getFile = storedSessionFile(null);
    serverSigningIn({ refresh: false });
    const platform = await nativePlatform();
    const session = await platform.auth.login({ email: "a@b", password: "p" });
    expect(fetchCalls.some((c) => c.url.endsWith("auth/switch-tenant"))).toBe(false);
    expect("refreshToken" in session).toBe(false);
    expect(getFile()).not.toContain("refreshToken");

    fetchCalls.length = 0;
    await platform.auth.logout();
    expect(fetchCalls).toHaveLength(0);
    expect(getFile()).toBeNull();
  });

  it.each([
    ["an empty array", () => json([])],
    ["an object", () => json({ id: "r" })],
    ["a 500", () => json({ error: "x" }, 500)],
    ["a network failure", () => Promise.reject(new TypeError("Load failed"))],
    ["an array starting with null", () => json([null])],
    ["an element without a name", () => json([{ id: "reg-1" }])],
    ["an element with a number for its id", () => json([{ id: 7, name: "R7" }])],
    ["an array of texts", () => json(["reg-1"])],
  ])("registers answering %s leave the register out", async (_name, registers) => {
    const getFile = storedSessionFile(null);
    serverSigningIn({ registers });
    const session = await (await nativePlatform()).auth.login({ email: "a@b", password: "p" });
    expect("register" in session).toBe(false);
    expect(getFile()).not.toContain("register");
  });

  it("a refused tenant switch keeps the login's tokens", async () => {
    storedSessionFile(null);
    serverSigningIn({ switchReply: () => json({ error: "no" }, 403) });
    const session = await (await nativePlatform()).auth.login({ email: "a@b", password: "p" });
    expect(session.token).toBe("acc-login");
    expect(session.refreshToken).toBe("ref-login");
  });

  it("a tenant switch that renews only the access token keeps the login's refresh token", async () => {
    storedSessionFile(null);
    serverSigningIn({ switchReply: () => json({ access_token: "acc-new", refresh_token: "" }) });
    const session = await (await nativePlatform()).auth.login({ email: "a@b", password: "p" });
    expect(session.token).toBe("acc-new");
    expect(session.refreshToken).toBe("ref-login");
  });

  it.each([
    [{ id: "u", email: "sami@shop.sa", tenants: memberships }, "sami"],
    [{ id: "u", email: "@shop.sa", tenants: memberships }, "User"],
    [{ id: "u", email: "sami@shop.sa", full_name: "", tenants: memberships }, "sami"],
  ])("names the user from profile %j", async (profile, name) => {
    storedSessionFile(null);
    serverSigningIn();
    routes[`GET ${BASE}/api/v1/auth/me`] = () => json(profile);
    expect((await (await nativePlatform()).auth.login({ email: "a@b", password: "p" })).user.name).toBe(name);
  });

  it.each([
    ["a refused login", () => (routes[`POST ${BASE}/api/v1/auth/login`] = () => new Response("bad password", { status: 401 })), "Login failed (401): bad password"],
    ["no access token", () => (routes[`POST ${BASE}/api/v1/auth/login`] = () => json({ access_token: "" })), "No access token received from login API"],
    ["a refused profile", () => (routes[`GET ${BASE}/api/v1/auth/me`] = () => new Response("", { status: 500 })), "Failed to load user profile (500): "],
    ["no memberships", () => (routes[`GET ${BASE}/api/v1/auth/me`] = () => json({ id: "u", email: "a@b", tenants: [] })), "User has no active store memberships"],
  ])("%s fails and stores nothing", async (_name, breakServer, text) => {
    const getFile = storedSessionFile(null);
    serverSigningIn();
    breakServer();
    const platform = await nativePlatform();
    await expect(platform.auth.login({ email: "a@b", password: "p" })).rejects.toThrow(text);
    expect(getFile()).toBeNull();
    expect(await platform.auth.getSession()).toBeNull();
  });

  const profile = { id: "u-9", email: "layla@shop.sa", full_name: "ليلى", tenants: memberships };
  it.each([
    ["a name that is an object", { me: { ...profile, full_name: { ar: "ليلى" } } }, "auth/me: full_name"],
    ["memberships that are a string", { me: { ...profile, tenants: "north" } }, "auth/me: tenants"],
    ["memberships that are a string, with a subdomain typed", { me: { ...profile, tenants: "north" }, subdomain: "north" }, "auth/me: tenants"],
    ["a membership that is null", { me: { ...profile, tenants: [null] } }, "auth/me: tenants.0"],
    ["a numeric user id", { me: { ...profile, id: 9 } }, "auth/me: id"],
    ["an e-mail that is not text", { me: { ...profile, full_name: undefined, email: ["layla@shop.sa"] } }, "auth/me: email"],
    ["a numeric store id", { me: { ...profile, tenants: [{ ...memberships[0], id: 4 }] } }, "auth/me: tenants.0.id"],
    ["a numeric access token", { login: { access_token: 12345 } }, "auth/login: access_token"],
    ["a refresh token that is an object", { login: { access_token: "acc", refresh_token: { t: 1 } }, noSwitch: true }, "auth/login: refresh_token"],
  ])("%s fails with a clear message and stores nothing", async (_name, reply: { me?: object; login?: object; subdomain?: string; noSwitch?: boolean }, fields) => {
    const getFile = storedSessionFile(null);
    serverSigningIn();
    if (reply.me) routes[`GET ${BASE}/api/v1/auth/me`] = () => json(reply.me);
    if (reply.login) routes[`POST ${BASE}/api/v1/auth/login`] = () => json(reply.login);
    if (reply.noSwitch) routes[`POST ${BASE}/api/v1/auth/switch-tenant`] = () => json({}, 403);
    const platform = await nativePlatform();
    await expect(platform.auth.login({ subdomain: reply.subdomain, email: "a@b", password: "p" })).rejects.toThrow(
      `The store server's sign-in reply cannot be used (${fields})`,
    );
    expect(invoke.mock.calls.some(([name]) => name === "write_auth_session")).toBe(false);
    expect(getFile()).toBeNull();
    // Nothing stays in memory either: the page reads the (absent) file again.
    expect(await platform.auth.getSession()).toBeNull();
  });

  it("a failed session write fails with the shell's text but keeps the session for this page", async () => {
    storedSessionFile(null);
    replies.write_auth_session = rejectWith("No space left on device (os error 28)");
    serverSigningIn();
    const platform = await nativePlatform();
    await expect(platform.auth.login({ email: "a@b", password: "p" })).rejects.toBe("No space left on device (os error 28)");
    expect((await platform.auth.getSession())?.token).toBe("acc-tenant");
  });
});

describe("auth.logout and switching", () => {
  it("revokes the refresh token, forgets the session and clears the file", async () => {
    const getFile = storedSessionFile(JSON.stringify(SESSION));
    routes[`POST ${BASE}/api/v1/auth/logout`] = () => new Response("", { status: 500 });
    const platform = await nativePlatform();
    await platform.auth.logout();
    expect(fetchCalls).toStrictEqual([
      {
        url: `${BASE}/api/v1/auth/logout`,
        method: "POST",
        headers: { "Content-Type": "application/json", Authorization: "Bearer acc-1" },
        body: '{"refresh_token":"ref-1"}',
      },
    ]);
    expect(getFile()).toBeNull();
    expect(await platform.auth.getSession()).toBeNull();
  });

  it("signs out locally when the server cannot be reached", async () => {
    const getFile = storedSessionFile(JSON.stringify(SESSION));
    const platform = await nativePlatform();
    await platform.auth.logout();
    expect(getFile()).toBeNull();
  });

  it("fails when the session file cannot be removed", async () => {
    storedSessionFile(JSON.stringify({ ...SESSION, refreshToken: undefined }));
    replies.clear_auth_session = rejectWith("Permission denied (os error 13)");
    await expect((await nativePlatform()).auth.logout()).rejects.toBe("Permission denied (os error 13)");
  });

  it("switchRegister adds the register after the other members and stores the session", async () => {
    const getFile = storedSessionFile(JSON.stringify(SESSION));
    const platform = await nativePlatform();
    await platform.auth.switchRegister({ id: "reg-2", name: "R2" });
    expect(JSON.parse(getFile() ?? "null")).toStrictEqual({ ...SESSION, register: { id: "reg-2", name: "R2" } });
    expect(Object.keys(JSON.parse(getFile() ?? "{}") as object).at(-1)).toBe("register");
    expect((await platform.auth.getSession())?.register?.id).toBe("reg-2");
  });

  it("switchBranch without a session does nothing", async () => {
    storedSessionFile(null);
    await (await nativePlatform()).auth.switchBranch({ id: "b", name: "B" });
    expect(invoke.mock.calls.map((c) => c[0])).toEqual(["read_auth_session"]);
  });
});

describe("http.request", () => {
  it.each([
    [`${BASE}/`, "auth/login", `${BASE}/api/v1/auth/login`],
    [`${BASE}/api/v1/`, "/api/v1/auth/me", `${BASE}/api/v1/auth/me`],
    [`${BASE}/api/v1`, "pos/stock?term=x", `${BASE}/api/v1/pos/stock?term=x`],
    [BASE, "api/v1/auth/me", `${BASE}/api/v1/auth/me`],
    [`${BASE}/API/V1`, "auth/me", `${BASE}/API/V1/api/v1/auth/me`],
    [`${BASE}//`, "//pos/stock", `${BASE}/api/v1/pos/stock`],
    [BASE, "https://other.example.com/x", "https://other.example.com/x"],
    [null, "pos/stock", "/api/v1/pos/stock"],
  ])("base %j with %j goes to %s", async (base, endpoint, url) => {
    replies.read_settings = () => base;
    storedSessionFile(null);
    routes[`GET ${url}`] = () => json({ ok: true });
    expect(await (await nativePlatform()).http.request(endpoint)).toStrictEqual({ ok: true });
    expect(fetchCalls[0]?.url).toBe(url);
  });

  it("asks the address the caller gives without reading the stored one", async () => {
    replies.read_settings = () => "https://elsewhere.example.com";
    storedSessionFile(JSON.stringify(SESSION));
    routes[`GET ${BASE}/api/v1/pos/stock`] = () => json([]);
    expect(await (await nativePlatform()).http.request("pos/stock", { baseUrl: BASE })).toStrictEqual([]);
    expect(fetchCalls.map((c) => [c.url, c.headers.Authorization])).toStrictEqual([[`${BASE}/api/v1/pos/stock`, "Bearer acc-1"]]);
    expect(invoke.mock.calls.map(([name]) => name)).not.toContain("read_settings");
  });

  it("sends the session headers over the caller's", async () => {
    storedSessionFile(JSON.stringify(SESSION));
    routes[`POST ${BASE}/api/v1/pos/sales`] = () => json({ id: "sale-1" });
    const reply = await (await nativePlatform()).http.request("pos/sales", {
      method: "POST",
      headers: { "X-Branch-Id": "caller", "Idempotency-Key": "k-1", Accept: "text/plain", "x-tenant-id": "lower" },
      body: { total: "115.00" },
    });
    expect(reply).toStrictEqual({ id: "sale-1" });
    expect(fetchCalls[0]?.headers).toStrictEqual({
      "Content-Type": "application/json",
      Accept: "text/plain",
      "X-Branch-Id": "br_main",
      "Idempotency-Key": "k-1",
      "x-tenant-id": "lower",
      Authorization: "Bearer acc-1",
      "X-Tenant-Subdomain": "north",
      "X-Tenant-Id": "t1",
    });
    expect(fetchCalls[0]?.body).toBe('{"total":"115.00"}');
  });

  it.each([
    ["no body", {}, undefined],
    ["a null body", { body: null }, "null"],
    ["an empty method", { method: "", body: 0 }, "0"],
  ])("%s", async (_name, options, body) => {
    storedSessionFile(null);
    routes[`GET ${BASE}/api/v1/pos/stock`] = () => json([]);
    await (await nativePlatform()).http.request("pos/stock", options);
    expect(fetchCalls[0]?.body).toBe(body);
    expect(fetchCalls[0]?.method).toBe("GET");
    expect(fetchCalls[0]?.headers).toStrictEqual({ "Content-Type": "application/json", Accept: "application/json" });
  });

  it("fails with the status and the whole body", async () => {
    storedSessionFile(null);
    routes[`GET ${BASE}/api/v1/pos/stock`] = () => new Response('{"error":{"code":"busy"}}', { status: 503 });
    await expect((await nativePlatform()).http.request("pos/stock")).rejects.toThrow('HTTP Error 503: {"error":{"code":"busy"}}');
  });

  it("a 401 signs out first, then fails", async () => {
    const getFile = storedSessionFile(JSON.stringify(SESSION));
    routes[`GET ${BASE}/api/v1/pos/stock`] = () => new Response("expired", { status: 401 });
    routes[`POST ${BASE}/api/v1/auth/logout`] = () => json(null);
    const platform = await nativePlatform();
    await expect(platform.http.request("pos/stock")).rejects.toThrow("HTTP Error 401: expired");
    expect(fetchCalls.map((c) => c.url)).toEqual([`${BASE}/api/v1/pos/stock`, `${BASE}/api/v1/auth/logout`]);
    expect(getFile()).toBeNull();

    // Later requests go out without the session headers.
    routes[`GET ${BASE}/api/v1/pos/stock`] = () => json([]);
    await platform.http.request("pos/stock");
    expect(fetchCalls.at(-1)?.headers).toStrictEqual({ "Content-Type": "application/json", Accept: "application/json" });
  });

  it.each([
    ["a 204 without body", () => new Response(null, { status: 204 }), "not-json"],
    ["a body that is not JSON", () => new Response("<html>", { status: 200 }), "not-json"],
    ["a body that is not UTF-8", () => new Response(new Uint8Array([0x5b, 0x22, 0xff, 0x22, 0x5d]), { status: 200 }), "not-utf8"],
    ["a body nested 200,000 deep", () => new Response(`${"[".repeat(200_000)}${"]".repeat(200_000)}`, { status: 200 }), "too-deep"],
    ["a body past 1 MiB", () => new Response(`"${"x".repeat(1024 * 1024)}"`, { status: 200 }), "too-large"],
  ])("%s fails as unreadable", async (_name, reply, reason) => {
    storedSessionFile(null);
    routes[`GET ${BASE}/api/v1/pos/stock`] = reply;
    await expect((await nativePlatform()).http.request("pos/stock")).rejects.toMatchObject({ name: "UnreadableReply", reason });
  });

  it("a network failure reaches the caller unchanged", async () => {
    storedSessionFile(null);
    await expect((await nativePlatform()).http.request("pos/nowhere")).rejects.toThrow("Load failed: GET");
  });
});

describe("redirects, as the engine reports them under manual redirects", () => {
  // The engine hides a redirect from the page: an opaque reply with status 0 and no headers.
  const fakeOpaque = () => {
    const reply = new Response(null, { status: 200 });
    Object.defineProperty(reply, "type", { value: "opaqueredirect" });
    Object.defineProperty(reply, "status", { value: 0 });
    return reply;
  };

  it("every store-server call asks the engine not to follow a redirect", async () => {
    storedSessionFile(JSON.stringify(SESSION));
    routes[`GET ${BASE}/api/v1/pos/stock`] = () => json([]);
    routes[`POST ${BASE}/api/v1/auth/logout`] = () => json(null);
    const inits: RequestInit[] = [];
    const routed = globalThis.fetch;
    vi.stubGlobal("fetch", (url: string, init: RequestInit) => (inits.push(init), routed(url, init)));
    const platform = await nativePlatform();
    await platform.http.request("pos/stock");
    await platform.auth.logout();
    routes[`POST ${BASE}/api/v1/auth/login`] = () => json({ access_token: "a" });
    routes[`GET ${BASE}/api/v1/auth/me`] = () => json({ id: "u", email: "u@x", tenants: [{ id: "t", name: "T", slug: "t" }] });
    routes[`GET ${BASE}/api/v1/pos/registers`] = () => json([]);
    await platform.auth.login({ email: "u@x", password: "p" });
    expect(inits.length).toBe(5);
    expect(inits.map((init) => init.redirect)).toStrictEqual(Array(5).fill("manual"));
  });

  it.each([
    ["a request", (p: Platform) => p.http.request("pos/stock")],
    ["a sign-in", (p: Platform) => p.auth.login({ email: "u@x", password: "p" })],
  ])("%s answered with an opaque redirect fails, saying what can be said", async (_name, run) => {
    storedSessionFile(null);
    routes[`GET ${BASE}/api/v1/pos/stock`] = fakeOpaque;
    routes[`POST ${BASE}/api/v1/auth/login`] = fakeOpaque;
    const platform = await nativePlatform();
    await expect(run(platform)).rejects.toMatchObject({
      name: "RedirectRefused",
      status: null,
      location: null,
      message: "ردّ خادم المتجر بتحويل (HTTP 3xx) ولم يُتّبع التحويل؛ تحقّق من عنوان الخادم في الإعدادات",
    });
    expect(platform.connection.state()).toBe("unreachable");
  });

  it("a 20 MB body of a refused sign-in is cut to a few hundred characters in the message shown", async () => {
    storedSessionFile(null);
    routes[`POST ${BASE}/api/v1/auth/login`] = () => new Response("x".repeat(20_000_000), { status: 401 });
    const failure = (await nativePlatform()).auth.login({ email: "u@x", password: "p" });
    await expect(failure).rejects.toThrow(new Error(`Login failed (401): ${"x".repeat(300)}…`));
  });

  it("an error body past 1 MiB still fails with its status, its text cut", async () => {
    storedSessionFile(null);
    routes[`GET ${BASE}/api/v1/pos/stock`] = () => new Response("y".repeat(3 * 1024 * 1024), { status: 503 });
    await expect((await nativePlatform()).http.request("pos/stock")).rejects.toMatchObject({
      name: "HttpError",
      status: 503,
      message: `HTTP Error 503: ${"y".repeat(300)}…`,
    });
  });

  it("the catalogue may be larger than a small reply, up to its own bound", async () => {
    storedSessionFile(null);
    const big = JSON.stringify([{ id: "a", name: "x".repeat(2 * 1024 * 1024) }]);
    routes[`GET ${BASE}/api/v1/pos/stock`] = () => new Response(big, { status: 200 });
    const platform = await nativePlatform();
    await expect(platform.http.request("pos/stock")).rejects.toMatchObject({ name: "UnreadableReply", reason: "too-large" });
    await expect(platform.http.request("pos/stock", { replyLimitBytes: 64 * 1024 * 1024 })).resolves.toHaveLength(1);
  });
});

describe("a sign-in kept to one store", () => {
  const memberships = [
    { id: "t-n", name: "North Store", slug: "north" },
    { id: "t-s", name: "South Store", slug: "south" },
  ];

  function serverSigningIn() {
    routes[`POST ${BASE}/api/v1/auth/login`] = () => json({ access_token: "acc-login", refresh_token: "ref-login" });
    routes[`GET ${BASE}/api/v1/auth/me`] = () => json({ id: "u-9", email: "sami@shop.sa", tenants: memberships });
    routes[`POST ${BASE}/api/v1/auth/switch-tenant`] = () => json({ access_token: "acc-tenant", refresh_token: "ref-tenant" });
    routes[`GET ${BASE}/api/v1/pos/registers`] = () => json([]);
  }

  it("works in that store, whatever the subdomain says", async () => {
    storedSessionFile(null);
    serverSigningIn();
    const session = await (await nativePlatform()).auth.login({ subdomain: "north", email: "a@b", password: "p", tenantId: "t-s" });
    expect(session.tenant.id).toBe("t-s");
    expect(fetchCalls.find((c) => c.url.endsWith("switch-tenant"))?.body).toBe('{"tenant_id":"t-s","refresh_token":"ref-login"}');
  });

  it("is refused for an account without that store, before anything is stored", async () => {
    const getFile = storedSessionFile(null);
    serverSigningIn();
    const platform = await nativePlatform();
    await expect(platform.auth.login({ subdomain: "jed", email: "a@b", password: "p", tenantId: "t-jed" })).rejects.toMatchObject({
      name: "OtherStoreError",
      tenantId: "t-jed",
    });
    expect(fetchCalls.map((c) => c.url)).toStrictEqual([`${BASE}/api/v1/auth/login`, `${BASE}/api/v1/auth/me`]);
    expect(getFile()).toBeNull();
    expect(await platform.auth.getSession()).toBeNull();
  });
});

describe("the connection, as the store server's calls end", () => {
  const envelope503 = () => json({ error: { code: "unavailable", message: "down", retryable: true } }, 503);
  it.each<[string, () => Response | Promise<Response>, string]>([
    ["a JSON reply", () => json([]), "connected"],
    ["the server's own refusal", () => json({ error: { code: "not_found", message: "" } }, 404), "connected"],
    ["a 429", () => json({ error: { code: "slow_down", message: "" } }, 429), "connected"],
    ["a 5xx envelope", envelope503, "unreachable"],
    ["a gateway's HTML page", () => new Response("<html>502</html>", { status: 502 }), "unreachable"],
    ["a 200 that is not JSON", () => new Response("<html>portal</html>", { status: 200 }), "unreachable"],
    ["no answer at all", () => Promise.reject(new TypeError("Load failed")), "unreachable"],
  ])("%s: %s", async (_name, reply, state) => {
    storedSessionFile(JSON.stringify(SESSION));
    routes[`GET ${BASE}/api/v1/pos/stock`] = reply;
    const platform = await nativePlatform();
    expect(platform.connection.state()).toBe("checking");
    await platform.http.request("pos/stock").catch(() => undefined);
    expect(platform.connection.state()).toBe(state);
  });

  it("follows the calls both ways and tells its listeners once per change", async () => {
    storedSessionFile(JSON.stringify(SESSION));
    const platform = await nativePlatform();
    const heard: string[] = [];
    const stop = platform.connection.subscribe(() => heard.push(platform.connection.state()));
    routes[`GET ${BASE}/api/v1/pos/stock`] = envelope503;
    await platform.http.request("pos/stock").catch(() => undefined);
    await platform.http.request("pos/stock").catch(() => undefined);
    routes[`GET ${BASE}/api/v1/pos/stock`] = () => json([]);
    await platform.http.request("pos/stock");
    stop();
    await platform.http.request("pos/stock").catch(() => undefined);
    expect(heard).toStrictEqual(["unreachable", "connected"]);
  });

  it("after a 401 a sign-in is needed until one goes through, whatever else answers meanwhile", async () => {
    const getFile = storedSessionFile(JSON.stringify(SESSION));
    routes[`GET ${BASE}/api/v1/pos/stock`] = () => new Response("expired", { status: 401 });
    routes[`POST ${BASE}/api/v1/auth/logout`] = () => json(null);
    const platform = await nativePlatform();
    await platform.http.request("pos/stock").catch(() => undefined);
    expect(platform.connection.state()).toBe("signInNeeded");
    expect(getFile()).toBeNull();

    routes[`GET ${BASE}/api/v1/pos/stock`] = () => json([]);
    await platform.http.request("pos/stock");
    routes[`GET ${BASE}/api/v1/pos/stock`] = () => Promise.reject(new TypeError("Load failed"));
    await platform.http.request("pos/stock").catch(() => undefined);
    expect(platform.connection.state()).toBe("signInNeeded");

    // A refused password leaves it needed; a sign-in ends it.
    routes[`POST ${BASE}/api/v1/auth/login`] = () => new Response("bad password", { status: 401 });
    await platform.auth.login({ email: "a@b", password: "p" }).catch(() => undefined);
    expect(platform.connection.state()).toBe("signInNeeded");
    routes[`POST ${BASE}/api/v1/auth/login`] = () => json({ access_token: "acc-2" });
    routes[`GET ${BASE}/api/v1/auth/me`] = () => json({ id: "u1", email: "a@b", tenants: [{ id: "t1", name: "North", slug: "north" }] });
    await platform.auth.login({ email: "a@b", password: "p", tenantId: "t1" });
    expect(platform.connection.state()).toBe("connected");

    await platform.auth.logout();
    expect(platform.connection.state()).toBe("checking");
  });

  it("a sign-in whose session cannot be written leaves the sign-in needed", async () => {
    storedSessionFile(JSON.stringify(SESSION));
    routes[`GET ${BASE}/api/v1/pos/stock`] = () => new Response("expired", { status: 401 });
    routes[`POST ${BASE}/api/v1/auth/login`] = () => json({ access_token: "acc-2" });
    routes[`GET ${BASE}/api/v1/auth/me`] = () => json({ id: "u1", email: "a@b", tenants: [{ id: "t1", name: "North", slug: "north" }] });
    const platform = await nativePlatform();
    await platform.http.request("pos/stock").catch(() => undefined);
    replies.write_auth_session = rejectWith("No space left on device (os error 28)");
    await expect(platform.auth.login({ email: "a@b", password: "p" })).rejects.toBe("No space left on device (os error 28)");
    expect(platform.connection.state()).toBe("signInNeeded");
  });

  it("asks for the sign-in at once, while the server is still slow to take the sign-out", async () => {
    const getFile = storedSessionFile(JSON.stringify(SESSION));
    routes[`GET ${BASE}/api/v1/pos/stock`] = () => new Response("expired", { status: 401 });
    let answerLogout: (reply: Response) => void = () => undefined;
    routes[`POST ${BASE}/api/v1/auth/logout`] = () => new Promise<Response>((resolve) => (answerLogout = resolve));
    const platform = await nativePlatform();
    const failing = platform.http.request("pos/stock").catch((error: unknown) => error);
    await vi.waitFor(() => expect(fetchCalls.map((c) => c.url)).toContain(`${BASE}/api/v1/auth/logout`));
    expect(platform.connection.state()).toBe("signInNeeded");
    expect(getFile()).toBeNull();
    expect(await platform.auth.getSession()).toBeNull();

    // A sign-in made meanwhile is not undone when the old session's sign-out ends.
    routes[`POST ${BASE}/api/v1/auth/login`] = () => json({ access_token: "acc-2" });
    routes[`GET ${BASE}/api/v1/auth/me`] = () => json({ id: "u1", email: "a@b", tenants: [{ id: "t1", name: "North", slug: "north" }] });
    const renewed = await platform.auth.login({ email: "a@b", password: "p" });
    answerLogout(json(null));
    expect(await failing).toMatchObject({ name: "HttpError", status: 401 });
    expect(await platform.auth.getSession()).toBe(renewed);
    expect(JSON.parse(getFile() ?? "null")).toMatchObject({ token: "acc-2" });
  });

  it("a 401 to a session that a new sign-in has replaced leaves the new one alone", async () => {
    const getFile = storedSessionFile(JSON.stringify(SESSION));
    let answerStock: (reply: Response) => void = () => undefined;
    routes[`GET ${BASE}/api/v1/pos/stock`] = () => new Promise<Response>((resolve) => (answerStock = resolve));
    routes[`POST ${BASE}/api/v1/auth/login`] = () => json({ access_token: "acc-2" });
    routes[`GET ${BASE}/api/v1/auth/me`] = () => json({ id: "u1", email: "a@b", tenants: [{ id: "t1", name: "North", slug: "north" }] });
    const platform = await nativePlatform();
    const old = platform.http.request("pos/stock").catch((error: unknown) => error);
    await vi.waitFor(() => expect(fetchCalls).toHaveLength(1));
    const renewed = await platform.auth.login({ email: "a@b", password: "p" });

    answerStock(new Response("expired", { status: 401 }));
    expect(await old).toMatchObject({ name: "HttpError", status: 401 });
    expect(await platform.auth.getSession()).toBe(renewed);
    expect(JSON.parse(getFile() ?? "null")).toMatchObject({ token: "acc-2" });
    expect(fetchCalls.some((c) => c.url.endsWith("auth/logout"))).toBe(false);
    expect(platform.connection.state()).toBe("connected");
  });
});

describe("the store server's time limit", () => {
  /** A server that takes the request and never answers; only an abort ends the wait. */
  const noAnswer = (init: RequestInit) =>
    new Promise<Response>((_resolve, reject) => {
      init.signal?.addEventListener("abort", () => reject(new DOMException("aborted", "AbortError")));
    });
  /** A server that sends its headers and then never finishes the body. */
  const endlessBody = () => new Response(new ReadableStream({ start() {} }), { status: 200 });

  beforeEach(() => {
    vi.useFakeTimers();
  });
  afterEach(() => {
    vi.useRealTimers();
  });

  it.each([
    ["no answer", noAnswer],
    ["a reply body that never ends", endlessBody],
  ])("%s fails the request like a network failure after 15 s, not before", async (_name, route) => {
    storedSessionFile(JSON.stringify(SESSION));
    let signal: AbortSignal | undefined;
    routes[`POST ${BASE}/api/v1/pos/registers/r1/sales`] = (init) => {
      signal = init.signal ?? undefined;
      return route(init);
    };
    const platform = await nativePlatform();
    const outcome = platform.http
      .request("pos/registers/r1/sales", { method: "POST", body: {} })
      .then(() => "answered", (error: unknown) => error);
    await vi.advanceTimersByTimeAsync(14_999);
    expect(await Promise.race([outcome, Promise.resolve("pending")])).toBe("pending");
    await vi.advanceTimersByTimeAsync(1);
    const error = await outcome;
    expect(error).toBeInstanceOf(TypeError);
    expect((error as Error).message).toBe("Load failed: the store server did not answer within 15 s");
    expect(signal?.aborted).toBe(true);
    expect(platform.connection.state()).toBe("unreachable");
  });

  it("a sign-in against a server that never answers fails after 15 s with the time limit's text", async () => {
    const getFile = storedSessionFile(null);
    routes[`POST ${BASE}/api/v1/auth/login`] = noAnswer;
    const platform = await nativePlatform();
    const outcome = platform.auth.login({ email: "a@b", password: "p" }).then(() => "signed in", (error: unknown) => error);
    await vi.advanceTimersByTimeAsync(15_000);
    expect(await outcome).toMatchObject({ name: "TypeError", message: "Load failed: the store server did not answer within 15 s" });
    expect(getFile()).toBeNull();
    expect(platform.connection.state()).toBe("unreachable");
  });

  it("sign-out against a server that never answers still forgets the session after 15 s", async () => {
    const getFile = storedSessionFile(JSON.stringify(SESSION));
    routes[`POST ${BASE}/api/v1/auth/logout`] = noAnswer;
    const platform = await nativePlatform();
    const done = platform.auth.logout();
    await vi.advanceTimersByTimeAsync(15_000);
    await done;
    expect(getFile()).toBeNull();
  });

  it("an answer in time clears the timer", async () => {
    storedSessionFile(null);
    routes[`GET ${BASE}/api/v1/pos/stock`] = () => json([1]);
    expect(await (await nativePlatform()).http.request("pos/stock")).toStrictEqual([1]);
    expect(vi.getTimerCount()).toBe(0);
  });
});

describe("bridge name", () => {
  it("is the one that platform resolution tests for", async () => {
    const { BRIDGE_GLOBAL } = await import("./invoke");
    expect(BRIDGE_GLOBAL).toBe(BRIDGE_NAME);
  });
});

describe("chunk boundary", () => {
  // Anything this folder imports at run time from elsewhere in the app would be pulled
  // into the native chunk and make the entry load it eagerly; only zod, the store server's
  // contract (which itself imports only zod) and type imports may cross.
  it("the adapter's modules import only zod, the contract and each other at run time", () => {
    const sources = import.meta.glob<string>(["./*.ts", "!./*.test.ts"], { query: "?raw", import: "default", eager: true });
    expect(Object.keys(sources).sort()).toEqual(["./index.ts", "./invoke.ts"]);
    const runtimeImports = Object.values(sources).flatMap((text) =>
      [...text.matchAll(/^import\s+(?!type\b)[^;]*?from\s+"([^"]+)"/gms)].map((m) => m[1]),
    );
    expect(runtimeImports).toContain("./invoke");
    for (const source of runtimeImports) expect(source === "zod/mini" || /^\.(\.\/contract)?\/[^/]+$/.test(source ?? "")).toBe(true);
  });
});
