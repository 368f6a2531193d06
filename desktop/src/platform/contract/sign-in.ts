// The store server's sign-in replies (auth/login, auth/me, auth/switch-tenant and the
// registers asked for at sign-in), read through schemas: what a reply must hold to be used,
// and the texts a sign-in fails with when it does not.
import "./schema-config";
import { z } from "zod/mini";

/** An optional text member: a server sends null for "none" as often as it leaves the member out. */
const optionalText = z.optional(z.nullable(z.string()));

/** `auth/login`: the token pair. `token_type` and `expires_in` are not read, so not checked. */
export const tokenPairSchema = z.object({
  access_token: optionalText,
  refresh_token: optionalText,
});

/** One store of `auth/me`'s `tenants`. */
export const tenantMembershipSchema = z.object({
  id: z.string(),
  name: z.string(),
  slug: z.string(),
  role_code: optionalText,
  currency: optionalText,
});

export type TenantMembership = z.infer<typeof tenantMembershipSchema>;

/** `auth/me`: the profile. The memberships are read one by one: only the chosen one has to be usable. */
export const userProfileSchema = z.object({
  id: z.string(),
  email: z.string(),
  full_name: optionalText,
  tenants: z.optional(z.nullable(z.array(z.unknown()))),
});

/** `auth/switch-tenant`: tokens narrowed to the chosen store; either may be left out. */
export const switchTenantReplySchema = z.object({
  access_token: optionalText,
  refresh_token: optionalText,
});

/** `pos/registers` at sign-in: a list whose first element names a register. */
export const signInRegistersSchema = z.tuple([z.object({ id: z.string(), name: z.string() })], z.unknown());

export const NO_ACCESS_TOKEN = "No access token received from login API";
export const NO_MEMBERSHIPS = "User has no active store memberships";

/** A sign-in reply that is there but cannot be used as it is (a number for an id, an object for a name). */
export class SignInReplyError extends Error {
  override readonly name = "SignInReplyError";
}

/** The account has no membership in the store the sign-in was kept to. */
export class OtherStoreError extends Error {
  override readonly name = "OtherStoreError";
  readonly tenantId: string;

  constructor(tenantId: string) {
    super(`This account has no membership in the store ${tenantId}`);
    this.tenantId = tenantId;
  }
}

function unusable(endpoint: string, issues: readonly { path: readonly PropertyKey[] }[], prefix: readonly PropertyKey[] = []): SignInReplyError {
  const fields = [...new Set(issues.map((issue) => [...prefix, ...issue.path].map(String).join(".")).filter(Boolean))];
  const where = fields.length > 0 ? `${endpoint}: ${fields.join(", ")}` : endpoint;
  return new SignInReplyError(`The store server's sign-in reply cannot be used (${where})`);
}

const isRecord = (value: unknown): value is Record<string, unknown> =>
  typeof value === "object" && value !== null && !Array.isArray(value);

export interface TokenPair {
  accessToken: string;
  /** Absent when the server gave none (or an empty one). */
  refreshToken?: string;
}

/** Reads `auth/login`'s reply; a reply without an access token fails with the sign-in's own text. */
export function readTokenPair(reply: unknown): TokenPair {
  if (!isRecord(reply)) throw new Error(NO_ACCESS_TOKEN);
  const parsed = tokenPairSchema.safeParse(reply);
  if (!parsed.success) throw unusable("auth/login", parsed.error.issues);
  const { access_token: accessToken, refresh_token: refreshToken } = parsed.data;
  if (!accessToken) throw new Error(NO_ACCESS_TOKEN);
  return refreshToken ? { accessToken, refreshToken } : { accessToken };
}

export interface UserProfile {
  id: string;
  email: string;
  fullName: string | null;
  /** At least one; each still to be read with `chooseMembership`. */
  tenants: readonly unknown[];
}

/** Reads `auth/me`'s reply; a profile without memberships fails with the sign-in's own text. */
export function readUserProfile(reply: unknown): UserProfile {
  if (!isRecord(reply)) throw unusable("auth/me", []);
  const { tenants } = reply;
  if (tenants === undefined || tenants === null || (Array.isArray(tenants) && tenants.length === 0)) throw new Error(NO_MEMBERSHIPS);
  const parsed = userProfileSchema.safeParse(reply);
  if (!parsed.success) throw unusable("auth/me", parsed.error.issues);
  const { id, email, full_name: fullName } = parsed.data;
  return { id, email, fullName: fullName ?? null, tenants: parsed.data.tenants ?? [] };
}

export interface StoreChoice {
  /** The subdomain as typed; absent when none was. */
  subdomain?: string;
  /** Keeps the sign-in to this store. */
  tenantId?: string;
}

/**
 * The membership the session works in: the one of `tenantId` when the sign-in is kept to a
 * store (none: OtherStoreError); else the first whose slug or name is the typed subdomain in
 * any letter case, or the first of all. Only the chosen membership has to be usable.
 */
export function chooseMembership(tenants: readonly unknown[], choice: StoreChoice): TenantMembership {
  const field = (index: number, name: string): unknown => {
    const entry = tenants[index];
    return isRecord(entry) ? entry[name] : undefined;
  };
  let index = 0;
  if (choice.tenantId !== undefined) {
    index = tenants.findIndex((_entry, at) => field(at, "id") === choice.tenantId);
    if (index < 0) throw new OtherStoreError(choice.tenantId);
  } else if (choice.subdomain) {
    const wanted = choice.subdomain.toLowerCase();
    const matches = (value: unknown) => typeof value === "string" && value.toLowerCase() === wanted;
    const found = tenants.findIndex((_entry, at) => matches(field(at, "slug")) || matches(field(at, "name")));
    index = Math.max(found, 0);
  }
  const parsed = tenantMembershipSchema.safeParse(tenants[index]);
  if (!parsed.success) throw unusable("auth/me", parsed.error.issues, ["tenants", index]);
  return parsed.data;
}

/** Reads `auth/switch-tenant`'s reply: the tokens it renews, none when it cannot be read. */
export function readSwitchedTokens(reply: unknown): { accessToken?: string; refreshToken?: string } {
  const parsed = switchTenantReplySchema.safeParse(reply);
  if (!parsed.success) return {};
  const { access_token: accessToken, refresh_token: refreshToken } = parsed.data;
  return { ...(accessToken ? { accessToken } : {}), ...(refreshToken ? { refreshToken } : {}) };
}

/** The register of `pos/registers`' reply at sign-in: its first element, when that names one. */
export function readSignInRegister(reply: unknown): { id: string; name: string } | undefined {
  const parsed = signInRegistersSchema.safeParse(reply);
  return parsed.success ? { id: parsed.data[0].id, name: parsed.data[0].name } : undefined;
}
