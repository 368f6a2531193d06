import { memo, useCallback, useEffect, useLayoutEffect, useRef, useState, type CSSProperties, type KeyboardEvent } from "react";
import { formatSar } from "../../shared/money";
import type { PosProduct } from "./catalog";
import { columnCount, gridWindow, rowCount } from "./grid-window";

/** Rows rendered above and below the visible ones, so that a short scroll shows no gap. */
export const OVERSCAN_ROWS = 2;
/** Cards rendered before the grid's layout is known (its first frame, or an engine without layout). */
export const FIRST_CARDS = 48;

/** What the windowing reads from the real layout. */
interface GridLayout {
  columns: number;
  cardHeight: number;
  rowGap: number;
  scrollTop: number;
  viewportHeight: number;
}

const categoryStyle: CSSProperties = {
  fontSize: "0.75rem",
  color: "var(--ql-ink-muted)",
  whiteSpace: "nowrap",
  overflow: "hidden",
  textOverflow: "ellipsis",
};
const barcodeStyle: CSSProperties = {
  fontSize: "0.8rem",
  color: "var(--ql-ink-muted)",
  textAlign: "end",
  whiteSpace: "nowrap",
  overflow: "hidden",
  textOverflow: "ellipsis",
};

interface ProductCardProps {
  product: PosProduct;
  index: number;
  /** The card's grid row and column (from 1), or 0 to leave it to the grid's own flow. */
  row: number;
  column: number;
  onAdd: (product: PosProduct) => void;
  /** Moves the focus to the next card (or the previous one); false when there is none. */
  onStep: (index: number, backwards: boolean) => boolean;
}

const ProductCard = memo(function ProductCard({ product, index, row, column, onAdd, onStep }: ProductCardProps) {
  const onKeyDown = (event: KeyboardEvent<HTMLDivElement>) => {
    // The scan bridge prevents a scanner's closing Enter: that scan adds its own product.
    if (event.defaultPrevented) return;
    if (event.key === "Enter" || event.key === " ") {
      event.preventDefault();
      onAdd(product);
    } else if (event.key === "Tab" && !event.altKey && !event.ctrlKey && !event.metaKey) {
      if (onStep(index, event.shiftKey)) event.preventDefault();
    }
  };
  return (
    <div
      className="pos-product-card"
      role="button"
      tabIndex={0}
      data-product={product.id}
      style={row > 0 ? { gridRowStart: row, gridColumnStart: column } : undefined}
      onClick={() => onAdd(product)}
      onKeyDown={onKeyDown}
    >
      <div>
        <div style={categoryStyle}>{product.category}</div>
        <div className="pos-product-card__title">{product.name}</div>
        <div dir="ltr" style={barcodeStyle}>
          {product.barcode}
        </div>
      </div>
      <div className="pos-product-card__price">{formatSar(product.price)}</div>
    </div>
  );
});

/** The grid's layout as the engine has it; null until it has laid out a card. */
function readLayout(grid: HTMLElement, previous: GridLayout | null): GridLayout | null {
  const style = getComputedStyle(grid);
  const minWidth = Number.parseFloat(style.getPropertyValue("--ql-card-min-width"));
  const width = grid.clientWidth - (Number.parseFloat(style.paddingLeft) || 0) - (Number.parseFloat(style.paddingRight) || 0);
  let cardHeight = 0;
  for (const card of grid.children) {
    if (card.classList.contains("pos-product-card")) cardHeight = Math.max(cardHeight, card.getBoundingClientRect().height);
  }
  if (cardHeight === 0) cardHeight = previous?.cardHeight ?? 0;
  if (!(minWidth > 0) || !(width > 0) || cardHeight === 0) return previous;
  const next: GridLayout = {
    columns: columnCount(width, minWidth, Number.parseFloat(style.columnGap) || 0),
    cardHeight,
    rowGap: Number.parseFloat(style.rowGap) || 0,
    scrollTop: grid.scrollTop,
    viewportHeight: grid.clientHeight,
  };
  const same =
    previous !== null &&
    previous.columns === next.columns &&
    previous.cardHeight === next.cardHeight &&
    previous.rowGap === next.rowGap &&
    previous.scrollTop === next.scrollTop &&
    previous.viewportHeight === next.viewportHeight;
  return same ? previous : next;
}

interface ProductGridProps {
  /** The filtered catalogue, in order. */
  products: readonly PosProduct[];
  onAdd: (product: PosProduct) => void;
  /** A new value scrolls the grid back to its top (a new search). */
  scrollResetKey: string;
}

/**
 * The product grid: one card per product, in order, in one CSS grid whose rows all have a
 * card's height; only the rows in view (and a margin) are rendered, each card in its own
 * cell, so the grid scrolls through the whole list. The focused card stays rendered, and Tab
 * walks on to the cards beyond the rendered ones.
 */
