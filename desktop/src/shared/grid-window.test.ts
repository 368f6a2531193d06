import { describe, expect, it } from "vitest";
import { columnCount, gridWindow, rowCount, type GridGeometry } from "./grid-window";

// Cards 100 px high with a 10 px gap: a row every 110 px; a view of 330 px shows three rows.
const base: GridGeometry = { count: 10000, columns: 4, rowPitch: 110, scrollTop: 0, viewportHeight: 330, overscanRows: 2 };

describe("the rendered range of the product grid", () => {
  it.each<[string, Partial<GridGeometry>, [number, number]]>([
    ["at the top: three rows in view and two below", {}, [0, 5 * 4 - 1]],
    ["a row that shows by one pixel counts", { viewportHeight: 331 }, [0, 6 * 4 - 1]],
    ["scrolled by half a row", { scrollTop: 55 }, [0, 6 * 4 - 1]],
    ["scrolled to the first row's last pixel: rows 0 to 3 in view", { scrollTop: 109 }, [0, 6 * 4 - 1]],
    ["scrolled by exactly one row: rows 1 to 3 in view", { scrollTop: 110 }, [0, 6 * 4 - 1]],
    ["scrolled by three rows: rows 3 to 5 in view, 1 to 7 rendered", { scrollTop: 330 }, [1 * 4, 8 * 4 - 1]],
    ["row 100 at the top: rows 98 to 104", { scrollTop: 11000 }, [98 * 4, 105 * 4 - 1]],
    ["at the very end: the last rows and two above", { scrollTop: 2500 * 110 - 330 }, [2495 * 4, 9999]],
    ["an offset past the end counts as the end", { scrollTop: 10_000_000 }, [2495 * 4, 9999]],
    ["a negative offset (elastic scrolling) counts as the top", { scrollTop: -40 }, [0, 19]],
    ["a wider grid: the same offset, six columns", { columns: 6, scrollTop: 11000 }, [98 * 6, 105 * 6 - 1]],
    ["a narrower grid: one column", { columns: 1, scrollTop: 11000 }, [98, 104]],
    ["a taller view after a resize", { scrollTop: 11000, viewportHeight: 660 }, [98 * 4, 108 * 4 - 1]],
    ["a last row not full", { count: 10, scrollTop: 0 }, [0, 9]],
    ["a list that shrank below the old offset: its last rows, as the engine clamps the offset", { count: 30, scrollTop: 11000 }, [3 * 4, 29]],
    ["a list that shrank to ten rows", { count: 40, scrollTop: 11000 }, [5 * 4, 39]],
    ["a list that shrank to fit the view", { count: 12, scrollTop: 11000 }, [0, 11]],
    ["a list that shrank to twenty rows", { count: 80, scrollTop: 11000 }, [(20 - 3 - 2) * 4, 79]],
    ["one product", { count: 1, scrollTop: 11000 }, [0, 0]],
    ["no product", { count: 0 }, [0, -1]],
    ["no margin", { overscanRows: 0, scrollTop: 11000 }, [100 * 4, 103 * 4 - 1]],
  ])("%s", (_name, change, [first, last]) => {
    expect(gridWindow({ ...base, ...change })).toStrictEqual({ first, last });
  });

  it("renders whole rows: those in view at every offset, and two more on each side where there are", () => {
    // 997 products in 1, 3 and 5 columns: 997, 333 and 200 rows, the last one short but for one column.
    for (const [columns, rows] of [
      [1, 997],
      [3, 333],
      [5, 200],
    ] as const) {
      for (let scrollTop = 0; scrollTop <= rows * 110 - 330; scrollTop += 37) {
        // The rows in view, found one by one: a row is in view when any pixel of it is.
        const inView: number[] = [];
        for (let row = 0; row < rows; row += 1) if (row * 110 < scrollTop + 330 && (row + 1) * 110 > scrollTop) inView.push(row);
        const { first, last } = gridWindow({ ...base, count: 997, columns, scrollTop });
        const what = `${columns} columns, scrolled by ${scrollTop} px`;
        expect(first % columns, what).toBe(0);
        expect(last === 996 || (last + 1) % columns === 0, what).toBe(true);
        expect([first / columns, Math.floor(last / columns)], what).toStrictEqual([Math.max(inView[0]! - 2, 0), Math.min(inView.at(-1)! + 2, rows - 1)]);
      }
    }
  });
});

describe("rows and columns", () => {
  it.each([
    [0, 4, 0],
    [1, 4, 1],
    [4, 4, 1],
    [5, 4, 2],
    [10000, 3, 3334],
  ])("%i products in %i columns make %i rows", (count, columns, rows) => {
    expect(rowCount(count, columns)).toBe(rows);
  });

  it.each([
    ["a 1280 px window's grid", 835, 180, 13.6, 4],
    ["exactly four columns and three gaps", 4 * 180 + 3 * 13.6, 180, 13.6, 4],
    ["a pixel short of four", 4 * 180 + 3 * 13.6 - 1, 180, 13.6, 3],
    ["a 940 px window's grid", 502, 180, 13.6, 2],
    ["narrower than one column still holds one", 120, 180, 13.6, 1],
    ["no width yet", 0, 180, 13.6, 1],
  ])("%s: %d px wide, columns of %d px and gaps of %d px make %i columns", (_name, width, minWidth, gap, columns) => {
    expect(columnCount(width, minWidth, gap)).toBe(columns);
  });
});
