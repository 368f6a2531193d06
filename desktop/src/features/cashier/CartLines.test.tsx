// @vitest-environment jsdom
import { act, cleanup, fireEvent, render } from "@testing-library/react";
import { afterEach, describe, expect, it, vi } from "vitest";
import type { PosCartLine } from "./cart";
import { CartLines } from "./CartLines";

const line = (n: number, quantity = 1): PosCartLine => ({
  product: { id: `var_${n}`, name: `صنف ${n}`, sku: "", barcode: "", price: "1.00", category: "عام" },
  quantity,
});
const cart = (count: number) => Array.from({ length: count }, (_, n) => line(n));

const list = () => document.querySelector<HTMLElement>(".pos-cart__items")!;
const shown = () => [...document.querySelectorAll<HTMLElement>(".pos-cart__item")].map((item) => Number(item.dataset.line!.slice(4)));
const range = (from: number, to: number) => Array.from({ length: to - from + 1 }, (_, i) => from + i);

/** Lines 60 px high, 8 px apart, in a view 340 px high (five lines). */
function withLayout() {
  vi.spyOn(Element.prototype, "getBoundingClientRect").mockImplementation(function (this: Element) {
    const height = this.classList.contains("pos-cart__item") ? 60 : 0;
    return { x: 0, y: 0, top: 0, left: 0, right: 300, bottom: height, width: 300, height, toJSON: () => ({}) } as DOMRect;
  });
  const real = window.getComputedStyle.bind(window);
  vi.spyOn(window, "getComputedStyle").mockImplementation((element, pseudo) => {
    const style = real(element, pseudo);
    if (!(element as Element).classList?.contains("pos-cart__items")) return style;
    return Object.assign(Object.create(style) as CSSStyleDeclaration, { rowGap: "8px", paddingLeft: "12px", paddingRight: "12px" });
  });
  vi.spyOn(HTMLElement.prototype, "clientWidth", "get").mockImplementation(function (this: HTMLElement) {
    return this.classList.contains("pos-cart__items") ? 324 : 0;
  });
  vi.spyOn(HTMLElement.prototype, "clientHeight", "get").mockImplementation(function (this: HTMLElement) {
    return this.classList.contains("pos-cart__items") ? 340 : 0;
  });
}

afterEach(() => {
  cleanup();
  vi.restoreAllMocks();
});

describe("the cart's lines", () => {
  it("shows the empty cart's words and no rows", () => {
    render(<CartLines cart={[]} onQuantity={() => undefined} />);
    expect(list().textContent).toBe("السلة فارغة. امسح باركود المنتج أو اختر من القائمة لبدء البيع.");
    expect(list().style.alignContent).toBe("");
  });

  it("a long cart renders the lines in view and eight more each way, each in its row", async () => {
    withLayout();
    const onQuantity = vi.fn();
    render(<CartLines cart={cart(5000)} onQuantity={onQuantity} />);
    await act(async () => undefined);
    expect(shown()).toStrictEqual(range(0, 12));
    expect(list().style.gridAutoRows).toBe("60px");
    expect(list().style.alignContent).toBe("start");
    list().scrollTop = 3000 * 68;
    await act(async () => {
      fireEvent.scroll(list());
    });
    expect(shown()).toStrictEqual(range(2992, 3012));
    const far = document.querySelector<HTMLElement>('[data-line="var_3000"]')!;
    expect(far.style.gridRowStart).toBe("3001");
    fireEvent.click(far.querySelector('[aria-label="زيادة"]')!);
    expect(onQuantity).toHaveBeenCalledWith("var_3000", 1);
  });

  it("a line whose button has the focus stays rendered when the cart scrolls away from it", async () => {
    withLayout();
    render(<CartLines cart={cart(5000)} onQuantity={() => undefined} />);
    await act(async () => undefined);
    act(() => document.querySelector<HTMLElement>('[data-line="var_2"] [aria-label="زيادة"]')!.focus());
    list().scrollTop = 3000 * 68;
    await act(async () => {
      fireEvent.scroll(list());
    });
    expect(shown()).toStrictEqual([2, ...range(2992, 3012)]);
    expect(document.activeElement?.closest<HTMLElement>(".pos-cart__item")?.dataset.line).toBe("var_2");
  });

  it("a line that does not change keeps its element when another changes or goes", async () => {
    withLayout();
    const lines = cart(4);
    const { rerender } = render(<CartLines cart={lines} onQuantity={() => undefined} />);
    await act(async () => undefined);
    const third = document.querySelector('[data-line="var_2"]');
    rerender(<CartLines cart={[lines[0]!, line(1, 2), lines[2]!, lines[3]!]} onQuantity={() => undefined} />);
    rerender(<CartLines cart={[lines[0]!, lines[2]!, lines[3]!]} onQuantity={() => undefined} />);
    await act(async () => undefined);
    expect(document.querySelector('[data-line="var_2"]')).toBe(third);
    expect(shown()).toStrictEqual([0, 2, 3]);
  });
});
