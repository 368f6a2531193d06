import { memo, useCallback, useEffect, useLayoutEffect, useRef, useState } from "react";
import { gridWindow } from "../../shared/grid-window";
import type { CustomerCartItem } from "./channel";

/** Rows rendered beyond the visible ones, above and below. */
export const OVERSCAN_ROWS = 10;
/** Rows rendered before the table's layout is known. */
export const FIRST_ROWS = 60;

/** Fields of a received state are shown as they come, but never as anything but text. */
export function shown(value: unknown): string {
  return value === undefined || value === null ? "" : String(value);
}

const ROW_FIELDS = ["name", "quantity", "priceSar", "totalSar"] as const;

interface DisplayRowProps {
  item: CustomerCartItem | undefined;
  /** An item the previous state did not have: its row comes in with the entry animation. */
  isNew: boolean;
}

/** One row of the table. Every message is a fresh copy of the cart, so a row renders again
 * only when one of its four texts has changed, not when its item object is new. */
const DisplayRow = memo(
  function DisplayRow({ item, isNew }: DisplayRowProps) {
    return (
      <tr className={isNew ? "customer-display__row customer-display__row--new" : "customer-display__row"}>
        <td className="customer-display__name">{shown(item?.name)}</td>
        <td className="customer-display__figure">{shown(item?.quantity)}</td>
        <td className="customer-display__figure">{`${shown(item?.priceSar)} ر.س`}</td>
        <td className="customer-display__figure customer-display__line-total">{`${shown(item?.totalSar)} ر.س`}</td>
      </tr>
    );
  },
  (before, after) => before.isNew === after.isNew && ROW_FIELDS.every((field) => shown(before.item?.[field]) === shown(after.item?.[field])),
);

/**
 * A row keeps its place by its item's id, so that a line added, changed or removed touches
 * that row alone; an id met again in the same message (which a cashier never sends) is told
 * apart by its count.
 */
export function rowKeys(items: readonly (CustomerCartItem | undefined)[]): string[] {
  const seen = new Map<string, number>();
  return items.map((item) => {
    const id = shown(item?.id);
    const count = seen.get(id) ?? 0;
    seen.set(id, count + 1);
    return count === 0 ? id : `${id}\u0000${count}`;
  });
}

/** What the windowing reads from the real layout. */
interface View {
  rowHeight: number;
  /** The first row's top in the scrolled content (below the heading row). */
  offset: number;
  scrollTop: number;
  height: number;
}

function sameView(a: View, b: View): boolean {
  return a.rowHeight === b.rowHeight && a.offset === b.offset && a.scrollTop === b.scrollTop && a.height === b.height;
}

/**
 * The items' table. Its rows all have one line's height (a long name ends in an ellipsis), so
 * a long cart renders only the rows in view and a margin, with empty rows of the right height
 * above and below them: a change paints as fast in a cart of thousands of lines as in a short one.
 */
export function ItemsTable({ items }: { items: readonly CustomerCartItem[] }) {
  const wrapRef = useRef<HTMLDivElement>(null);
  const [view, setView] = useState<View | null>(null);

  const measure = useCallback(() => {
    const wrap = wrapRef.current;
    const body = wrap?.querySelector("tbody");
    if (!wrap || !body) return;
    setView((previous) => {
      let rowHeight = 0;
      for (const row of body.rows) {
        if (row.classList.contains("customer-display__row")) rowHeight = Math.max(rowHeight, row.getBoundingClientRect().height);
      }
      if (rowHeight === 0) rowHeight = previous?.rowHeight ?? 0;
      if (rowHeight === 0) return previous;
      const next: View = {
        rowHeight,
        offset: body.getBoundingClientRect().top - wrap.getBoundingClientRect().top + wrap.scrollTop,
        scrollTop: wrap.scrollTop,
        height: wrap.clientHeight,
      };
      return previous !== null && sameView(previous, next) ? previous : next;
    });
  }, []);

  useLayoutEffect(() => measure());
  useEffect(() => {
    const wrap = wrapRef.current;
    if (!wrap || typeof ResizeObserver !== "function") return undefined;
    const watch = new ResizeObserver(measure);
    watch.observe(wrap);
    return () => watch.disconnect();
  }, [measure]);

  // The rows of the state before this one are known; the others are new. Renders of the same
  // state (a scroll, a measure) keep what was new in it.
  const keys = rowKeys(items);
  const states = useRef<{ items: readonly CustomerCartItem[] | null; known: ReadonlySet<string>; keys: ReadonlySet<string> }>({
    items: null,
    known: new Set(),
    keys: new Set(),
  });
  if (states.current.items !== items) states.current = { items, known: states.current.keys, keys: new Set(keys) };
  const known = states.current.known;

  const { first, last } = view
    ? gridWindow({
        count: items.length,
        columns: 1,
        rowPitch: view.rowHeight,
        scrollTop: view.scrollTop - view.offset,
        viewportHeight: view.height,
        overscanRows: OVERSCAN_ROWS,
      })
    : { first: 0, last: Math.min(items.length, FIRST_ROWS) - 1 };
  const rowHeight = view?.rowHeight ?? 0;
  const above = first * rowHeight;
  const below = (items.length - 1 - last) * rowHeight;

  const rows = [];
  for (let index = first; index <= last; index += 1) {
    const key = keys[index]!;
    rows.push(<DisplayRow key={key} item={items[index]} isNew={!known.has(key)} />);
  }

  return (
    <div ref={wrapRef} className="customer-display__table-wrap" onScroll={measure}>
      <table className="customer-display__table">
        <thead>
          <tr>
            <th>الصنف</th>
            <th>الكمية</th>
            <th>سعر الوحدة</th>
            <th>الإجمالي</th>
          </tr>
        </thead>
        <tbody>
          {above > 0 && <Spacer height={above} />}
          {rows}
          {below > 0 && <Spacer height={below} />}
        </tbody>
      </table>
    </div>
  );
}

/** Rows not rendered, as one empty row of their height. */
function Spacer({ height }: { height: number }) {
  return (
    <tr aria-hidden="true">
      <td colSpan={4} style={{ blockSize: `${height}px` }} />
    </tr>
  );
}
