// The native adapter's sign-in and store-server requests against the store-server
// fixture, over real HTTP; the shell's side is an in-memory stand-in for its files.
import { afterAll, afterEach, beforeAll, beforeEach, describe, expect, it, vi } from "vitest";
import {
  startRecordingListener,
  startStoreServer,
  type FailureRule,
  type RecordedRequest,
  type StoreServer,
} from "../../../../tests/fixtures/store-server/server.mjs";
import { BRIDGE_NAME } from "../bridge-name";
import type { LoginCredentials, Platform } from "../port";

let server: StoreServer;

beforeAll(async () => {
  server = await startStoreServer();
});

afterAll(async () => {
  await server.close();
});

interface ShellFiles {
  settings: unknown;
  session: string | null;
  /** When set, write_auth_session fails with this text. */
  writeFailure: string | null;
  commands: string[];
}

let shell: ShellFiles;

beforeEach(() => {
  server.reset();
  server.setOptions({ refreshTokens: true });
  shell = { settings: server.url, session: null, writeFailure: null, commands: [] };
  vi.stubGlobal(BRIDGE_NAME, {
    invoke: async (name: string, args: Record<string, unknown> = {}) => {
      shell.commands.push(name);
      switch (name) {
        case "read_settings":
          return shell.settings;
        case "read_auth_session":
          return shell.session;
        case "write_auth_session":
          if (shell.writeFailure !== null) throw shell.writeFailure;
          shell.session = args.sessionJson as string;
          return null;
        case "clear_auth_session":
          shell.session = null;
          return null;
        default:
          throw `Command ${name} not found`;
      }
    },
  });
});

afterEach(() => {
  vi.unstubAllGlobals();
});

async function nativePlatform(): Promise<Platform> {
  vi.resetModules();
  const { createNativePlatform } = await import("./index");
  return createNativePlatform();
}

// The headers the workstation itself sets; Node's fetch adds its own (user agent,
// encodings, and "accept: */*" when none is given), which say nothing about the client.
const CLIENT_HEADERS = ["content-type", "accept", "authorization", "x-tenant-subdomain", "x-tenant-id", "x-branch-id", "idempotency-key"];

interface Seen {
  call: string;
  headers: Record<string, unknown>;
  body: string | null;
}

function seen(request: RecordedRequest): Seen {
  const headers: Record<string, unknown> = {};
  for (const name of CLIENT_HEADERS) {
    const value = request.headers[name];
    if (value !== undefined && !(name === "accept" && value === "*/*")) headers[name] = value;
  }
  return { call: `${request.method} ${request.path}`, headers, body: request.body };
}

const JSON_BOTH = { "content-type": "application/json", accept: "application/json" };
const PERMISSIONS = '"permissions":["pos:read","pos:write","inventory:read"]';
const BRANCH = '"branch":{"id":"br_main","name":"الفرع الرئيسي"}';

