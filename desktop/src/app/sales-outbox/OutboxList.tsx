// The list of the sales still in the outbox, with a way to send a refused one, or every
// refused one, again. Nothing here deletes a sale.
import { memo, useCallback, useState, type CSSProperties } from "react";
import { formatSar } from "../../shared/money";
import { useOutboxEntries, type OutboxEntry, type SalesOutbox } from ".";

const listStyle: CSSProperties = { listStyle: "none", margin: 0, padding: 0, display: "flex", flexDirection: "column", gap: "0.6rem" };

const entryStyle: CSSProperties = {
  border: "1px solid var(--ql-line)",
  borderRadius: "var(--ql-radius)",
  padding: "0.6rem 0.75rem",
  display: "flex",
  flexDirection: "column",
  gap: "0.3rem",
  fontSize: "0.85rem",
};

const rowStyle: CSSProperties = { display: "flex", flexWrap: "wrap", alignItems: "center", gap: "0.35rem 0.75rem" };

const mutedStyle: CSSProperties = { color: "var(--ql-ink-muted)", fontSize: "0.8rem" };

const keyStyle: CSSProperties = { fontFamily: "monospace", fontSize: "0.75rem", overflowWrap: "anywhere", unicodeBidi: "isolate" };

const stateStyle: Record<string, CSSProperties> = {
  pending: { background: "#fef3c7", color: "#92400e" },
  refused: { background: "#fee2e2", color: "#991b1b" },
  notOnDisk: { background: "#991b1b", color: "#ffffff" },
};

const pillStyle: CSSProperties = { borderRadius: "999px", padding: "0.1rem 0.5rem", fontSize: "0.75rem", fontWeight: 600, whiteSpace: "nowrap" };

// The workstation writes its dates in the Gregorian calendar, whatever the engine's default
// for ar-SA (WebKit's is the Hijri one); with the year, since a sale may wait across one.
const MADE_AT = new Intl.DateTimeFormat("ar-SA", {
  calendar: "gregory",
  year: "numeric",
  month: "2-digit",
  day: "2-digit",
  hour: "2-digit",
  minute: "2-digit",
});

export function madeAt(ms: number): string {
  return MADE_AT.format(ms);
}

function saleTotal(sale: OutboxEntry): string {
  const amount = sale.body.payments[0]?.amount;
  return amount === undefined ? "—" : formatSar(amount);
}

function saleMethod(sale: OutboxEntry): string {
  return sale.body.payments[0]?.method === "cash" ? "نقدي" : "بطاقة";
}

function lastErrorText(sale: OutboxEntry): string {
  if (sale.lastError === null && sale.lastStatus == null) return "آخر خطأ: —";
  const code = sale.lastErrorCode ?? "—";
  const status = sale.lastStatus == null ? "بلا رد" : `HTTP ${sale.lastStatus}`;
  return `آخر خطأ: ${code} • ${status}`;
}

interface EntryProps {
  sale: OutboxEntry;
  onResend: (key: string) => Promise<void>;
}

/** Whether an entry shows the same as before: with hundreds of sales, only the changed ones are drawn again. */
function sameEntry(before: EntryProps, after: EntryProps): boolean {
  const [a, b] = [before.sale, after.sale];
  return (
    before.onResend === after.onResend &&
    a.key === b.key &&
    a.createdAt === b.createdAt &&
    a.status === b.status &&
    a.onDisk === b.onDisk &&
    a.lastError === b.lastError &&
    a.lastErrorCode === b.lastErrorCode &&
    a.lastStatus === b.lastStatus &&
    a.body.payments[0]?.amount === b.body.payments[0]?.amount &&
    a.body.payments[0]?.method === b.body.payments[0]?.method
  );
}

const Entry = memo(function Entry({ sale, onResend }: EntryProps) {
  const [busy, setBusy] = useState(false);
  const resend = () => {
    setBusy(true);
    void onResend(sale.key).finally(() => setBusy(false));
  };
  return (
    <li style={entryStyle} data-outbox-entry={sale.key} data-state={sale.status} data-on-disk={String(sale.onDisk)}>
      <div style={rowStyle}>
        <span>{madeAt(sale.createdAt)}</span>
        <strong>{saleTotal(sale)}</strong>
        <span>{saleMethod(sale)}</span>
        <span style={{ ...pillStyle, ...stateStyle[sale.status] }}>{sale.status === "refused" ? "مرفوض" : "بانتظار الإرسال"}</span>
        {!sale.onDisk && <span style={{ ...pillStyle, ...stateStyle.notOnDisk }}>غير محفوظ على الجهاز</span>}
      </div>
      <div dir="ltr" style={keyStyle} data-field="key">
        {sale.key}
      </div>
      <div style={{ ...rowStyle, justifyContent: "space-between" }}>
        <span style={mutedStyle} data-field="error">
          {lastErrorText(sale)}
        </span>
        {sale.status === "refused" && (
          <button type="button" className="boot__button" data-action="resend" disabled={busy} onClick={resend}>
            إعادة الإرسال
          </button>
        )}
      </div>
    </li>
  );
}, sameEntry);

/** The sales still in the outbox, oldest first. */
export function OutboxList({ outbox }: { outbox: SalesOutbox }) {
  const entries = useOutboxEntries(outbox);
  const [resendingAll, setResendingAll] = useState(false);
  const resend = useCallback(
    async (key: string) => {
      await outbox.resend(key);
    },
    [outbox],
  );
  const resendAll = () => {
    setResendingAll(true);
    void outbox.resendAllRefused().finally(() => setResendingAll(false));
  };
  if (entries === null) return null;
  if (entries.length === 0) return <p style={{ margin: 0 }}>لا توجد مبيعات في الانتظار.</p>;
  const anyRefused = entries.some((sale) => sale.status === "refused");
  return (
    <>
      {anyRefused && (
        <div style={{ ...rowStyle, justifyContent: "flex-end", marginBottom: "0.6rem" }}>
          <button type="button" className="boot__button" data-action="resend-all" disabled={resendingAll} onClick={resendAll}>
            إعادة إرسال الكل
          </button>
        </div>
      )}
      <ul style={listStyle} data-outbox-list="">
        {entries.map((sale) => (
          <Entry key={sale.key} sale={sale} onResend={resend} />
        ))}
      </ul>
    </>
  );
}
