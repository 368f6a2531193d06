import type { CSSProperties } from "react";

const ACTIVE_TAB_COLOUR = "#0284c7";

export interface SubTabBarProps<T extends string> {
  tabs: readonly { tab: T; label: string }[];
  active: T;
  onSelect: (tab: T) => void;
  /** Each tab carries its key as `data-<dataName>`, which tests and styles select it by. */
  dataName: string;
  /** The bar's element: a page whose tabs are its main navigation uses `nav`. */
  as?: "nav" | "div";
  style: CSSProperties;
  /** What a page's tabs add to the common look (spacing, wrapping). */
  tabStyle?: CSSProperties;
}

/** A row of sub-tabs under a page header, the chosen one underlined in the accent blue. */
export function SubTabBar<T extends string>({ tabs, active, onSelect, dataName, as: Bar = "div", style, tabStyle }: SubTabBarProps<T>) {
  return (
    <Bar role="tablist" style={style}>
      {tabs.map(({ tab, label }) => {
        const selected = tab === active;
        return (
          <button
            key={tab}
            type="button"
            role="tab"
            aria-selected={selected}
            {...{ [`data-${dataName}`]: tab }}
            onClick={() => onSelect(tab)}
            style={{
              background: "transparent",
              border: "none",
              borderBlockEnd: `3px solid ${selected ? ACTIVE_TAB_COLOUR : "transparent"}`,
              font: "inherit",
              fontSize: "0.95rem",
              fontWeight: selected ? 700 : 500,
              color: selected ? ACTIVE_TAB_COLOUR : "var(--ql-ink-muted)",
              cursor: "pointer",
              ...tabStyle,
            }}
          >
            {label}
          </button>
        );
      })}
    </Bar>
  );
}