describe("signing in against the store server", () => {
  const layla = { email: "layla@quellor.test", password: "quellor-demo" };
  const sami = { email: "sami@quellor.test", password: "quellor-demo" };

  it.each<{ name: string; address?: (url: string) => string; refresh?: boolean; credentials: LoginCredentials; requests: Seen[]; file: string }>([
    {
      name: "a typed subdomain in other letter case picks that store and the tokens are narrowed to it",
      credentials: { subdomain: "SOUTH", ...layla },
      requests: [
        { call: "POST /api/v1/auth/login", headers: { ...JSON_BOTH, "x-tenant-subdomain": "SOUTH" }, body: '{"email":"layla@quellor.test","password":"quellor-demo"}' },
        { call: "GET /api/v1/auth/me", headers: { accept: "application/json", authorization: "Bearer access-1" }, body: null },
        {
          call: "POST /api/v1/auth/switch-tenant",
          headers: { "content-type": "application/json", authorization: "Bearer access-1" },
          body: '{"tenant_id":"t_south","refresh_token":"refresh-1"}',
        },
        { call: "GET /api/v1/pos/registers", headers: { accept: "application/json", authorization: "Bearer access-2", "x-tenant-id": "t_south" }, body: null },
      ],
      file:
        '{"token":"access-2","refreshToken":"refresh-2","user":{"id":"usr_layla","name":"ليلى الحربي","email":"layla@quellor.test","role":"cashier",' +
        PERMISSIONS +
        '},"tenant":{"id":"t_south","name":"متجر الجنوب","subdomain":"south","currency":"SAR"},' +
        BRANCH +
        ',"register":{"id":"reg_south_1","name":"كاشير الجنوب 1"}}',
    },
    {
      name: "without a subdomain the first store is chosen and no subdomain header is sent",
      address: (url) => `${url}/api/v1/`,
      credentials: layla,
      requests: [
        { call: "POST /api/v1/auth/login", headers: JSON_BOTH, body: '{"email":"layla@quellor.test","password":"quellor-demo"}' },
        { call: "GET /api/v1/auth/me", headers: { accept: "application/json", authorization: "Bearer access-1" }, body: null },
        {
          call: "POST /api/v1/auth/switch-tenant",
          headers: { "content-type": "application/json", authorization: "Bearer access-1" },
          body: '{"tenant_id":"t_north","refresh_token":"refresh-1"}',
        },
        { call: "GET /api/v1/pos/registers", headers: { accept: "application/json", authorization: "Bearer access-2", "x-tenant-id": "t_north" }, body: null },
      ],
      file:
        '{"token":"access-2","refreshToken":"refresh-2","user":{"id":"usr_layla","name":"ليلى الحربي","email":"layla@quellor.test","role":"owner",' +
        PERMISSIONS +
        '},"tenant":{"id":"t_north","name":"متجر الشمال","subdomain":"north","currency":"SAR"},' +
        BRANCH +
        ',"register":{"id":"reg_north_1","name":"كاشير الشمال 1"}}',
    },
    {
      name: "a subdomain matching a store's name chooses it; a store without registers leaves the register out",
      credentials: { subdomain: "jeddah CORNER", ...sami },
      requests: [
        { call: "POST /api/v1/auth/login", headers: { ...JSON_BOTH, "x-tenant-subdomain": "jeddah CORNER" }, body: '{"email":"sami@quellor.test","password":"quellor-demo"}' },
        { call: "GET /api/v1/auth/me", headers: { accept: "application/json", authorization: "Bearer access-1" }, body: null },
        {
          call: "POST /api/v1/auth/switch-tenant",
          headers: { "content-type": "application/json", authorization: "Bearer access-1" },
          body: '{"tenant_id":"t_jeddah","refresh_token":"refresh-1"}',
        },
        { call: "GET /api/v1/pos/registers", headers: { accept: "application/json", authorization: "Bearer access-2", "x-tenant-id": "t_jeddah" }, body: null },
      ],
      file:
        '{"token":"access-2","refreshToken":"refresh-2","user":{"id":"usr_sami","name":"sami","email":"sami@quellor.test","role":"cashier",' +
        PERMISSIONS +
        '},"tenant":{"id":"t_jeddah","name":"Jeddah Corner","subdomain":"jed","currency":"SAR"},' +
        BRANCH +
        "}",
    },
    {
      name: "a subdomain matching nothing falls back to the first store",
      credentials: { subdomain: "nowhere", ...sami },
      requests: [
        { call: "POST /api/v1/auth/login", headers: { ...JSON_BOTH, "x-tenant-subdomain": "nowhere" }, body: '{"email":"sami@quellor.test","password":"quellor-demo"}' },
        { call: "GET /api/v1/auth/me", headers: { accept: "application/json", authorization: "Bearer access-1" }, body: null },
        {
          call: "POST /api/v1/auth/switch-tenant",
          headers: { "content-type": "application/json", authorization: "Bearer access-1" },
          body: '{"tenant_id":"t_south","refresh_token":"refresh-1"}',
        },
        { call: "GET /api/v1/pos/registers", headers: { accept: "application/json", authorization: "Bearer access-2", "x-tenant-id": "t_south" }, body: null },
      ],
      file:
        '{"token":"access-2","refreshToken":"refresh-2","user":{"id":"usr_sami","name":"sami","email":"sami@quellor.test","role":"cashier",' +
        PERMISSIONS +
        '},"tenant":{"id":"t_south","name":"متجر الجنوب","subdomain":"south","currency":"SAR"},' +
        BRANCH +
        ',"register":{"id":"reg_south_1","name":"كاشير الجنوب 1"}}',
    },
    {
      name: "without a refresh token there is no tenant switch and no refreshToken in the file",
      refresh: false,
      credentials: { subdomain: "south", ...layla },
      requests: [
        { call: "POST /api/v1/auth/login", headers: { ...JSON_BOTH, "x-tenant-subdomain": "south" }, body: '{"email":"layla@quellor.test","password":"quellor-demo"}' },
        { call: "GET /api/v1/auth/me", headers: { accept: "application/json", authorization: "Bearer access-1" }, body: null },
        { call: "GET /api/v1/pos/registers", headers: { accept: "application/json", authorization: "Bearer access-1", "x-tenant-id": "t_south" }, body: null },
      ],
      file:
        '{"token":"access-1","user":{"id":"usr_layla","name":"ليلى الحربي","email":"layla@quellor.test","role":"cashier",' +
        PERMISSIONS +
        '},"tenant":{"id":"t_south","name":"متجر الجنوب","subdomain":"south","currency":"SAR"},' +
        BRANCH +
        ',"register":{"id":"reg_south_1","name":"كاشير الجنوب 1"}}',
    },
  ])("$name", async ({ address, refresh, credentials, requests, file }) => {
    if (address) shell.settings = address(server.url);
    if (refresh === false) server.setOptions({ refreshTokens: false });
    const platform = await nativePlatform();

    const session = await platform.auth.login(credentials);

    expect(server.requests().map(seen)).toStrictEqual(requests);
    expect(shell.session).toBe(file);
    expect(JSON.stringify(session)).toBe(file);
    expect(shell.commands.filter((c) => c === "write_auth_session")).toHaveLength(1);
  });

  it.each<{ name: string; rule?: FailureRule; credentials?: LoginCredentials; error: string | RegExp }>([
    {
      name: "a refused password",
      credentials: { email: "layla@quellor.test", password: "wrong" },
      error: 'Login failed (401): {"error":{"code":"invalid_credentials","message":"wrong e-mail or password","retryable":false,"request_id":"req-1"}}',
    },
    { name: "a login reply without a token", rule: { path: "/api/v1/auth/login", status: 200, body: { token_type: "bearer" } }, error: "No access token received from login API" },
    { name: "a failed profile", rule: { path: "/api/v1/auth/me", status: 503, body: "profile store down" }, error: "Failed to load user profile (503): profile store down" },
    { name: "an empty profile body", rule: { path: "/api/v1/auth/me", status: 500, body: "" }, error: /^Failed to load user profile \(500\): $/ },
    {
      name: "a profile without memberships",
      rule: { path: "/api/v1/auth/me", status: 200, body: { id: "usr_x", email: "x@quellor.test", tenants: [] } },
      error: "User has no active store memberships",
    },
    {
      name: "a profile without a membership list",
      rule: { path: "/api/v1/auth/me", status: 200, body: { id: "usr_x", email: "x@quellor.test" } },
      error: "User has no active store memberships",
    },
  ])("$name fails with its text and stores nothing", async ({ rule, credentials, error }) => {
    if (rule) server.fail(rule);
    const platform = await nativePlatform();
    const failure = platform.auth.login(credentials ?? { email: "layla@quellor.test", password: "quellor-demo" });
    if (typeof error === "string") await expect(failure).rejects.toThrow(new Error(error));
    else await expect(failure).rejects.toThrow(error);
    expect(shell.commands).not.toContain("write_auth_session");
    expect(await platform.auth.getSession()).toBeNull();
  });

  it.each<[string, FailureRule, ErrorConstructor | { name: string }]>([
    ["a login reply that is not JSON", { path: "/api/v1/auth/login", nonJson: true }, { name: "UnreadableReply" }],
    ["a dropped connection", { path: "/api/v1/auth/login", drop: true }, TypeError],
    ["a dropped profile request", { path: "/api/v1/auth/me", drop: true }, TypeError],
  ])("%s fails with the engine's own error", async (_name, rule, kind) => {
    server.fail(rule);
    const platform = await nativePlatform();
    const login = platform.auth.login({ email: "layla@quellor.test", password: "quellor-demo" });
    if (typeof kind === "function") await expect(login).rejects.toBeInstanceOf(kind);
    else await expect(login).rejects.toMatchObject(kind);
    expect(shell.session).toBeNull();
  });

  it.each<[string, FailureRule, { token: string; refreshToken: string; register: boolean }]>([
    ["a refused tenant switch keeps the login's tokens", { path: "/api/v1/auth/switch-tenant", status: 403, body: { error: { code: "forbidden", message: "no" } } }, { token: "access-1", refreshToken: "refresh-1", register: true }],
    ["an unreadable tenant switch keeps the login's tokens", { path: "/api/v1/auth/switch-tenant", nonJson: true }, { token: "access-1", refreshToken: "refresh-1", register: true }],
    ["a dropped tenant switch keeps the login's tokens", { path: "/api/v1/auth/switch-tenant", drop: true }, { token: "access-1", refreshToken: "refresh-1", register: true }],
    ["a failed register list leaves the register out", { path: "/api/v1/pos/registers", status: 500 }, { token: "access-2", refreshToken: "refresh-2", register: false }],
    ["a register list that is not a list leaves the register out", { path: "/api/v1/pos/registers", status: 200, body: { id: "reg_x", name: "x" } }, { token: "access-2", refreshToken: "refresh-2", register: false }],
    ["a dropped register list leaves the register out", { path: "/api/v1/pos/registers", drop: true }, { token: "access-2", refreshToken: "refresh-2", register: false }],
  ])("%s, silently", async (_name, rule, expected) => {
    server.fail(rule);
    const platform = await nativePlatform();
    const session = await platform.auth.login({ subdomain: "south", email: "layla@quellor.test", password: "quellor-demo" });
    expect(session.token).toBe(expected.token);
    expect(session.refreshToken).toBe(expected.refreshToken);
    expect("register" in session).toBe(expected.register);
    expect(shell.session).toBe(JSON.stringify(session));
  });

  it("a failed session write fails with the shell's text, and the page keeps the session", async () => {
    shell.writeFailure = "Permission denied (os error 13)";
    const platform = await nativePlatform();
    await expect(platform.auth.login({ email: "layla@quellor.test", password: "quellor-demo" })).rejects.toBe("Permission denied (os error 13)");
    expect(shell.session).toBeNull();
    expect((await platform.auth.getSession())?.token).toBe("access-2");
  });
});

