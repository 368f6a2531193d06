// @vitest-environment jsdom
import { describe, expect, it } from "vitest";
import { applyDocumentLocale, pickLocale } from "./document";

describe("pickLocale", () => {
  it.each([
    ["en-GB", "en"],
    ["EN", "en"],
    ["en_us", "en"],
    [" en ", "en"],
    ["ar-SA", "ar"],
    ["fr-FR", "ar"],
    ["he", "ar"],
    ["", "ar"],
    ["eng", "ar"],
  ])("%j -> %s", (language, expected) => {
    expect(pickLocale(language)).toBe(expected);
  });
});

describe("applyDocumentLocale", () => {
  it.each([
    ["", "ar", "rtl"],
    ["   ", "ar", "rtl"],
    ["en", "en", "ltr"],
    ["ar", "ar", "rtl"],
    [" he-IL ", "he-IL", "rtl"],
  ])("%j sets lang %s and dir %s", (locale, lang, dir) => {
    document.documentElement.lang = "xx";
    document.documentElement.dir = "";
    applyDocumentLocale(locale);
    expect(document.documentElement.getAttribute("lang")).toBe(lang);
    expect(document.documentElement.getAttribute("dir")).toBe(dir);
  });

  it.each([
    ["en-US", "en", "ltr"],
    ["EN_gb", "en", "ltr"],
    ["ar-SA", "ar", "rtl"],
    ["he-IL", "ar", "rtl"],
    ["fr-FR", "ar", "rtl"],
  ])("a system language %s gives lang %s and dir %s at start-up", (system, lang, dir) => {
    applyDocumentLocale(pickLocale(system));
    expect(document.documentElement.lang).toBe(lang);
    expect(document.documentElement.dir).toBe(dir);
  });
});
