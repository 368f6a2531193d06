// @vitest-environment jsdom
import { act } from "preact/test-utils";
import { useEffect, useState } from "react";
import { createRoot, type Root } from "react-dom/client";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { ApiError } from "../platform/contract/envelope";
import { ErrorBoundary } from "./error-boundary";
import type { FatalInfo } from "./fatal";

let container: HTMLDivElement;
let root: Root;

beforeEach(() => {
  container = document.createElement("div");
  document.body.append(container);
  root = createRoot(container);
  // Keep the test output clean of any report of the caught render errors.
  vi.spyOn(console, "error").mockImplementation(() => undefined);
});

afterEach(() => {
  act(() => root.unmount());
  container.remove();
  vi.restoreAllMocks();
});

const failure = { current: null as unknown };
let mounts = 0;

function Child() {
  const [label] = useState(() => `mount ${++mounts}`);
  if (failure.current !== null) throw failure.current;
  return <p data-testid="child">{label}</p>;
}

function render(onFatal: (info: FatalInfo) => void = () => undefined) {
  act(() => {
    root.render(
      <ErrorBoundary onFatal={onFatal}>
        <Child />
      </ErrorBoundary>,
    );
  });
}

const panel = () => container.querySelector<HTMLElement>("section.fatal");

describe("ErrorBoundary", () => {
  beforeEach(() => {
    failure.current = null;
    mounts = 0;
  });

  it("renders its children while nothing fails", () => {
    render();
    expect(container.querySelector("[data-testid=child]")?.textContent).toBe("mount 1");
    expect(panel()).toBeNull();
  });

  it("shows the fatal panel with the code only, never the error's text", () => {
    const onFatal = vi.fn();
    failure.current = new Error("Bearer secret-token leaked");
    render(onFatal);

    const section = panel();
    expect(section).not.toBeNull();
    expect(section?.getAttribute("data-code")).toBe("unknown");
    expect(section?.getAttribute("dir")).toBe("rtl");
    expect(section?.getAttribute("role")).toBe("region");
    expect(section?.getAttribute("aria-label")).toBe("تعذّر عرض هذا القسم");
    expect(section?.querySelector(".fatal__brand")?.textContent).toBe("Quellor");
    expect(section?.querySelector(".fatal__title")?.textContent).toBe("تعذّر عرض هذا الجزء");
    expect(section?.querySelector(".fatal__body")?.textContent).toBe(
      "لم يُفقد شيء من بياناتك. يمكنك إعادة المحاولة، وإن تكرّر الخطأ أرسل المعرّف أدناه إلى الدعم.",
    );
    const rows = section?.querySelectorAll(".fatal__meta > .fatal__metaRow") ?? [];
    expect(rows).toHaveLength(1);
    expect(rows[0]?.querySelector("dt")?.textContent).toBe("رمز الخطأ");
    expect(rows[0]?.querySelector("dd")?.textContent).toBe("unknown");
    expect(section?.querySelector(".fatal__requestId")).toBeNull();
    expect(container.textContent).not.toContain("secret-token");

    const button = section?.querySelector<HTMLButtonElement>("button.fatal__retry");
    expect(button?.type).toBe("button");
    expect(button?.textContent).toBe("إعادة المحاولة");

    expect(onFatal).toHaveBeenCalledTimes(1);
    expect(onFatal).toHaveBeenCalledWith({ code: "unknown", requestId: null });
  });

  it("adds the request id row for an ApiError that carries one", () => {
    const onFatal = vi.fn();
    failure.current = new ApiError({ code: "stock_conflict", message: "m", retryable: false, requestId: "req-77", status: 409 });
    render(onFatal);

    expect(panel()?.getAttribute("data-code")).toBe("stock_conflict");
    const rows = panel()?.querySelectorAll(".fatal__metaRow") ?? [];
    expect(rows).toHaveLength(2);
    expect(rows[1]?.querySelector("dt")?.textContent).toBe("معرّف الطلب");
    expect(rows[1]?.querySelector(".fatal__requestId")?.textContent).toBe("req-77");
    expect(onFatal).toHaveBeenCalledWith({ code: "stock_conflict", requestId: "req-77" });
  });

  it("retry mounts the view tree afresh, and a new failure shows the panel again", () => {
    const onFatal = vi.fn();
    failure.current = new Error("first");
    render(onFatal);
    expect(panel()).not.toBeNull();

    // Still failing: the panel comes back and the handler hears of it again.
    act(() => panel()?.querySelector<HTMLButtonElement>(".fatal__retry")?.click());
    expect(panel()).not.toBeNull();
    expect(onFatal).toHaveBeenCalledTimes(2);

    failure.current = null;
    act(() => panel()?.querySelector<HTMLButtonElement>(".fatal__retry")?.click());
    expect(panel()).toBeNull();
    expect(container.querySelector("[data-testid=child]")?.textContent).toMatch(/^mount \d+$/);
    expect(onFatal).toHaveBeenCalledTimes(2);
  });

  it("retry discards the state of a tree that had mounted before failing", () => {
    let setBroken: (broken: boolean) => void = () => undefined;
    let effects = 0;
    function Stateful() {
      const [count] = useState(() => ++mounts);
      const [broken, setBrokenState] = useState(false);
      setBroken = setBrokenState;
      useEffect(() => {
        effects += 1;
      }, []);
      if (broken) throw new Error("late failure");
      return <p data-testid="stateful">{count}</p>;
    }
    act(() => {
      root.render(
        <ErrorBoundary onFatal={() => undefined}>
          <Stateful />
        </ErrorBoundary>,
      );
    });
    const firstMount = container.querySelector("[data-testid=stateful]")?.textContent;
    const effectsBefore = effects;

    act(() => setBroken(true));
    expect(panel()).not.toBeNull();

    act(() => panel()?.querySelector<HTMLButtonElement>(".fatal__retry")?.click());
    const secondMount = container.querySelector("[data-testid=stateful]")?.textContent;
    expect(secondMount).toBeDefined();
    expect(Number(secondMount)).toBeGreaterThan(Number(firstMount));
    expect(effects).toBeGreaterThan(effectsBefore);
  });
});
