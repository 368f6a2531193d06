import { useCallback, useEffect, useLayoutEffect, useRef, useState, type CSSProperties, type RefObject } from "react";
import { gridWindow, rowCount } from "../../shared/grid-window";

// A long list laid out as a CSS grid whose rows all have one item's height, of which only
// the rows in view (and a margin) are rendered, each item placed in its own cell, so that
// the element scrolls through the whole list. The focused item stays rendered wherever the
// list scrolls. The element is both the grid and the scroll container.

export interface GridWindowOptions<T> {
  items: readonly T[];
  idOf(item: T): string;
  /** The class of the items' elements, and the data attribute (its `dataset` key) that
   * holds an item's id on them. */
  itemClass: string;
  idKey: string;
  /** The grid's columns at its current width (content box, in pixels). */
  columnsOf(width: number, style: CSSStyleDeclaration): number;
  /** Rows rendered beyond the visible ones, above and below. */
  overscanRows: number;
  /** Items rendered before the layout is known (the first frame, an engine without layout). */
  firstItems: number;
  /** A new value scrolls the list back to its top. */
  scrollResetKey?: string;
}

export interface WindowedItem<T> {
  item: T;
  index: number;
  /** The item's grid row and column, from 1; 0 while the layout is not known. */
  row: number;
  column: number;
}

export interface GridWindowResult<T> {
  ref: RefObject<HTMLDivElement | null>;
  /** The items to render, in list order. */
  rendered: WindowedItem<T>[];
  /** The grid's own style: rows of an item's height. */
  style: CSSProperties | undefined;
  /** The last row of the list while it is not rendered: an empty cell there keeps the grid
   * as tall as the whole list. */
  endRow: number | null;
  onScroll(): void;
  /** Focuses the item at `index`, rendering it first when it is not; false when there is none. */
  focusIndex(index: number): boolean;
}

/** What the windowing reads from the real layout. */
interface Layout {
  columns: number;
  itemHeight: number;
  rowGap: number;
  scrollTop: number;
  viewportHeight: number;
}

function sameLayout(a: Layout, b: Layout): boolean {
  return (
    a.columns === b.columns &&
    a.itemHeight === b.itemHeight &&
    a.rowGap === b.rowGap &&
    a.scrollTop === b.scrollTop &&
    a.viewportHeight === b.viewportHeight
  );
}

function findItem(grid: HTMLElement, idKey: string, id: string): HTMLElement | null {
  for (const child of grid.children) {
    if (child instanceof HTMLElement && child.dataset[idKey] === id) return child;
  }
  return null;
}

/** Where an item is in the list: looked for inside the window first, then everywhere. */
function indexOfId<T>(items: readonly T[], idOf: (item: T) => string, id: string, first: number, last: number): number {
  for (let index = Math.max(first, 0); index <= last; index += 1) if (idOf(items[index]!) === id) return index;
  return items.findIndex((item) => idOf(item) === id);
}

