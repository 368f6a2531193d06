// Which items of a long list are rendered: the rows in view plus a small margin. The rows
// all have the same height, so a row's place follows from its number.

export interface GridGeometry {
  /** Items in the list. */
  readonly count: number;
  /** Items per row (a grid's columns at its current width); at least 1. */
  readonly columns: number;
  /** An item's height plus the gap between rows, in pixels. */
  readonly rowPitch: number;
  /** The grid's scroll offset and visible height, in pixels. */
  readonly scrollTop: number;
  readonly viewportHeight: number;
  /** Rows rendered beyond the visible ones, above and below. */
  readonly overscanRows: number;
}

/** Indexes of the first and last rendered item; `last` is -1 for an empty list. */
export interface GridWindow {
  readonly first: number;
  readonly last: number;
}

export function rowCount(count: number, columns: number): number {
  return columns > 0 ? Math.ceil(count / columns) : 0;
}

/**
 * The rendered range for a scroll position, measured from the top of the first row. An
 * offset past the end (left over from a longer list, before the engine has clamped it)
 * counts as the end of the list, so a shrunken list still shows its last rows.
 */
export function gridWindow({ count, columns, rowPitch, scrollTop, viewportHeight, overscanRows }: GridGeometry): GridWindow {
  const rows = rowCount(count, columns);
  if (rows === 0 || !(rowPitch > 0)) return { first: 0, last: Math.min(count, Math.max(columns, 1)) - 1 };
  const height = Math.max(viewportHeight, 0);
  const maxScroll = Math.max(rows * rowPitch - height, 0);
  const top = Math.min(Math.max(scrollTop, 0), maxScroll);
  const firstRow = Math.max(Math.floor(top / rowPitch) - overscanRows, 0);
  // A row counts as shown when any part of it is inside the view.
  const lastVisible = Math.max(Math.ceil((top + height) / rowPitch) - 1, 0);
  const lastRow = Math.min(lastVisible + overscanRows, rows - 1);
  return { first: firstRow * columns, last: Math.min((lastRow + 1) * columns, count) - 1 };
}

/**
 * Columns of a grid laid out as `repeat(auto-fill, minmax(MIN, 1fr))`: as many columns of at
 * least `minWidth` as fit in `width` with `gap` between them, and at least one. Read from the
 * grid's own widths, not from its resolved tracks: cards placed in a column that no longer
 * fits would make the engine add that column and report it.
 */
export function columnCount(width: number, minWidth: number, gap: number): number {
  if (!(width > 0) || !(minWidth > 0)) return 1;
  // A hair of tolerance: fractional widths must not lose a column that fits exactly.
  return Math.max(Math.floor((width + gap) / (minWidth + gap) + 1e-6), 1);
}
