import { z } from "zod/mini";
import type { LogRecord } from "../../shared/log";
import type {
  AppInfo,
  AuthBranch,
  AuthPort,
  AuthRegister,
  AuthSession,
  HttpPort,
  HttpRequestOptions,
  LoginCredentials,
  LogPort,
  Platform,
  PrinterDevice,
  PrinterPort,
  RuntimePort,
  ShellPort,
  UpdateCheckResult,
  UpdaterPort,
} from "../port";
import { createConnectionTracker } from "../contract/connection";
import { HttpError, RedirectRefused } from "../contract/http-error";
import { parseJsonText, readBodyText, shownText, SMALL_REPLY_LIMIT_BYTES } from "../contract/reply-body";
import { chooseMembership, readSignInRegister, readSwitchedTokens, readTokenPair, readUserProfile } from "../contract/sign-in";
import { call } from "./invoke";

// The entry sets zod up before this chunk can load: no JIT (the policy forbids eval), English issue texts.

export const appInfoSchema = z.object({
  productName: z.string().check(z.minLength(1)),
  version: z.string().check(z.minLength(1)),
  identifier: z.string().check(z.minLength(1)),
  os: z.enum(["windows", "macos", "linux", "unknown"]),
});

const namedRecord = z.object({ id: z.string(), name: z.string() });

/** The session file's content as read back; anything else counts as no session. */
export const authSessionSchema = z.object({
  token: z.string().check(z.minLength(1)),
  refreshToken: z.optional(z.string()),
  user: z.object({
    id: z.string(),
    name: z.string(),
    email: z.string(),
    role: z.string(),
    permissions: z.array(z.string()),
  }),
  tenant: z.object({
    id: z.string(),
    name: z.string(),
    subdomain: z.string(),
    currency: z._default(z.string(), "SAR"),
  }),
  branch: z.optional(namedRecord),
  register: z.optional(namedRecord),
});

// A reply that fails its schema rejects with zod's error under the name "ZodError", as
// callers know it; the tree-shakable API's own `parse` would name it "$ZodError".
const ZodError = z.core.$constructor<z.core.$ZodError>(
  "ZodError",
  (inst, issues) => {
    z.core.$ZodError.init(inst, issues);
    inst.name = "ZodError";
  },
  undefined,
  { Parent: Error },
);
const parseOrThrow = z.core._parse(ZodError);

// ---------------------------------------------------------------------------
// Shell, log, runtime, printer and updater ports
// ---------------------------------------------------------------------------

const shell: ShellPort = {
  async appInfo(): Promise<AppInfo> {
    return parseOrThrow(appInfoSchema, await call("app_info"));
  },
  async openCustomerDisplay(): Promise<boolean> {
    try {
      await call("open_customer_display");
      return true;
    } catch {
      return false;
    }
  },
};

const log: LogPort = {
  write(record: LogRecord): void {
    // Fire and forget: a log record is never waited for and never fails its caller.
    try {
      const { level, message, fields, requestId, sink, ts } = record;
      call("log_write", { record: { level, message, fields, requestId, sink, ts } }).catch(() => undefined);
    } catch {
      // Nothing to do: the record is lost.
    }
  },
};

const runtime: RuntimePort = {
  async apiBaseUrl(): Promise<string | null> {
    try {
      const stored: unknown = await call("read_settings");
      // Handed on untrimmed: the address check decides what the text means.
      return typeof stored === "string" && stored.trim() !== "" ? stored : null;
    } catch {
      return null;
    }
  },
  async saveApiBaseUrl(url: string): Promise<boolean> {
    try {
      await call("write_settings", { webAppUrl: url });
      return true;
    } catch {
      return false;
    }
  },
};

const printer: PrinterPort = {
  async listPrinters(): Promise<PrinterDevice[]> {
    try {
      const reply: unknown = await call("list_printers");
      return Array.isArray(reply) ? (reply as PrinterDevice[]) : [];
    } catch {
      return [];
    }
  },
  async printRaw(data): Promise<void> {
    await call("print_raw", { data: Array.from(data) });
  },
  async openCashDrawer(printerName?: string): Promise<void> {
    await call("open_cash_drawer", printerName === undefined ? {} : { printerName });
  },
};

