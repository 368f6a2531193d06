import { describe, expect, it } from "vitest";
import sheet from "./app.css?raw";

// The views' sources, to hold their class names and custom properties against the sheet.
const views = import.meta.glob<string>(["../**/*.tsx", "!../**/*.test.tsx"], { query: "?raw", import: "default", eager: true });

const css = sheet.replace(/\/\*[\s\S]*?\*\//g, "");

function declarations(): Array<[string, string]> {
  return [...css.matchAll(/([a-z-]+)\s*:\s*([^;{}]+);/g)].map((m) => [m[1] ?? "", (m[2] ?? "").trim()]);
}

function definedClasses(): Set<string> {
  const selectors = [...css.matchAll(/([^{}]+)\{/g)].map((m) => (m[1] ?? "").trim()).filter((s) => !s.startsWith("@"));
  return new Set(selectors.flatMap((selector) => [...selector.matchAll(/\.([A-Za-z][\w-]*)/g)].map((m) => m[1] ?? "")));
}

function usedClasses(): Map<string, string> {
  const used = new Map<string, string>();
  for (const [file, source] of Object.entries(views)) {
    for (const match of source.matchAll(/className=(\{[^}]*\}|"[^"]*")/g)) {
      // Texts compared against (`state === "ok" ? ...`) are not class names.
      const expression = (match[1] ?? "").replace(/[!=]==?\s*"[^"]*"/g, "");
      for (const literal of expression.matchAll(/"([^"]*)"/g)) {
        for (const name of (literal[1] ?? "").split(/\s+/).filter(Boolean)) used.set(name, file);
      }
    }
  }
  return used;
}

// Classes that the views set and the sheet deliberately leaves without a rule.
const WITHOUT_RULE = new Set(["boot__card", "boot__title", "boot__lead", "boot__checking", "boot--blocked", "boot__button--secondary"]);

describe("stylesheet", () => {
  it("tells sides apart only by logical properties, so right to left needs no rule of its own", () => {
    const physical = declarations().filter(
      ([property, value]) =>
        /(^|-)(left|right|top|bottom)(-|$)/.test(property) ||
        (/^(text-align|float|clear|justify-content|justify-items|align-self)$/.test(property) && /\b(left|right)\b/.test(value)) ||
        // Three or four values name the sides one by one.
        (/^(margin|padding|border-width|border-radius|inset)$/.test(property) && value.split(/\s+/).length > 2),
    );
    expect(physical).toStrictEqual([]);
    expect(declarations().length).toBeGreaterThan(150);
  });

  it("defines every class that a view uses, but those left to the views on purpose", () => {
    const defined = definedClasses();
    const missing = [...usedClasses()].filter(([name]) => !defined.has(name) && !WITHOUT_RULE.has(name));
    expect(missing).toStrictEqual([]);
    expect([...WITHOUT_RULE].filter((name) => defined.has(name))).toStrictEqual([]);
  });

  it("every custom property that the sheet or a view reads is declared on the root", () => {
    const declared = new Set([...css.matchAll(/(--ql-[\w-]+)\s*:/g)].map((m) => m[1]));
    const sources = [css, ...Object.values(views)];
    const read = new Set(sources.flatMap((source) => [...source.matchAll(/var\((--[\w-]+)\)/g)].map((m) => m[1])));
    expect([...read].filter((name) => !declared.has(name))).toStrictEqual([]);
    expect(read.size).toBeGreaterThan(5);
  });
});
