// @vitest-environment jsdom
import { act, cleanup, fireEvent, render } from "@testing-library/react";
import { afterEach, describe, expect, it, vi } from "vitest";
import type { CustomerCartItem } from "./channel";
import { FIRST_ROWS, ItemsTable, rowKeys } from "./ItemsTable";

const item = (n: number, quantity = 1): CustomerCartItem => ({ id: `v${n}`, name: `صنف ${n}`, quantity, priceSar: "1.00", totalSar: `${quantity}.00` });
const cart = (count: number) => Array.from({ length: count }, (_, n) => item(n));

const wrap = () => document.querySelector<HTMLElement>(".customer-display__table-wrap")!;
const shown = () => [...document.querySelectorAll<HTMLTableRowElement>(".customer-display__row")].map((row) => Number(row.cells[0]!.textContent!.split(" ")[1]));
const spacers = () => [...document.querySelectorAll<HTMLTableRowElement>("tbody tr[aria-hidden]")].map((row) => row.cells[0]!.style.blockSize);
const animated = () => [...document.querySelectorAll(".customer-display__row--new")].map((row) => Number((row as HTMLTableRowElement).cells[0]!.textContent!.split(" ")[1]));
const range = (from: number, to: number) => Array.from({ length: to - from + 1 }, (_, i) => from + i);

/** This engine lays nothing out: rows 50 px high under a heading row 40 px high, in a view
 * 300 px high, stand in for the layout the windowing reads. */
function withLayout() {
  vi.spyOn(Element.prototype, "getBoundingClientRect").mockImplementation(function (this: Element) {
    const top = this.tagName === "TBODY" ? 40 - (this.closest(".customer-display__table-wrap")?.scrollTop ?? 0) : 0;
    const height = this.classList.contains("customer-display__row") ? 50 : 0;
    return { x: 0, y: top, top, left: 0, right: 600, bottom: top + height, width: 600, height, toJSON: () => ({}) } as DOMRect;
  });
  vi.spyOn(HTMLElement.prototype, "clientHeight", "get").mockImplementation(function (this: HTMLElement) {
    return this.classList.contains("customer-display__table-wrap") ? 300 : 0;
  });
}

async function scrollTo(top: number) {
  wrap().scrollTop = top;
  await act(async () => {
    fireEvent.scroll(wrap());
  });
}

afterEach(() => {
  cleanup();
  vi.restoreAllMocks();
});

describe("the display's items table", () => {
  it("renders the rows in view and ten more each way, with empty rows of the others' height around them", async () => {
    withLayout();
    render(<ItemsTable items={cart(5000)} />);
    await act(async () => undefined);
    // Six rows in 300 px, ten below.
    expect(shown()).toStrictEqual(range(0, 15));
    expect(spacers()).toStrictEqual([`${(5000 - 16) * 50}px`]);
    // Row 2000 at the top of the view (the heading row scrolls by first).
    await scrollTo(40 + 2000 * 50);
    expect(shown()).toStrictEqual(range(1990, 2015));
    expect(spacers()).toStrictEqual([`${1990 * 50}px`, `${(5000 - 2016) * 50}px`]);
    await scrollTo(10_000_000);
    expect(shown()).toStrictEqual(range(4984, 4999));
    expect(spacers()).toStrictEqual([`${4984 * 50}px`]);
  });

  it("renders the first rows before its layout is known", () => {
    render(<ItemsTable items={cart(200)} />);
    expect(shown()).toStrictEqual(range(0, FIRST_ROWS - 1));
  });

  it("animates the rows of lines the cart did not have, not rows that scroll into view", async () => {
    withLayout();
    const { rerender } = render(<ItemsTable items={cart(3)} />);
    await act(async () => undefined);
    expect(animated()).toStrictEqual([0, 1, 2]);
    rerender(<ItemsTable items={[item(0, 2), item(1), item(2), item(3)]} />);
    await act(async () => undefined);
    expect(animated()).toStrictEqual([3]);

    rerender(<ItemsTable items={cart(5000)} />);
    await act(async () => undefined);
    rerender(<ItemsTable items={cart(5000)} />);
    await act(async () => undefined);
    await scrollTo(40 + 2000 * 50);
    expect(animated()).toStrictEqual([]);
  });

  it.each<[string, unknown[], string[]]>([
    ["ids as keys", [item(1), item(2)], ["v1", "v2"]],
    ["a repeated id counted", [item(1), item(1), item(1)], ["v1", "v1\u00001", "v1\u00002"]],
    ["an entry that is no item", [7, null, item(1)], ["", "\u00001", "v1"]],
  ])("row keys: %s", (_name, items, keys) => {
    expect(rowKeys(items as CustomerCartItem[])).toStrictEqual(keys);
  });
});
