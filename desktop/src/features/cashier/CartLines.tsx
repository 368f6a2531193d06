import { memo } from "react";
import { formatSar } from "../../shared/money";
import type { PosCartLine } from "./cart";
import { useGridWindow } from "./use-grid-window";

interface CartLineProps {
  line: PosCartLine;
  /** The line's row in the list, from 1; 0 to leave it to the list's own flow. */
  row: number;
  onQuantity: (productId: string, delta: number) => void;
}

const CartLine = memo(function CartLine({ line, row, onQuantity }: CartLineProps) {
  const { product, quantity } = line;
  return (
    <div className="pos-cart__item" data-line={product.id} style={row > 0 ? { gridRowStart: row } : undefined}>
      <div style={{ minWidth: 0, flex: 1 }}>
        <div className="pos-cart__item-name">{product.name}</div>
        <div style={{ fontSize: "0.8rem", color: "var(--ql-ink-muted)" }}>
          {formatSar(product.price)} × {quantity}
        </div>
      </div>
      <div className="pos-cart__qty">
        <button type="button" aria-label="إنقاص" onClick={() => onQuantity(product.id, -1)}>
          -
        </button>
        <span data-quantity>{quantity}</span>
        <button type="button" aria-label="زيادة" onClick={() => onQuantity(product.id, 1)}>
          +
        </button>
      </div>
    </div>
  );
});

/** Lines rendered beyond the visible ones, above and below. */
const CART_OVERSCAN_LINES = 8;
const CART_FIRST_LINES = 48;
const lineId = (line: PosCartLine) => line.product.id;
const oneColumn = () => 1;

/**
 * The cart's lines, rendered again only when the cart changes, each line only when it does.
 * A long cart renders only the lines in view (and a margin), each in its row of a one-column
 * grid, as the product grid does.
 */
export const CartLines = memo(function CartLines({ cart, onQuantity }: { cart: readonly PosCartLine[]; onQuantity: CartLineProps["onQuantity"] }) {
  const lines = useGridWindow({
    items: cart,
    idOf: lineId,
    itemClass: "pos-cart__item",
    idKey: "line",
    columnsOf: oneColumn,
    overscanRows: CART_OVERSCAN_LINES,
    firstItems: CART_FIRST_LINES,
  });
  return (
    <div ref={lines.ref} className="pos-cart__items" style={cart.length > 0 ? { alignContent: "start", ...lines.style } : undefined} onScroll={lines.onScroll}>
      {cart.length === 0 ? (
        <p className="pos-cart__empty">السلة فارغة. امسح باركود المنتج أو اختر من القائمة لبدء البيع.</p>
      ) : (
        lines.rendered.map(({ item: line, row }) => <CartLine key={line.product.id} line={line} row={row} onQuantity={onQuantity} />)
      )}
      {cart.length > 0 && lines.endRow !== null && <div aria-hidden="true" style={{ gridRowStart: lines.endRow }} />}
    </div>
  );
});

