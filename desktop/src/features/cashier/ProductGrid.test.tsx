// @vitest-environment jsdom
import { act, cleanup, fireEvent, render } from "@testing-library/react";
import { afterEach, describe, expect, it, vi } from "vitest";
import type { PosProduct } from "./catalog";
import { FIRST_CARDS, ProductGrid } from "./ProductGrid";

const product = (n: number): PosProduct => ({
  id: `var_${n}`,
  name: `صنف ${n}`,
  sku: `S-${n}`,
  barcode: String(6290000000000 + n),
  price: "1.00",
  category: "عام",
});
const catalogue = (count: number) => Array.from({ length: count }, (_, n) => product(n));

const grid = () => document.querySelector<HTMLElement>(".pos-grid")!;
const cards = () => [...document.querySelectorAll<HTMLElement>(".pos-product-card")];
const shown = () => cards().map((card) => Number(card.dataset.product!.slice(4)));
const card = (n: number) => document.querySelector<HTMLElement>(`[data-product="var_${n}"]`);
const range = (from: number, to: number) => Array.from({ length: to - from + 1 }, (_, i) => from + i);

/** This engine lays nothing out: a grid wide enough for `columns` columns of at least 180 px,
 * cards 100 px high, gaps of 10 px and a view 330 px high stand in for the layout the
 * windowing reads. */
function withLayout(columns = 4) {
  const real = window.getComputedStyle.bind(window);
  vi.spyOn(window, "getComputedStyle").mockImplementation((element, pseudo) => {
    const style = real(element, pseudo);
    if (!(element as Element).classList?.contains("pos-grid")) return style;
    return Object.assign(Object.create(style) as CSSStyleDeclaration, {
      getPropertyValue: (name: string) => (name === "--ql-card-min-width" ? "180px" : style.getPropertyValue(name)),
      rowGap: "10px",
      columnGap: "10px",
      paddingLeft: "0px",
      paddingRight: "0px",
    });
  });
  vi.spyOn(HTMLElement.prototype, "clientWidth", "get").mockImplementation(function (this: HTMLElement) {
    return this.classList.contains("pos-grid") ? columns * 190 - 10 + 50 : 0;
  });
  vi.spyOn(Element.prototype, "getBoundingClientRect").mockImplementation(function (this: Element) {
    const height = this.classList.contains("pos-product-card") ? 100 : 0;
    return { x: 0, y: 0, top: 0, left: 0, right: 180, bottom: height, width: 180, height, toJSON: () => ({}) } as DOMRect;
  });
  vi.spyOn(HTMLElement.prototype, "clientHeight", "get").mockImplementation(function (this: HTMLElement) {
    return this.classList.contains("pos-grid") ? 330 : 0;
  });
}

async function scrollTo(top: number) {
  grid().scrollTop = top;
  await act(async () => {
    fireEvent.scroll(grid());
  });
}

afterEach(() => {
  cleanup();
  vi.restoreAllMocks();
});