const updater: UpdaterPort = {
  async check(): Promise<UpdateCheckResult> {
    try {
      const reply: unknown = await call("check_update");
      if (typeof reply === "object" && reply !== null && "available" in reply) return reply as UpdateCheckResult;
    } catch {
      // An update check that cannot run means no update.
    }
    return { available: false };
  },
  async downloadAndInstall(): Promise<void> {
    await call("install_update");
  },
};

// ---------------------------------------------------------------------------
// Sign-in session and store-server requests
// ---------------------------------------------------------------------------

const JSON_TYPE = "application/json";

/** One session per page; filled from the session file or by sign-in. */
let cachedSession: AuthSession | null = null;

/** How the store server has been answering this page's calls. */
const connection = createConnectionTracker();

function buildApiUrl(baseUrl: string, endpoint: string): string {
  const base = baseUrl.replace(/\/+$/, "");
  let path = endpoint.replace(/^\/+/, "");
  if (base.endsWith("/api/v1")) {
    if (path.startsWith("api/v1/")) path = path.slice("api/v1/".length);
    return `${base}/${path}`;
  }
  if (path.startsWith("api/v1/")) return `${base}/${path}`;
  return `${base}/api/v1/${path}`;
}

async function serverUrl(endpoint: string): Promise<string> {
  return buildApiUrl((await runtime.apiBaseUrl()) ?? "", endpoint);
}

function storeSession(session: AuthSession): Promise<null> {
  cachedSession = session;
  return call("write_auth_session", { sessionJson: JSON.stringify(session) });
}

async function getSession(): Promise<AuthSession | null> {
  if (cachedSession) return cachedSession;
  let text: string | null;
  try {
    text = await call("read_auth_session");
  } catch {
    return null;
  }
  if (typeof text !== "string" || text === "") return null;
  let parsed: unknown;
  try {
    parsed = JSON.parse(text);
  } catch {
    return null;
  }
  const checked = authSessionSchema.safeParse(parsed);
  if (!checked.success) return null;
  cachedSession = checked.data;
  return cachedSession;
}

/** `timedFetch` to the store server, telling the connection whether the call got an answer. */
async function storeFetch(url: string, init: RequestInit, limitBytes = SMALL_REPLY_LIMIT_BYTES): Promise<StoreReply> {
  let reply: StoreReply;
  try {
    reply = await timedFetch(url, init, limitBytes);
  } catch (error) {
    connection.noteAnswer(false);
    throw error;
  }
  // A 401 is the server's answer about the session; the caller decides what it ends.
  if (reply.status !== 401) connection.noteAnswer(reply.status < 500);
  return reply;
}

