// Test helpers: a platform whose runtime and auth operations are spies, and promises
// that a test settles by hand.
import { vi } from "vitest";
import { createNoopPlatform, type AuthSession, type HttpRequestOptions, type Platform } from "../platform";
import { createConnectionTracker } from "../platform/contract/connection";

export interface Deferred<T> {
  promise: Promise<T>;
  resolve: (value: T) => void;
  reject: (reason: unknown) => void;
}

export function deferred<T>(): Deferred<T> {
  let resolve!: (value: T) => void;
  let reject!: (reason: unknown) => void;
  const promise = new Promise<T>((res, rej) => {
    resolve = res;
    reject = rej;
  });
  return { promise, resolve, reject };
}

export const SESSION: AuthSession = {
  token: "access-2",
  refreshToken: "refresh-2",
  user: {
    id: "usr_layla",
    name: "ليلى الحربي",
    email: "layla@quellor.test",
    role: "cashier",
    permissions: ["pos:read", "pos:write", "inventory:read"],
  },
  tenant: { id: "t_south", name: "متجر الجنوب", subdomain: "south", currency: "SAR" },
  branch: { id: "br_main", name: "الفرع الرئيسي" },
  register: { id: "reg_south_1", name: "كاشير الجنوب 1" },
};

export interface FakePlatformOptions {
  address?: string | null;
  session?: AuthSession | null;
  /** Leaves `saveApiBaseUrl` out, as a platform that cannot store an address. */
  cannotSave?: boolean;
}

/**
 * A platform that answers from memory like the browser fallback platform, with every
 * runtime and auth operation wrapped in a spy that a test may re-program. Its connection
 * follows its own calls as the real ports' does; `connection` lets a test end the session
 * as a 401 would.
 */
export function fakePlatform(options: FakePlatformOptions = {}) {
  const base = createNoopPlatform({ apiBaseUrl: options.address ?? null, initialSession: options.session ?? null });
  let address = options.address ?? null;
  let session = options.session ?? null;
  const runtime = {
    apiBaseUrl: vi.fn(async (): Promise<string | null> => address),
    saveApiBaseUrl: vi.fn(async (url: string): Promise<boolean> => {
      address = url;
      return true;
    }),
  };
  const connection = createConnectionTracker();
  const auth = {
    getSession: vi.fn(async () => session),
    login: vi.fn(async (): Promise<AuthSession> => {
      session = SESSION;
      connection.signedIn();
      return SESSION;
    }),
    logout: vi.fn(async () => {
      session = null;
      connection.signedOut();
    }),
    switchBranch: vi.fn(async () => undefined),
    switchRegister: vi.fn(async () => undefined),
  };
  const platform: Platform = {
    ...base,
    runtime: options.cannotSave ? { apiBaseUrl: runtime.apiBaseUrl } : runtime,
    auth,
    http: {
      request: async <T,>(endpoint: string, requestOptions?: HttpRequestOptions) => {
        const reply = await base.http.request<T>(endpoint, requestOptions);
        connection.noteAnswer(true);
        return reply;
      },
    },
    connection: connection.port,
  };
  return { platform, runtime, auth, connection };
}

/** A store-server call held open until the test settles its reply. */
export interface PendingCall {
  endpoint: string;
  options?: HttpRequestOptions;
  reply: Deferred<unknown>;
}

/** Replaces the platform's store server with one whose every call waits for the test; returns the calls in order. */
export function holdHttp(platform: Platform): PendingCall[] {
  const calls: PendingCall[] = [];
  platform.http = {
    request: ((endpoint: string, options?: HttpRequestOptions) => {
      const reply = deferred<unknown>();
      calls.push({ endpoint, options, reply });
      return reply.promise;
    }) as Platform["http"]["request"],
  };
  return calls;
}
