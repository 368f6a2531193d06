// @vitest-environment jsdom
import { act, cleanup, render } from "@testing-library/react";
import { afterEach, describe, expect, it } from "vitest";
import type { ConnectionState } from "../../platform";
import { createConnectionTracker } from "../../platform/contract/connection";
import { fakePlatform } from "../../testing/fake-platform";
import { ConnectionBadge, connectionBadgeLook } from "./ConnectionBadge";

afterEach(cleanup);

const URL = "https://pos.example.com";

describe("the connection badge's look", () => {
  it.each<[ConnectionState, string, string]>([
    ["checking", "workstation__badge--checking", "● جارٍ الاتصال: https://pos.example.com"],
    ["connected", "workstation__badge--online", "● متصل: https://pos.example.com"],
    ["unreachable", "workstation__badge--offline", "● غير متصل: https://pos.example.com"],
    ["signInNeeded", "workstation__badge--sign-in", "● يلزم تسجيل الدخول: https://pos.example.com"],
  ])("%s", (state, modifier, text) => {
    const look = connectionBadgeLook(state, URL);
    expect(look).toStrictEqual({ className: `workstation__badge workstation__badge--connection ${modifier}`, text });
  });

  it("is green, and says connected, in one state only", () => {
    const states: ConnectionState[] = ["checking", "connected", "unreachable", "signInNeeded"];
    const green = states.filter((state) => connectionBadgeLook(state, URL).className.includes("--online"));
    const saysConnected = states.filter((state) => connectionBadgeLook(state, URL).text.startsWith("● متصل"));
    expect([green, saysConnected]).toStrictEqual([["connected"], ["connected"]]);
  });
});

describe("the connection badge", () => {
  it("follows the platform's connection, with the whole text as its tooltip", () => {
    const { platform } = fakePlatform();
    const tracker = createConnectionTracker();
    platform.connection = tracker.port;
    render(<ConnectionBadge platform={platform} apiBaseUrl={URL} />);
    const badge = () => document.querySelector<HTMLElement>(".workstation__badge--connection")!;
    const seen = () => [badge().className.split(" ").at(-1), badge().textContent, badge().title];

    expect(seen()).toStrictEqual(["workstation__badge--checking", "● جارٍ الاتصال: https://pos.example.com", "● جارٍ الاتصال: https://pos.example.com"]);
    act(() => tracker.noteAnswer(true));
    expect(seen()[0]).toBe("workstation__badge--online");
    act(() => tracker.noteAnswer(false));
    expect(seen()[0]).toBe("workstation__badge--offline");
    act(() => tracker.sessionEnded());
    act(() => tracker.noteAnswer(true));
    expect(seen()).toStrictEqual([
      "workstation__badge--sign-in",
      "● يلزم تسجيل الدخول: https://pos.example.com",
      "● يلزم تسجيل الدخول: https://pos.example.com",
    ]);
    act(() => tracker.signedIn());
    expect(seen()[0]).toBe("workstation__badge--online");
  });
});