describe("the windowed product grid", () => {
  /** The grid's empty last cell while the last row is not rendered: the row it holds. */
  const endRow = () => grid().querySelector<HTMLElement>(":scope > :not(.pos-product-card)")?.style.gridRowStart ?? null;

  it("renders the rows in view and two more, each card in its own row and column, and the whole list's height", async () => {
    withLayout();
    render(<ProductGrid products={catalogue(10000)} onAdd={() => undefined} scrollResetKey="" />);
    await act(async () => undefined);
    expect(shown()).toStrictEqual(range(0, 19));
    // Rows of a card's height, the last of the 2,500 held open by an empty cell.
    expect(grid().style.gridAutoRows).toBe("100px");
    expect(endRow()).toBe("2500");
    expect([card(0)!.style.gridRowStart, card(0)!.style.gridColumnStart, card(7)!.style.gridRowStart, card(7)!.style.gridColumnStart]).toStrictEqual(["1", "1", "2", "4"]);

    // Row 5000 / 4 = 1250 at the top of the view.
    await scrollTo(1250 * 110);
    expect(shown()).toStrictEqual(range(1248 * 4, 1255 * 4 - 1));
    expect(card(5000)!.style.gridRowStart).toBe("1251");
    expect(endRow()).toBe("2500");
    await scrollTo(10_000_000);
    expect(shown()).toStrictEqual(range(2495 * 4, 9999));
    expect(endRow()).toBeNull();
  });

  it("a narrower grid places the same cards in fewer columns", async () => {
    withLayout(2);
    render(<ProductGrid products={catalogue(100)} onAdd={() => undefined} scrollResetKey="" />);
    await act(async () => undefined);
    expect(shown()).toStrictEqual(range(0, 9));
    expect(card(9)!.style.gridColumnStart).toBe("2");
    expect(endRow()).toBe("50");
  });

  it("a new search scrolls back to the top and a shorter list shows from its start", async () => {
    withLayout();
    const { rerender } = render(<ProductGrid products={catalogue(10000)} onAdd={() => undefined} scrollResetKey="" />);
    await act(async () => undefined);
    await scrollTo(1250 * 110);
    rerender(<ProductGrid products={catalogue(10000).filter((p) => p.sku.startsWith("S-77"))} onAdd={() => undefined} scrollResetKey="S-77" />);
    await act(async () => undefined);
    expect(grid().scrollTop).toBe(0);
    expect(shown()).toStrictEqual([77, ...range(770, 779), ...range(7700, 7708)]);
    rerender(<ProductGrid products={catalogue(10000)} onAdd={() => undefined} scrollResetKey="" />);
    await act(async () => undefined);
    expect(shown()).toStrictEqual(range(0, 19));
  });

  it("keeps the focused card rendered, in its own cell, when the grid scrolls away from it", async () => {
    withLayout();
    render(<ProductGrid products={catalogue(10000)} onAdd={() => undefined} scrollResetKey="" />);
    await act(async () => undefined);
    act(() => card(5)!.focus());
    await scrollTo(1250 * 110);
    expect(shown()).toStrictEqual([5, ...range(1248 * 4, 1255 * 4 - 1)]);
    expect(document.activeElement).toBe(card(5));
    expect(card(5)!.style.gridRowStart).toBe("2");
    act(() => card(5000)!.focus());
    expect(shown()).toStrictEqual(range(1248 * 4, 1255 * 4 - 1));
  });

  it("forgets a focused card that a search took out of the list", async () => {
    withLayout();
    const list = catalogue(10000);
    const { rerender } = render(<ProductGrid products={list} onAdd={() => undefined} scrollResetKey="" />);
    await act(async () => undefined);
    act(() => card(5)!.focus());
    rerender(<ProductGrid products={list.slice(100, 110)} onAdd={() => undefined} scrollResetKey="x" />);
    await act(async () => undefined);
    expect(card(5)).toBeNull();
    rerender(<ProductGrid products={list} onAdd={() => undefined} scrollResetKey="" />);
    await act(async () => undefined);
    await scrollTo(1250 * 110);
    expect(shown()).toStrictEqual(range(1248 * 4, 1255 * 4 - 1));
  });

  it("keeps cards by product: a card that stays in the list stays the same element", async () => {
    withLayout();
    const list = catalogue(12);
    const { rerender } = render(<ProductGrid products={list} onAdd={() => undefined} scrollResetKey="" />);
    await act(async () => undefined);
    const kept = card(3);
    rerender(<ProductGrid products={list.slice(2)} onAdd={() => undefined} scrollResetKey="" />);
    await act(async () => undefined);
    expect(card(3)).toBe(kept);
    expect(kept!.style.gridRowStart).toBe("1");
    expect(kept!.style.gridColumnStart).toBe("2");
  });
});

describe("keys on a card", () => {
  it("Enter and Space add the card's product; an Enter whose default was prevented (the scan bridge's) adds nothing", () => {
    const onAdd = vi.fn();
    render(<ProductGrid products={catalogue(3)} onAdd={onAdd} scrollResetKey="" />);
    const target = card(1)!;
    fireEvent.keyDown(target, { key: "Enter" });
    fireEvent.keyDown(target, { key: " " });
    expect(onAdd.mock.calls).toStrictEqual([[product(1)], [product(1)]]);

    const bridge = (event: KeyboardEvent) => {
      if (event.key === "Enter") event.preventDefault();
    };
    window.addEventListener("keydown", bridge, true);
    try {
      fireEvent.keyDown(target, { key: "Enter" });
    } finally {
      window.removeEventListener("keydown", bridge, true);
    }
    expect(onAdd).toHaveBeenCalledTimes(2);
  });

  it("Tab walks on from the last rendered card to cards not yet rendered, and back with Shift", async () => {
    render(<ProductGrid products={catalogue(FIRST_CARDS + 20)} onAdd={() => undefined} scrollResetKey="" />);
    const last = FIRST_CARDS - 1;
    expect(shown()).toStrictEqual(range(0, last));
    act(() => card(last)!.focus());
    for (let n = last + 1; n <= last + 3; n += 1) {
      await act(async () => {
        expect(fireEvent.keyDown(document.activeElement!, { key: "Tab" })).toBe(false);
      });
      expect(document.activeElement).toBe(card(n));
    }
    expect(shown()).toStrictEqual([...range(0, last), last + 3]);
    await act(async () => {
      fireEvent.keyDown(document.activeElement!, { key: "Tab", shiftKey: true });
    });
    expect(document.activeElement).toBe(card(last + 2));
  });

  it("Tab on the last product and Shift+Tab on the first leave the grid as usual", () => {
    render(<ProductGrid products={catalogue(3)} onAdd={() => undefined} scrollResetKey="" />);
    act(() => card(2)!.focus());
    expect(fireEvent.keyDown(card(2)!, { key: "Tab" })).toBe(true);
    expect(fireEvent.keyDown(card(0)!, { key: "Tab", shiftKey: true })).toBe(true);
    expect(fireEvent.keyDown(card(0)!, { key: "Tab" })).toBe(false);
    expect(document.activeElement).toBe(card(1));
  });
});
