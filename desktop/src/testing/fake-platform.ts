// Test helpers: a platform whose runtime and auth operations are spies, and promises
// that a test settles by hand.
import { vi } from "vitest";
import { createNoopPlatform, type AuthSession, type Platform } from "../platform";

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
 * runtime and auth operation wrapped in a spy that a test may re-program.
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
  const auth = {
    getSession: vi.fn(async () => session),
    login: vi.fn(async (): Promise<AuthSession> => {
      session = SESSION;
      return SESSION;
    }),
    logout: vi.fn(async () => {
      session = null;
    }),
    switchBranch: vi.fn(async () => undefined),
    switchRegister: vi.fn(async () => undefined),
  };
  const platform: Platform = {
    ...base,
    runtime: options.cannotSave ? { apiBaseUrl: runtime.apiBaseUrl } : runtime,
    auth,
  };
  return { platform, runtime, auth };
}
