import { describe, expect, it } from "vitest";
import type { AuthSession, Platform } from "../../platform";
import { SESSION, fakePlatform, holdHttp } from "../../testing/fake-platform";
import { DEMO_PRODUCTS } from "./catalog";
import { primeStoreCatalogue, storeCatalogue } from "./store-catalogue";

const ADDRESS = "https://pos.example.com/api";
const OTHER_TENANT: AuthSession = { ...SESSION, tenant: { ...SESSION.tenant, id: "t_north" } };

/** A till signed in to the store at ADDRESS, whose server answers only when the test says. */
function signedInTill() {
  const fake = fakePlatform({ address: ADDRESS, session: SESSION });
  const platform: Platform = { ...fake.platform, kind: "native" };
  const calls = holdHttp(platform);
  return { ...fake, platform, calls };
}

const settle = async () => {
  for (let i = 0; i < 10; i += 1) await Promise.resolve();
};
const ids = (products: readonly { id: string }[] | null | undefined) => products?.map((product) => product.id) ?? null;
const record = (id: string) => ({ variant_id: id, product_title: id, price: "1.00" });

describe("the catalogue source", () => {
  it("is the built-in products on the browser fallback platform, with or without a store", async () => {
    const { platform } = fakePlatform({ address: ADDRESS, session: SESSION });
    const source = storeCatalogue(platform, ADDRESS, SESSION);
    expect(storeCatalogue(platform)).toBe(source);
    expect(source.whole()).toBe(DEMO_PRODUCTS);
    const calls = holdHttp(platform);
    const answer = source.query("BLK");
    calls[0]!.reply.reject(new Error("503"));
    expect(ids(await answer)).toStrictEqual(["p3", "p6"]);
  });

  it("is one object per store, the page's life long", () => {
    const { platform } = signedInTill();
    const south = storeCatalogue(platform, ADDRESS, SESSION);
    expect(storeCatalogue(platform, ADDRESS, { ...SESSION, token: "renewed" })).toBe(south);
    expect(storeCatalogue(platform, ADDRESS, OTHER_TENANT)).not.toBe(south);
    expect(storeCatalogue(platform, "https://other.example.com", SESSION)).not.toBe(south);
    expect(storeCatalogue(platform)).not.toBe(south);
  });

  it("keeps the last whole catalogue its server sent, and no search's results, no failure and no built-in rows", async () => {
    const { platform, calls } = signedInTill();
    const source = storeCatalogue(platform, ADDRESS, SESSION);
    expect(source.whole()).toBeNull();

    const failed = source.query("");
    calls[0]!.reply.reject(new Error("502"));
    expect(await failed).toBeNull();
    expect(source.whole()).toBeNull();

    const whole = source.query("");
    calls[1]!.reply.resolve([record("a"), record("b")]);
    expect(ids(await whole)).toStrictEqual(["a", "b"]);
    expect(ids(source.whole())).toStrictEqual(["a", "b"]);

    const searched = source.query("a");
    calls[2]!.reply.resolve([record("a")]);
    expect(ids(await searched)).toStrictEqual(["a"]);
    const unreadable = source.query("");
    calls[3]!.reply.resolve({ items: [] });
    expect(await unreadable).toBeNull();
    expect(ids(source.whole())).toStrictEqual(["a", "b"]);
    expect(calls.map((call) => call.endpoint)).toStrictEqual(["pos/stock", "pos/stock", "pos/stock?term=a", "pos/stock"]);

    // Another store of the same server has a catalogue of its own.
    expect(storeCatalogue(platform, ADDRESS, OTHER_TENANT).whole()).toBeNull();
  });

  it("asks its own store's server, whatever address is stored by now", async () => {
    const till = signedInTill();
    till.runtime.apiBaseUrl.mockResolvedValue("https://other.example.com/api");
    const source = storeCatalogue(till.platform, ADDRESS, SESSION);
    const answer = source.query("");
    expect(till.calls.map((call) => [call.endpoint, call.options])).toStrictEqual([["pos/stock", { replyLimitBytes: 64 * 1024 * 1024, baseUrl: ADDRESS }]]);
    till.calls[0]!.reply.resolve([record("a")]);
    expect(ids(await answer)).toStrictEqual(["a"]);
  });

  it.each<[string, (till: ReturnType<typeof signedInTill>) => void]>([
    ["the session ended", ({ auth }) => auth.getSession.mockResolvedValue(null)],
    ["another store's session", ({ auth }) => auth.getSession.mockResolvedValue(OTHER_TENANT)],
    ["the session cannot be read", ({ auth }) => auth.getSession.mockRejectedValue(new Error("busy"))],
  ])("takes no reply when %s: it was not this store's", async (_name, change) => {
    const till = signedInTill();
    const source = storeCatalogue(till.platform, ADDRESS, SESSION);
    change(till);
    const answer = source.query("");
    till.calls[0]!.reply.resolve([record("elsewhere")]);
    expect(await answer).toBeNull();
    expect(source.whole()).toBeNull();
  });
});

describe("the whole catalogue asked for early", () => {
  it("goes out once, and the screen's first whole-catalogue query takes it instead of asking again", async () => {
    const { platform, calls } = signedInTill();
    primeStoreCatalogue(platform, ADDRESS, SESSION);
    primeStoreCatalogue(platform, ADDRESS, SESSION);
    expect(calls.map((call) => call.endpoint)).toStrictEqual(["pos/stock"]);
    calls[0]!.reply.resolve([record("a")]);
    await settle();
    const source = storeCatalogue(platform, ADDRESS, SESSION);
    expect(ids(source.whole())).toStrictEqual(["a"]);

    expect(ids(await source.query(""))).toStrictEqual(["a"]);
    expect(calls).toHaveLength(1);
    // Taken once: the next screen asks anew.
    void source.query("");
    expect(calls).toHaveLength(2);
  });

  it("is not taken by a search", async () => {
    const { platform, calls } = signedInTill();
    primeStoreCatalogue(platform, ADDRESS, SESSION);
    const source = storeCatalogue(platform, ADDRESS, SESSION);
    void source.query("a");
    const whole = source.query("");
    expect(calls.map((call) => call.endpoint)).toStrictEqual(["pos/stock", "pos/stock?term=a"]);
    calls[0]!.reply.resolve([record("a"), record("b")]);
    expect(ids(await whole)).toStrictEqual(["a", "b"]);
  });

  it("is not asked for on the browser fallback platform", () => {
    const { platform } = fakePlatform({ address: ADDRESS, session: SESSION });
    const calls = holdHttp(platform);
    primeStoreCatalogue(platform, ADDRESS, SESSION);
    expect(calls).toStrictEqual([]);
  });
});
