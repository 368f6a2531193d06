import { describe, expect, it } from "vitest";
import { recordId } from "./record-id";

describe("recordId", () => {
  it.each<[string, string, string[], number, string]>([
    ["a free stamp", "u_", [], 1763798400000, "u_1763798400000"],
    ["a stamp already taken", "u_", ["u_1763798400000"], 1763798400000, "u_1763798400001"],
    ["a run of taken stamps", "m_", ["m_5", "m_6", "m_8"], 5, "m_7"],
    ["the same stamp under another prefix", "m_", ["u_5"], 5, "m_5"],
  ])("%s", (_case, prefix, taken, now, expected) => {
    expect(recordId(prefix, taken, now)).toBe(expected);
  });

  it("takes the clock when no time is given", () => {
    const before = Date.now();
    const stamp = Number(recordId("u_", []).slice(2));
    expect(stamp).toBeGreaterThanOrEqual(before);
    expect(stamp).toBeLessThanOrEqual(Date.now());
  });
});
