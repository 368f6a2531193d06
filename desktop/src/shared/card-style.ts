import type { CSSProperties } from "react";

/** The bordered surface card of the back-office and settings pages. */
export const cardStyle: CSSProperties = {
  border: "1px solid var(--ql-line)",
  borderRadius: "var(--ql-radius)",
  padding: "1.25rem",
  background: "var(--ql-surface)",
};
