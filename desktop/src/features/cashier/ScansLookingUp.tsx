import type { CSSProperties } from "react";
import { WholeCodes } from "../../shared/WholeCodes";
import type { ScanLookingUp } from "./state";

const lineStyle: CSSProperties = {
  color: "var(--ql-ink-muted)",
  fontSize: "0.85rem",
  padding: "0.35rem 1rem",
};

/** The scans still being looked up: the cashier sees that a code is on its way to the cart. */
export function ScansLookingUp({ scans }: { scans: readonly ScanLookingUp[] }) {
  if (scans.length === 0) return null;
  return (
    <div aria-live="polite" data-scans-looking-up={scans.length}>
      {scans.map((scan) => (
        <div key={scan.id} style={lineStyle} data-scan-code={scan.code}>
          <WholeCodes text={`⏳ جارٍ البحث عن الصنف ذي الرمز ${scan.code}…`} />
        </div>
      ))}
    </div>
  );
}