export function useGridWindow<T>(options: GridWindowOptions<T>): GridWindowResult<T> {
  const { items, idOf, itemClass, idKey, overscanRows, firstItems, scrollResetKey } = options;
  const ref = useRef<HTMLDivElement>(null);
  const [layout, setLayout] = useState<Layout | null>(null);
  const [focusedId, setFocusedId] = useState<string | null>(null);
  // An item that the keyboard moved to before it was rendered: focused once it is.
  const pendingFocus = useRef<string | null>(null);
  const latest = useRef(options);
  latest.current = options;

  /** The layout as the engine has it; the previous one while no item has been laid out. */
  const measure = useCallback(() => {
    const grid = ref.current;
    if (!grid) return;
    setLayout((previous) => {
      const { itemClass: itemClassNow, columnsOf } = latest.current;
      const style = getComputedStyle(grid);
      const width = grid.clientWidth - (Number.parseFloat(style.paddingLeft) || 0) - (Number.parseFloat(style.paddingRight) || 0);
      let itemHeight = 0;
      for (const child of grid.children) {
        if (child.classList.contains(itemClassNow)) itemHeight = Math.max(itemHeight, child.getBoundingClientRect().height);
      }
      if (itemHeight === 0) itemHeight = previous?.itemHeight ?? 0;
      const columns = columnsOf(width, style);
      if (!(width > 0) || !(columns > 0) || itemHeight === 0) return previous;
      const next: Layout = {
        columns,
        itemHeight,
        rowGap: Number.parseFloat(style.rowGap) || 0,
        scrollTop: grid.scrollTop,
        viewportHeight: grid.clientHeight,
      };
      return previous !== null && sameLayout(previous, next) ? previous : next;
    });
  }, []);

  const range = layout
    ? gridWindow({
        count: items.length,
        columns: layout.columns,
        rowPitch: layout.itemHeight + layout.rowGap,
        scrollTop: layout.scrollTop,
        viewportHeight: layout.viewportHeight,
        overscanRows,
      })
    : { first: 0, last: Math.min(items.length, firstItems) - 1 };

  const focusIndex = useCallback((index: number) => {
    const { items: list, idOf: id, idKey: key } = latest.current;
    const target = list[index];
    if (target === undefined) return false;
    const element = ref.current && findItem(ref.current, key, id(target));
    if (element) {
      element.focus();
    } else {
      pendingFocus.current = id(target);
      setFocusedId(id(target));
    }
    return true;
  }, []);

  // Every render: the layout may have changed with the items, and an item the keyboard
  // moved to is now there.
  useLayoutEffect(() => {
    measure();
    const grid = ref.current;
    if (!grid) return;
    const id = pendingFocus.current;
    if (id !== null) {
      pendingFocus.current = null;
      findItem(grid, idKey, id)?.focus();
    }
    // A focused item that left the list took the focus with it, without a focusout.
    if (focusedId !== null && !grid.contains(document.activeElement)) setFocusedId(null);
  });

  const firstReset = useRef(true);
  useLayoutEffect(() => {
    if (firstReset.current) {
      firstReset.current = false;
      return;
    }
    const grid = ref.current;
    if (grid && grid.scrollTop !== 0) {
      grid.scrollTop = 0;
      measure();
    }
  }, [scrollResetKey, measure]);

  // Size changes of the list (the window, a wrapping toolbar) and of an item; the focus.
  const observer = useRef<ResizeObserver | null>(null);
  useEffect(() => {
    const grid = ref.current;
    if (!grid) return undefined;
    const watch = typeof ResizeObserver === "function" ? new ResizeObserver(measure) : null;
    watch?.observe(grid);
    observer.current = watch;
    const onFocusIn = (event: FocusEvent) => {
      const element = (event.target as Element | null)?.closest?.(`.${latest.current.itemClass}`);
      const id = element instanceof HTMLElement ? element.dataset[latest.current.idKey] : undefined;
      if (id !== undefined) setFocusedId(id);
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
  const observedItem = useRef<Element | null>(null);
  useEffect(() => {
    const item = ref.current?.querySelector(`.${itemClass}`) ?? null;
    const watch = observer.current;
    if (!watch || item === observedItem.current) return;
    if (observedItem.current) watch.unobserve(observedItem.current);
    if (item) watch.observe(item);
    observedItem.current = item;
  });

  // The rendered indexes: the window, and the focused item wherever it is.
  const indexes: number[] = [];
  for (let index = range.first; index <= range.last; index += 1) indexes.push(index);
  if (focusedId !== null) {
    const focusedAt = indexOfId(items, idOf, focusedId, range.first, range.last);
    if (focusedAt !== -1 && focusedAt < range.first) indexes.unshift(focusedAt);
    else if (focusedAt > range.last) indexes.push(focusedAt);
  }

  const rendered = indexes.map((index) => ({
    item: items[index]!,
    index,
    row: layout ? Math.floor(index / layout.columns) + 1 : 0,
    column: layout ? (index % layout.columns) + 1 : 0,
  }));

  let style: CSSProperties | undefined;
  let endRow: number | null = null;
  if (layout) {
    style = { gridAutoRows: `${layout.itemHeight}px` };
    const rows = rowCount(items.length, layout.columns);
    const lastRendered = rendered.length > 0 ? rendered[rendered.length - 1]!.row : 0;
    if (rows > lastRendered) endRow = rows;
  }

  return { ref, rendered, style, endRow, onScroll: measure, focusIndex };
}
