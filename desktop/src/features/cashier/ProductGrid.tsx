import { memo, useCallback, type CSSProperties, type KeyboardEvent } from "react";
import { columnCount } from "../../shared/grid-window";
import { isTabKey } from "../../shared/keys";
import { formatSar } from "../../shared/money";
import type { PosProduct } from "./catalog";
import { useGridWindow } from "./use-grid-window";

/** Rows rendered above and below the visible ones, so that a short scroll shows no gap. */
export const OVERSCAN_ROWS = 2;
/** Cards rendered before the grid's layout is known (its first frame, or an engine without layout). */
export const FIRST_CARDS = 48;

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
    } else if (isTabKey(event) && !event.altKey && !event.ctrlKey && !event.metaKey) {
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

/** Columns of at least the stylesheet's least card width, as `auto-fill` makes them. */
function productColumns(width: number, style: CSSStyleDeclaration): number {
  const minWidth = Number.parseFloat(style.getPropertyValue("--ql-card-min-width"));
  return minWidth > 0 ? columnCount(width, minWidth, Number.parseFloat(style.columnGap) || 0) : 0;
}

const productId = (product: PosProduct) => product.id;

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
  const grid = useGridWindow({
    items: products,
    idOf: productId,
    itemClass: "pos-product-card",
    idKey: "product",
    columnsOf: productColumns,
    overscanRows: OVERSCAN_ROWS,
    firstItems: FIRST_CARDS,
    scrollResetKey,
  });
  const { focusIndex } = grid;
  const step = useCallback((index: number, backwards: boolean) => focusIndex(backwards ? index - 1 : index + 1), [focusIndex]);

  return (
    <div ref={grid.ref} className="pos-grid" style={grid.style} onScroll={grid.onScroll}>
      {grid.rendered.map(({ item: product, index, row, column }) => (
        <ProductCard key={product.id} product={product} index={index} row={row} column={column} onAdd={onAdd} onStep={step} />
      ))}
      {grid.endRow !== null && <div aria-hidden="true" style={{ gridRowStart: grid.endRow, gridColumnStart: 1 }} />}
    </div>
  );
});