describe("requests with a stored session", () => {
  async function signedIn(): Promise<Platform> {
    const platform = await nativePlatform();
    await platform.auth.login({ subdomain: "south", email: "layla@quellor.test", password: "quellor-demo" });
    server.clearRequests();
    return platform;
  }

  it("carry the session's headers, and the server takes a sale under its idempotency key", async () => {
    const platform = await signedIn();
    const sale = { items: [{ variant_id: "var_oud_50", quantity: 2 }], payments: [{ method: "cash", amount: "370.00" }] };
    const post = () => platform.http.request("pos/registers/reg_south_1/sales", { method: "POST", headers: { "Idempotency-Key": "pos_sale_1_7" }, body: sale });

    const first = await post();
    expect(await post()).toStrictEqual(first);
    expect(first).toStrictEqual({ order_id: "ord-1", receipt_number: "REG_SOUTH_1-000001", grand_total: "370.00" });
    expect(server.requests().map(seen)[0]).toStrictEqual({
      call: "POST /api/v1/pos/registers/reg_south_1/sales",
      headers: {
        ...JSON_BOTH,
        "idempotency-key": "pos_sale_1_7",
        authorization: "Bearer access-2",
        "x-tenant-subdomain": "south",
        "x-tenant-id": "t_south",
        "x-branch-id": "br_main",
      },
      body: JSON.stringify(sale),
    });
  });

  it("a session read back from the file is used without contacting the server", async () => {
    await signedIn();
    const stored = shell.session;
    const restarted = await nativePlatform();
    expect(JSON.stringify(await restarted.auth.getSession())).toBe(stored);
    expect(server.requests()).toStrictEqual([]);
    expect(await restarted.http.request("pos/stock?term=OUD")).toMatchObject([{ sku: "OUD-50" }]);
    expect(server.requests()[0]?.headers.authorization).toBe("Bearer access-2");
  });

  it("a 401 reply ends the stored session, and later requests go out without it", async () => {
    const platform = await signedIn();
    server.fail({ path: "/api/v1/pos/stock", status: 401, body: "token expired", times: 1 });

    await expect(platform.http.request("pos/stock")).rejects.toMatchObject({ name: "HttpError", message: "HTTP Error 401: token expired", status: 401, body: "token expired", envelope: null });
    expect(server.requests().map(seen)).toStrictEqual([
      expect.objectContaining({ call: "GET /api/v1/pos/stock" }),
      { call: "POST /api/v1/auth/logout", headers: { "content-type": "application/json", authorization: "Bearer access-2" }, body: '{"refresh_token":"refresh-2"}' },
    ]);
    expect(shell.session).toBeNull();
    // The file goes first, before the server is told (which reads the address): a sign-in
    // made meanwhile writes its own file after it.
    expect(shell.commands.slice(-2)).toStrictEqual(["clear_auth_session", "read_settings"]);

    // The server now refuses the anonymous request; with no session, no sign-out call goes out.
    server.reset();
    await expect(platform.http.request("pos/stock")).rejects.toThrow(/^HTTP Error 401: \{"error":\{"code":"unauthorized"/);
    expect(server.requests().map(seen)).toStrictEqual([{ call: "GET /api/v1/pos/stock", headers: JSON_BOTH, body: null }]);
  });

  it("when the server ends the sign-in, a sign-in is needed; one kept to the store lands in it, another store's account is refused", async () => {
    const platform = await signedIn();
    await platform.http.request("pos/stock");
    expect(platform.connection.state()).toBe("connected");
    server.expireSignIns();
    await expect(platform.http.request("pos/stock")).rejects.toMatchObject({ status: 401 });
    expect(platform.connection.state()).toBe("signInNeeded");
    expect(shell.session).toBeNull();

    // Sami works in the south store and in Jeddah, not in the north.
    await expect(platform.auth.login({ subdomain: "north", email: "sami@quellor.test", password: "quellor-demo", tenantId: "t_north" })).rejects.toMatchObject({
      name: "OtherStoreError",
    });
    expect(shell.session).toBeNull();
    expect(platform.connection.state()).toBe("signInNeeded");

    const renewed = await platform.auth.login({ subdomain: "south", email: "sami@quellor.test", password: "quellor-demo", tenantId: "t_south" });
    expect([renewed.tenant.id, renewed.user.email]).toStrictEqual(["t_south", "sami@quellor.test"]);
    expect(platform.connection.state()).toBe("connected");
    expect(await platform.http.request("pos/stock?term=OUD")).toMatchObject([{ sku: "OUD-50" }]);
  });

  it("logout revokes the refresh token on the server", async () => {
    const platform = await signedIn();
    await platform.auth.logout();
    expect(server.requests().map(seen)).toStrictEqual([
      { call: "POST /api/v1/auth/logout", headers: { "content-type": "application/json", authorization: "Bearer access-2" }, body: '{"refresh_token":"refresh-2"}' },
    ]);
    expect(shell.session).toBeNull();
    expect(await platform.auth.getSession()).toBeNull();
  });

  it.each<[string, FailureRule, RegExp | ErrorConstructor | { name: string }]>([
    ["a server error with its whole body", { path: "/api/v1/pos/stock", status: 503, body: { error: { code: "busy", message: "try later" } } }, /^HTTP Error 503: \{"error":\{"code":"busy","message":"try later"\}\}$/],
    ["a 200 reply that is not JSON", { path: "/api/v1/pos/stock", nonJson: true }, { name: "UnreadableReply" }],
    ["a dropped connection", { path: "/api/v1/pos/stock", drop: true }, TypeError],
  ])("%s fails the request and keeps the session", async (_name, rule, failure) => {
    const platform = await signedIn();
    server.fail(rule);
    const request = platform.http.request("pos/stock");
    if (failure instanceof RegExp) await expect(request).rejects.toThrow(failure);
    else if (typeof failure === "function") await expect(request).rejects.toBeInstanceOf(failure);
    else await expect(request).rejects.toMatchObject(failure);
    expect(shell.session).not.toBeNull();
  });
});

describe("no call follows a redirect", () => {
  const statuses = [301, 302, 307, 308];
  const SALES = "/api/v1/pos/registers/reg_south_1/sales";

  async function signedIn(): Promise<Platform> {
    const platform = await nativePlatform();
    await platform.auth.login({ subdomain: "south", email: "layla@quellor.test", password: "quellor-demo" });
    server.clearRequests();
    return platform;
  }

  // Each call of the port, with the path that answers it with a redirect.
  const calls: [string, string, (platform: Platform) => Promise<unknown>][] = [
    ["sign-in", "/api/v1/auth/login", (p) => p.auth.login({ subdomain: "south", email: "layla@quellor.test", password: "quellor-demo" })],
    ["profile", "/api/v1/auth/me", (p) => p.auth.login({ subdomain: "south", email: "layla@quellor.test", password: "quellor-demo" })],
    ["a sale", SALES, (p) => p.http.request("pos/registers/reg_south_1/sales", { method: "POST", headers: { "Idempotency-Key": "k-redirect" }, body: { items: [] } })],
    ["the catalogue", "/api/v1/pos/stock", (p) => p.http.request("pos/stock")],
  ];

  it.each(statuses.flatMap((status) => calls.map(([name, path, run]) => [status, name, path, run] as const)))(
    "%s to %s: nothing reaches the address it points to, and the failure names the status",
    async (status, name, path, run) => {
      const other = await startRecordingListener({ host: "127.0.0.2" });
      try {
        const platform = name === "sign-in" || name === "profile" ? await nativePlatform() : await signedIn();
        server.fail({ path, status, location: `${other.url}${path}` });
        await expect(run(platform)).rejects.toMatchObject({
          name: "RedirectRefused",
          status,
          location: `${other.url}${path}`,
          message: expect.stringContaining(`بتحويل (HTTP ${status}) إلى ${other.url}${path} ولم يُتّبع التحويل`),
        });
        expect(other.received()).toStrictEqual([]);
        expect(server.sales()).toStrictEqual([]);
      } finally {
        await other.close();
      }
    },
  );

  it("switch-tenant and the sign-in's registers answered with a redirect: the sign-in goes on with what it has, and nothing reaches the other address", async () => {
    const other = await startRecordingListener({ host: "127.0.0.2" });
    try {
      server.fail({ path: "/api/v1/auth/switch-tenant", status: 307, location: `${other.url}/api/v1/auth/switch-tenant` });
      server.fail({ path: "/api/v1/pos/registers", status: 308, location: `${other.url}/api/v1/pos/registers` });
      const session = await (await nativePlatform()).auth.login({ subdomain: "south", email: "layla@quellor.test", password: "quellor-demo" });
      expect(session.register).toBeUndefined();
      expect(other.received()).toStrictEqual([]);
    } finally {
      await other.close();
    }
  });
});
