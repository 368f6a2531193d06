import type { CSSProperties } from "react";

const noticeStyle: CSSProperties = {
  display: "flex",
  flexDirection: "column",
  alignItems: "center",
  justifyContent: "center",
  gap: "0.75rem",
  padding: "2rem 1rem",
  textAlign: "center",
  color: "var(--ql-ink-muted)",
};

const problemStyle: CSSProperties = { color: "var(--ql-danger)", fontWeight: 600, margin: 0 };

export interface CatalogueNoticeProps {
  /** True once a query failed; false while the first one is on its way. */
  unavailable: boolean;
  onRetry: () => void;
}

/**
 * What the grid shows while the store's server has sent no catalogue yet: it is on its
 * way, or it could not be loaded and is asked for again. Scans still reach the server.
 */
export function CatalogueNotice({ unavailable, onRetry }: CatalogueNoticeProps) {
  if (!unavailable) {
    return (
      <div role="status" data-catalogue="loading" style={noticeStyle}>
        جارٍ تحميل كتالوج المتجر...
      </div>
    );
  }
  return (
    <div role="alert" data-catalogue="unavailable" style={noticeStyle}>
      <p style={problemStyle}>تعذّر تحميل كتالوج المتجر من الخادم.</p>
      <p style={{ margin: 0 }}>تُعاد المحاولة تلقائياً.</p>
      <button type="button" className="boot__button" data-action="retry-catalogue" onClick={onRetry}>
        إعادة المحاولة الآن
      </button>
    </div>
  );
}