async function login(credentials: LoginCredentials): Promise<AuthSession> {
  const base = (await runtime.apiBaseUrl()) ?? "";

  const loginHeaders: Record<string, string> = { "Content-Type": JSON_TYPE, Accept: JSON_TYPE };
  if (credentials.subdomain) loginHeaders["X-Tenant-Subdomain"] = credentials.subdomain;
  const loginReply = await storeFetch(buildApiUrl(base, "auth/login"), {
    method: "POST",
    headers: loginHeaders,
    body: JSON.stringify({ email: credentials.email, password: credentials.password }),
  });
  if (!loginReply.ok) throw new Error(`Login failed (${loginReply.status}): ${shownText(loginReply.text)}`);
  const pair = readTokenPair(parseJsonText(loginReply.text));

  const profileReply = await storeFetch(buildApiUrl(base, "auth/me"), {
    method: "GET",
    headers: { Authorization: `Bearer ${pair.accessToken}`, Accept: JSON_TYPE },
  });
  if (!profileReply.ok) {
    throw new Error(`Failed to load user profile (${profileReply.status}): ${shownText(profileReply.text)}`);
  }
  const profile = readUserProfile(parseJsonText(profileReply.text));
  const membership = chooseMembership(profile.tenants, credentials);

  let accessToken = pair.accessToken;
  let refreshToken = pair.refreshToken;
  if (refreshToken) {
    // Narrows the tokens to the chosen store; when the server refuses, the login's
    // own pair still works, so nothing is reported.
    try {
      const reply = await storeFetch(buildApiUrl(base, "auth/switch-tenant"), {
        method: "POST",
        headers: { "Content-Type": JSON_TYPE, Authorization: `Bearer ${accessToken}` },
        body: JSON.stringify({ tenant_id: membership.id, refresh_token: refreshToken }),
      });
      if (reply.ok) {
        const switched = readSwitchedTokens(parseJsonText(reply.text));
        accessToken = switched.accessToken ?? accessToken;
        refreshToken = switched.refreshToken ?? refreshToken;
      }
    } catch {
      // Keep the login's pair.
    }
  }

  let register: AuthRegister | undefined;
  try {
    const reply = await storeFetch(buildApiUrl(base, "pos/registers"), {
      method: "GET",
      headers: { Authorization: `Bearer ${accessToken}`, "X-Tenant-Id": membership.id, Accept: JSON_TYPE },
    });
    if (reply.ok) register = readSignInRegister(parseJsonText(reply.text));
  } catch {
    // A register is optional; sign-in goes on without one.
  }

  const session: AuthSession = {
    token: accessToken,
    ...(refreshToken ? { refreshToken } : {}),
    user: {
      id: profile.id,
      name: profile.fullName || profile.email.split("@")[0] || "User",
      email: profile.email,
      role: membership.role_code || "cashier",
      permissions: ["pos:read", "pos:write", "inventory:read"],
    },
    tenant: {
      id: membership.id,
      name: membership.name,
      subdomain: membership.slug,
      currency: membership.currency || "SAR",
    },
    branch: { id: "br_main", name: "الفرع الرئيسي" },
    ...(register ? { register } : {}),
  };
  await storeSession(session);
  // Only a sign-in that is kept ends a needed sign-in: the cashier sees the failure and tries again.
  connection.signedIn();
  return session;
}

/** Tells the server that the session's refresh token is done with; whatever it says changes nothing here. */
async function revoke(session: AuthSession): Promise<void> {
  if (!session.refreshToken) return;
  try {
    await timedFetch(await serverUrl("auth/logout"), {
      method: "POST",
      headers: { "Content-Type": JSON_TYPE, Authorization: `Bearer ${session.token}` },
      body: JSON.stringify({ refresh_token: session.refreshToken }),
    });
  } catch {
    // The local sign-out goes ahead whatever the server says.
  }
}

async function logout(): Promise<void> {
  const session = cachedSession ?? (await getSession());
  if (session) await revoke(session);
  cachedSession = null;
  await call("clear_auth_session");
  connection.signedOut();
}

/**
 * A 401 ended `ended` (null: the request went out without a session). It is forgotten at
 * once and its file cleared before a new sign-in can write its own (the shell does file
 * work in call order), so the sign-in is asked for at once, even while the server is
 * slow to take the sign-out.
 */
async function sessionRefused(ended: AuthSession | null): Promise<void> {
  cachedSession = null;
  const cleared = call("clear_auth_session").catch(() => null);
  connection.sessionEnded();
  if (ended) await revoke(ended);
  await cleared;
}

async function replaceInSession(change: { branch: AuthBranch } | { register: AuthRegister }): Promise<void> {
  const session = await getSession();
  if (!session) return;
  await storeSession({ ...session, ...change });
}

const auth: AuthPort = {
  getSession,
  login,
  logout,
  switchBranch: (branch) => replaceInSession({ branch }),
  switchRegister: (register) => replaceInSession({ register }),
};

/** How long a store-server request may take, reply body included. */
export const STORE_REQUEST_TIME_LIMIT_MS = 15_000;

const NULL_BODY_STATUSES = new Set([101, 103, 204, 205]);

/** A store-server reply with its body read as text. */
interface StoreReply {
  status: number;
  /** The status is within 200 to 299. */
  ok: boolean;
  /** A 2xx body whole; any other status's body up to the bound, as a person may be shown it. */
  text: string;
}

