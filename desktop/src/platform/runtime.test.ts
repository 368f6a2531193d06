import { describe, expect, it } from "vitest";
import { parseRuntimeConfig, type RuntimeConfigResult } from "./runtime";

const ok = (apiBaseUrl: string): RuntimeConfigResult => ({ ok: true, apiBaseUrl });
const no = (reason: "missing" | "invalid" | "insecure"): RuntimeConfigResult => ({ ok: false, reason });

describe("parseRuntimeConfig", () => {
  it.each<[string | null | undefined, RuntimeConfigResult]>([
    [null, no("missing")],
    [undefined, no("missing")],
    ["", no("missing")],
    [" \t\n ", no("missing")],
    ["pos.example.com:8443", no("invalid")],
    ["/api/v1", no("invalid")],
    ["ftp://pos.example.com", no("invalid")],
    ["https://cashier@pos.example.com", no("invalid")],
    ["https://cashier:secret@pos.example.com", no("invalid")],
    ["https://:secret@pos.example.com", no("invalid")],
    ["https://pos.example.com/?tenant=north", no("invalid")],
    ["http://cashier@pos.example.com", no("invalid")],
    ["https://pos.example.com/api?", ok("https://pos.example.com/api")],
    ["http://localhost:8080", ok("http://localhost:8080")],
    ["http://LOCALHOST:5183/", ok("http://localhost:5183")],
    ["http://127.0.0.1/api/v1/", ok("http://127.0.0.1/api/v1")],
    ["http://[::1]:9000", ok("http://[::1]:9000")],
    ["http://[0:0:0:0:0:0:0:1]/", ok("http://[::1]")],
    ["http://127.1:8080", ok("http://127.0.0.1:8080")],
    ["http://127.0.0.2", no("insecure")],
    ["http://pos.example.com", no("insecure")],
    ["http://localhost.", no("insecure")],
    ["http://[::ffff:7f00:1]", no("insecure")],
    ["https://pos.example.com:443/api", ok("https://pos.example.com/api")],
    ["https://pos.example.com:8443/api", ok("https://pos.example.com:8443/api")],
    ["http://localhost:80/", ok("http://localhost")],
    ["https://pos.example.com/api//", ok("https://pos.example.com/api/")],
    ["https://pos.example.com/api#top", ok("https://pos.example.com/api")],
    ["https://pos.example.com/", ok("https://pos.example.com")],
    ["  https://POS.Example.com/api/  ", ok("https://pos.example.com/api")],
    ["\u00a0https://pos.example.com\ufeff", ok("https://pos.example.com")],
  ])("%j gives %j", (raw, expected) => {
    expect(parseRuntimeConfig(raw)).toStrictEqual(expected);
  });
});
