import "./schema-config";
import { describe, expect, it } from "vitest";
import { z } from "zod/mini";

describe("schema settings", () => {
  it("never build parsers with eval", () => {
    expect(z.config().jitless).toBe(true);
  });

  // The tree-shakable API reads every failed check as "Invalid input" unless a locale is set.
  it("explain a failed check in English", () => {
    const schema = z.object({ name: z.string().check(z.minLength(1)), count: z.optional(z.number().check(z.int(), z.gte(0))) });
    const messages = (input: unknown) => schema.safeParse(input).error?.issues.map((issue) => issue.message);
    expect(messages({ name: "" })).toEqual(["Too small: expected string to have >=1 characters"]);
    expect(messages({ name: "a", count: -1 })).toEqual(["Too small: expected number to be >=0"]);
    expect(messages({ count: 1.5 })).toEqual(["Invalid input: expected string, received undefined", "Invalid input: expected int, received number"]);
  });

  // zod's full API cannot be tree-shaken: a single import of it anywhere would put the
  // whole library back into the chunk the page loads at start.
  it("come from zod's tree-shakable API only", () => {
    const sources = import.meta.glob<string>(["/src/**/*.{ts,tsx}", "!/src/**/*.test.{ts,tsx}"], { query: "?raw", import: "default", eager: true });
    const zodImports = Object.entries(sources).flatMap(([file, text]) =>
      [...text.matchAll(/\bfrom\s+"(zod[^"]*)"/g)].map((match) => `${file}: ${match[1]}`),
    );
    expect(zodImports.length).toBeGreaterThan(0);
    expect(zodImports.filter((line) => !line.endsWith(": zod/mini"))).toEqual([]);
  });
});