/**
 * `fetch` with the store server's time limit over the whole exchange, reply body
 * included: when it has not ended in time the request is aborted and fails like a
 * network failure (a TypeError, as `fetch` reports one), so that a server that never
 * answers cannot hold up the caller's local fallback. The body is read up to
 * `limitBytes`: a longer 2xx body, or one that is not UTF-8, fails as unreadable.
 * A redirect is never followed (the engine then gives an opaque reply that hides its
 * status and address): it fails as `RedirectRefused`.
 */
async function timedFetch(url: string, init: RequestInit, limitBytes = SMALL_REPLY_LIMIT_BYTES): Promise<StoreReply> {
  const controller = new AbortController();
  let timer: ReturnType<typeof setTimeout> | undefined;
  const expired = new Promise<never>((_resolve, reject) => {
    timer = setTimeout(() => {
      controller.abort();
      reject(new TypeError(`Load failed: the store server did not answer within ${STORE_REQUEST_TIME_LIMIT_MS / 1000} s`));
    }, STORE_REQUEST_TIME_LIMIT_MS);
  });
  const exchange = (async () => {
    const reply = await fetch(url, { ...init, redirect: "manual", signal: controller.signal });
    const redirected = reply.status >= 300 && reply.status < 400;
    if (reply.type === "opaqueredirect" || redirected) {
      await reply.body?.cancel().catch(() => undefined);
      throw new RedirectRefused(redirected ? reply.status : null, redirected ? reply.headers.get("Location") : null);
    }
    const ok = reply.status >= 200 && reply.status < 300;
    const text = NULL_BODY_STATUSES.has(reply.status)
      ? ""
      : await readBodyText(reply.body, { limitBytes, lenient: !ok, declaredLength: reply.headers.get("Content-Length") });
    return { status: reply.status, ok, text };
  })();
  try {
    return await Promise.race([exchange, expired]);
  } finally {
    clearTimeout(timer);
  }
}

const http: HttpPort = {
  async request<T = unknown>(endpoint: string, options: HttpRequestOptions = {}): Promise<T> {
    const base = options.baseUrl ?? (await runtime.apiBaseUrl()) ?? "";
    const session = await getSession();
    const url = endpoint.startsWith("http") ? endpoint : buildApiUrl(base, endpoint);

    const headers: Record<string, string> = { "Content-Type": JSON_TYPE, Accept: JSON_TYPE, ...options.headers };
    if (session?.token) headers.Authorization = `Bearer ${session.token}`;
    if (session?.tenant.subdomain) headers["X-Tenant-Subdomain"] = session.tenant.subdomain;
    if (session?.tenant.id) headers["X-Tenant-Id"] = session.tenant.id;
    if (session?.branch?.id) headers["X-Branch-Id"] = session.branch.id;

    const init: RequestInit = { method: options.method || "GET", headers };
    if (options.body !== undefined) init.body = JSON.stringify(options.body);

    const reply = await storeFetch(url, init, options.replyLimitBytes ?? SMALL_REPLY_LIMIT_BYTES);
    if (!reply.ok) {
      // The server no longer accepts the session this request went out with: forget it
      // before reporting, and ask for a sign-in. A 401 to a session that a new sign-in has
      // since replaced says nothing about the new one.
      if (reply.status === 401 && cachedSession?.token === session?.token) await sessionRefused(session);
      throw new HttpError(reply.status, reply.text);
    }
    try {
      return parseJsonText(reply.text, options.numberTextOf ? { numberTextOf: options.numberTextOf } : {}) as T;
    } catch (error) {
      // A 2xx that is not JSON comes from something in the way (a portal, a gateway), not the store server.
      connection.noteAnswer(false);
      throw error;
    }
  },
};

/** The platform inside the shell. Every call gives the same ports and session cache. */
export function createNativePlatform(): Platform {
  return { kind: "native", shell, log, runtime, printer, updater, auth, http, connection: connection.port };
}