export const ProductGrid = memo(function ProductGrid({ products, onAdd, scrollResetKey }: ProductGridProps) {
  const gridRef = useRef<HTMLDivElement>(null);
  const [layout, setLayout] = useState<GridLayout | null>(null);
  const [focusedId, setFocusedId] = useState<string | null>(null);
  // A card that Tab moved to before it was rendered: focused once it is.
  const pendingFocus = useRef<string | null>(null);
  const productsRef = useRef(products);
  productsRef.current = products;

  const measure = useCallback(() => {
    const grid = gridRef.current;
    if (grid) setLayout((previous) => readLayout(grid, previous));
  }, []);

  const range = layout
    ? gridWindow({
        count: products.length,
        columns: layout.columns,
        rowPitch: layout.cardHeight + layout.rowGap,
        scrollTop: layout.scrollTop,
        viewportHeight: layout.viewportHeight,
        overscanRows: OVERSCAN_ROWS,
      })
    : { first: 0, last: Math.min(products.length, FIRST_CARDS) - 1 };

  const step = useCallback((index: number, backwards: boolean) => {
    const list = productsRef.current;
    const target = list[backwards ? index - 1 : index + 1];
    if (!target) return false;
    const grid = gridRef.current;
    const card = grid && findCard(grid, target.id);
    if (card) {
      card.focus();
    } else {
      pendingFocus.current = target.id;
      setFocusedId(target.id);
    }
    return true;
  }, []);

  // Every render: the layout may have changed with the cards, and a card Tab moved to is now there.
  useLayoutEffect(() => {
    measure();
    const grid = gridRef.current;
    if (!grid) return;
    const id = pendingFocus.current;
    if (id !== null) {
      pendingFocus.current = null;
      findCard(grid, id)?.focus();
    }
    // A focused card that left the list (a search) took the focus with it, without a focusout.
    if (focusedId !== null && !grid.contains(document.activeElement)) setFocusedId(null);
  });

  const firstReset = useRef(true);
  useLayoutEffect(() => {
    if (firstReset.current) {
      firstReset.current = false;
      return;
    }
    const grid = gridRef.current;
    if (grid && grid.scrollTop !== 0) {
      grid.scrollTop = 0;
      measure();
    }
  }, [scrollResetKey, measure]);

  // Width and height changes (the window, the search bar wrapping) and a card's own size.
  const firstCard = useRef<Element | null>(null);
  const observer = useRef<ResizeObserver | null>(null);
  useEffect(() => {
    const grid = gridRef.current;
    if (!grid) return undefined;
    const watch = typeof ResizeObserver === "function" ? new ResizeObserver(measure) : null;
    watch?.observe(grid);
    observer.current = watch;
    // The focused card is kept rendered wherever the grid scrolls.
    const onFocusIn = (event: FocusEvent) => {
      const card = (event.target as Element | null)?.closest?.(".pos-product-card");
      if (card instanceof HTMLElement && card.dataset.product !== undefined) setFocusedId(card.dataset.product);
    };
    const onFocusOut = (event: FocusEvent) => {
      const next = event.relatedTarget;
      if (!(next instanceof Node && grid.contains(next))) setFocusedId(null);
    };
    grid.addEventListener("focusin", onFocusIn);
    grid.addEventListener("focusout", onFocusOut);
    return () => {
      watch?.disconnect();
      observer.current = null;
      grid.removeEventListener("focusin", onFocusIn);
      grid.removeEventListener("focusout", onFocusOut);
    };
  }, [measure]);
  useEffect(() => {
    const card = gridRef.current?.querySelector(".pos-product-card") ?? null;
    const watch = observer.current;
    if (!watch || card === firstCard.current) return;
    if (firstCard.current) watch.unobserve(firstCard.current);
    if (card) watch.observe(card);
    firstCard.current = card;
  });

  // The rendered indexes: the window, and the focused card wherever it is.
  const indexes: number[] = [];
  for (let index = range.first; index <= range.last; index += 1) indexes.push(index);
  if (focusedId !== null) {
    const focusedAt = indexOfId(products, focusedId, range);
    if (focusedAt !== -1 && focusedAt < range.first) indexes.unshift(focusedAt);
    else if (focusedAt > range.last) indexes.push(focusedAt);
  }

  // Rows up to the last rendered card are grid rows of a card's height; an empty cell in the
  // last row, while that row is not rendered, makes the grid as tall as the whole list.
  let gridStyle: CSSProperties | undefined;
  let end: number | null = null;
  if (layout) {
    gridStyle = { gridAutoRows: `${layout.cardHeight}px` };
    const rows = rowCount(products.length, layout.columns);
    const lastRow = indexes.length > 0 ? Math.floor(indexes[indexes.length - 1]! / layout.columns) + 1 : 0;
    if (rows > lastRow) end = rows;
  }
  const placed = layout !== null;

  return (
    <div ref={gridRef} className="pos-grid" style={gridStyle} onScroll={measure}>
      {indexes.map((index) => {
        const product = products[index]!;
        return (
          <ProductCard
            key={product.id}
            product={product}
            index={index}
            row={placed ? Math.floor(index / layout.columns) + 1 : 0}
            column={placed ? (index % layout.columns) + 1 : 0}
            onAdd={onAdd}
            onStep={step}
          />
        );
      })}
      {end !== null && <div aria-hidden="true" style={{ gridRowStart: end, gridColumnStart: 1 }} />}
    </div>
  );
});

function findCard(grid: HTMLElement, id: string): HTMLElement | null {
  for (const card of grid.children) {
    if (card instanceof HTMLElement && card.dataset.product === id) return card;
  }
  return null;
}

/** Where a product is in the list: looked for inside the window first, then everywhere. */
function indexOfId(products: readonly PosProduct[], id: string, range: { first: number; last: number }): number {
  for (let index = Math.max(range.first, 0); index <= range.last; index += 1) if (products[index]?.id === id) return index;
  return products.findIndex((product) => product.id === id);
}
