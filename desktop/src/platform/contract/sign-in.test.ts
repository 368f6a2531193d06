import { describe, expect, it } from "vitest";
import {
  chooseMembership,
  NO_ACCESS_TOKEN,
  NO_MEMBERSHIPS,
  OtherStoreError,
  readSignInRegister,
  readSwitchedTokens,
  readTokenPair,
  readUserProfile,
  SignInReplyError,
} from "./sign-in";

const unusable = (where: string) => `The store server's sign-in reply cannot be used (${where})`;

describe("auth/login's reply", () => {
  it.each<[string, unknown, unknown]>([
    ["a pair", { access_token: "a", refresh_token: "r", token_type: "bearer", expires_in: 900 }, { accessToken: "a", refreshToken: "r" }],
    ["no refresh token", { access_token: "a" }, { accessToken: "a" }],
    ["a null refresh token", { access_token: "a", refresh_token: null }, { accessToken: "a" }],
    ["an empty refresh token", { access_token: "a", refresh_token: "" }, { accessToken: "a" }],
    ["an expiry given as text, which is not read", { access_token: "a", expires_in: "900" }, { accessToken: "a" }],
    ["no access token", { refresh_token: "r" }, NO_ACCESS_TOKEN],
    ["an empty access token", { access_token: "" }, NO_ACCESS_TOKEN],
    ["a null access token", { access_token: null }, NO_ACCESS_TOKEN],
    ["null", null, NO_ACCESS_TOKEN],
    ["a list", [{ access_token: "a" }], NO_ACCESS_TOKEN],
    ["a text", "a", NO_ACCESS_TOKEN],
    ["a number for the access token", { access_token: 12345 }, unusable("auth/login: access_token")],
    ["an object for the refresh token", { access_token: "a", refresh_token: { t: 1 } }, unusable("auth/login: refresh_token")],
  ])("%s", (_name, reply, expected) => {
    if (typeof expected === "string") expect(() => readTokenPair(reply)).toThrow(expected);
    else expect(readTokenPair(reply)).toStrictEqual(expected);
  });
});

describe("auth/me's reply", () => {
  const store = { id: "t1", name: "North", slug: "north" };
  it.each<[string, unknown, unknown]>([
    ["a profile", { id: "u", email: "a@b", full_name: "Layla", tenants: [store], extra: 1 }, { id: "u", email: "a@b", fullName: "Layla", tenants: [store] }],
    ["no full name", { id: "u", email: "a@b", tenants: [store] }, { id: "u", email: "a@b", fullName: null, tenants: [store] }],
    ["a null full name", { id: "u", email: "a@b", full_name: null, tenants: [7] }, { id: "u", email: "a@b", fullName: null, tenants: [7] }],
    ["no memberships", { id: "u", email: "a@b" }, NO_MEMBERSHIPS],
    ["null memberships", { id: "u", email: "a@b", tenants: null }, NO_MEMBERSHIPS],
    ["an empty membership list", { id: 7, email: "a@b", tenants: [] }, NO_MEMBERSHIPS],
    ["memberships that are a text", { id: "u", email: "a@b", tenants: "north" }, unusable("auth/me: tenants")],
    ["a number for the id", { id: 9, email: "a@b", tenants: [store] }, unusable("auth/me: id")],
    ["no e-mail", { id: "u", tenants: [store] }, unusable("auth/me: email")],
    ["an object for the name", { id: "u", email: "a@b", full_name: { ar: "ليلى" }, tenants: [store] }, unusable("auth/me: full_name")],
    ["null", null, unusable("auth/me")],
    ["a list", [], unusable("auth/me")],
  ])("%s", (_name, reply, expected) => {
    if (typeof expected === "string") expect(() => readUserProfile(reply)).toThrow(expected);
    else expect(readUserProfile(reply)).toStrictEqual(expected);
  });

  it("a reply that cannot be used fails with its own kind of error", () => {
    expect(() => readUserProfile({ id: 9, email: "a@b", tenants: [store] })).toThrow(SignInReplyError);
  });
});

describe("choosing the store", () => {
  const north = { id: "t-n", name: "North Store", slug: "north", role_code: "manager", currency: "AED" };
  const south = { id: "t-s", name: "South Store", slug: "south", role_code: null };
  const broken = { id: "t-x", name: 5, slug: "broken" };
  it.each<[string, unknown[], { subdomain?: string; tenantId?: string }, unknown]>([
    ["the first without a subdomain", [north, south], {}, north],
    ["by slug in any letter case", [north, south], { subdomain: "SOUTH" }, south],
    ["by name", [north, south], { subdomain: "south store" }, south],
    ["the first when nothing matches", [north, south], { subdomain: "nowhere" }, north],
    ["past a membership that is not a record", [null, south], { subdomain: "south" }, south],
    ["the kept store by its id, whatever the subdomain", [north, south], { subdomain: "north", tenantId: "t-s" }, south],
    ["the kept store past a broken membership", [broken, south], { tenantId: "t-s" }, south],
    ["a chosen membership that is not a record", [null, south], {}, unusable("auth/me: tenants.0")],
    ["a chosen membership with a number for its name", [broken, south], { subdomain: "broken" }, unusable("auth/me: tenants.0.name")],
    ["a chosen membership with a number for its id", [{ ...north, id: 4 }], {}, unusable("auth/me: tenants.0.id")],
  ])("%s", (_name, tenants, choice, expected) => {
    if (typeof expected === "string") expect(() => chooseMembership(tenants, choice)).toThrow(expected);
    else expect(chooseMembership(tenants, choice)).toStrictEqual(expected);
  });

  it("an account without the kept store is refused, naming it", () => {
    let failure: unknown;
    try {
      chooseMembership([north], { subdomain: "south", tenantId: "t-s" });
    } catch (error) {
      failure = error;
    }
    expect(failure).toBeInstanceOf(OtherStoreError);
    expect(failure).toMatchObject({ name: "OtherStoreError", tenantId: "t-s" });
  });
});

describe("auth/switch-tenant's reply", () => {
  it.each<[string, unknown, unknown]>([
    ["both tokens", { access_token: "a2", refresh_token: "r2" }, { accessToken: "a2", refreshToken: "r2" }],
    ["only a new access token", { access_token: "a2", refresh_token: "" }, { accessToken: "a2" }],
    ["nulls", { access_token: null, refresh_token: null }, {}],
    ["an empty object", {}, {}],
    ["null", null, {}],
    ["a token that is a number: nothing is taken from it", { access_token: "a2", refresh_token: 5 }, {}],
  ])("%s", (_name, reply, expected) => {
    expect(readSwitchedTokens(reply)).toStrictEqual(expected);
  });
});

describe("pos/registers at sign-in", () => {
  it.each<[string, unknown, unknown]>([
    ["the first register", [{ id: "reg-7", name: "R7", extra: 1 }, { id: "reg-8", name: "R8" }], { id: "reg-7", name: "R7" }],
    ["an empty list", [], undefined],
    ["an object", { id: "r", name: "R" }, undefined],
    ["a list starting with null", [null, { id: "r", name: "R" }], undefined],
    ["a register without a name", [{ id: "reg-1" }], undefined],
    ["a number for the id", [{ id: 7, name: "R7" }], undefined],
    ["a list of texts", ["reg-1"], undefined],
  ])("%s", (_name, reply, expected) => {
    expect(readSignInRegister(reply)).toStrictEqual(expected);
  });
});
