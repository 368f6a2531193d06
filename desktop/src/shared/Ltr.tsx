import type { ReactNode } from "react";

/**
 * A Latin text (a user name, a time, an amount) read left to right inside a right-to-left
 * line, set apart from its neighbours and kept on one line.
 */
export function Ltr({ children }: { children: ReactNode }) {
  return (
    <span dir="ltr" style={{ whiteSpace: "nowrap" }}>
      {children}
    </span>
  );
}
