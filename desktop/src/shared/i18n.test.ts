import { afterEach, describe, expect, it, vi } from "vitest";
import { directionOf, message, MESSAGES, type MessageKey } from "./i18n";

afterEach(() => {
  vi.unstubAllGlobals();
});

describe("message", () => {
  it("holds the 19 keys, each with an Arabic and an English text", () => {
    expect(Object.keys(MESSAGES)).toHaveLength(19);
    for (const entry of Object.values(MESSAGES)) {
      expect(entry.ar).not.toBe("");
      expect(entry.en).not.toBe("");
    }
  });

  it.each([
    ["app.name", undefined, "Quellor"],
    ["fatal.retry", undefined, "إعادة المحاولة"],
    ["fatal.retry", "en-US", "Try again"],
    ["fatal.retry", "EN", "Try again"],
    ["fatal.retry", "  en_GB  ", "Try again"],
    ["fatal.retry", "fr", "إعادة المحاولة"],
    ["fatal.retry", "", "إعادة المحاولة"],
    ["fatal.retry", "   ", "إعادة المحاولة"],
    ["fatal.retry", "ar-SA", "إعادة المحاولة"],
  ])("%s in %j", (key, locale, expected) => {
    expect(message(key as MessageKey, locale)).toBe(expected);
  });

  it.each(["no.such.key", "toString", "__proto__", ""])("answers the unknown-error text for %j", (key) => {
    expect(message(key as MessageKey)).toBe("خطأ غير معروف");
    expect(message(key as MessageKey, "en")).toBe("خطأ غير معروف");
  });

  it("shows the same text while checking as the unused title", () => {
    expect(message("boot.title")).toBe(message("boot.checking"));
  });
});

describe("directionOf", () => {
  it.each([
    ["", "rtl"],
    ["  ", "rtl"],
    ["ar-SA", "rtl"],
    ["he-IL", "rtl"],
    ["fa", "rtl"],
    ["UR_PK", "rtl"],
    ["dv", "rtl"],
    ["en-US", "ltr"],
    ["fr", "ltr"],
    ["ja", "ltr"],
    // Not in our own list; the engine knows these are written right to left.
    ["ug", "rtl"],
    ["syr", "rtl"],
    ["*", "rtl"],
    ["not a tag", "rtl"],
  ])("%j -> %s", (locale, expected) => {
    expect(directionOf(locale)).toBe(expected);
  });

  // WebKit has no textInfo getter, only getTextInfo().
  it("reads the direction through getTextInfo() when the engine offers that", () => {
    class WebKitLocale {
      constructor(readonly baseName: string) {
        if (baseName === "*") throw new RangeError("invalid language tag");
      }
      getTextInfo() {
        return { direction: this.baseName === "ug" ? "rtl" : "ltr" };
      }
    }
    vi.stubGlobal("Intl", { ...Intl, Locale: WebKitLocale });
    expect(directionOf("ug")).toBe("rtl");
    expect(directionOf("de")).toBe("ltr");
    expect(directionOf("*")).toBe("rtl");
  });

  it("takes an engine without text information as left to right", () => {
    class BareLocale {
      constructor(readonly baseName: string) {}
    }
    vi.stubGlobal("Intl", { ...Intl, Locale: BareLocale });
    expect(directionOf("ug")).toBe("ltr");
    expect(directionOf("he")).toBe("rtl");
  });
});
