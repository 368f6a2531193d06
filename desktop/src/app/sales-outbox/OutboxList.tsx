// The list of the sales still in the outbox, with a way to send a refused one, or every
// refused one, again. Nothing here deletes a sale.
import { memo, useCallback, useState } from "react";
import { formatSar } from "../../shared/money";
import { useOutboxEntries, type OutboxEntry, type SalesOutbox } from ".";

/** Said of a sale whose store server lists no register for this till. */
export const NO_REGISTER_TEXT = "لا يوجد في سيرفر المتجر صندوق بيع لهذه المحطة؛ يُرسل البيع عند إضافة صندوق";

/** Said of a sale of another store or server address than the signed-in one. */
export function elsewhereText(sale: Pick<OutboxEntry, "storeName" | "server">): string {
  return sale.server ? `يُرسل بعد تسجيل الدخول إلى المتجر ${sale.storeName} على الخادم ${sale.server}` : `يُرسل بعد تسجيل الدخول إلى المتجر ${sale.storeName}`;
}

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

/** Amounts as shown, by their decimal text: hundreds of sales share a few amounts, and each formatting builds the locale's formatters. */
const shownAmounts = new Map<string, string>();

function saleTotal(sale: OutboxEntry): string {
  const amount = sale.body.payments[0]?.amount;
  if (amount === undefined) return "—";
  let shown = shownAmounts.get(amount);
  if (shown === undefined) {
    if (shownAmounts.size >= 1_000) shownAmounts.clear();
    try {
      shown = formatSar(amount);
    } catch {
      // A record this page did not write (an older build's, a damaged one) still lists.
      shown = String(amount);
    }
    shownAmounts.set(amount, shown);
  }
  return shown;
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
    a.persistence === b.persistence &&
    a.elsewhere === b.elsewhere &&
    a.noRegister === b.noRegister &&
    a.storeName === b.storeName &&
    a.server === b.server &&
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
    <li
      className="outbox-list__entry"
      data-outbox-entry={sale.key}
      data-state={sale.status}
      data-on-disk={String(sale.onDisk)}
      data-persistence={sale.persistence}
      data-elsewhere={String(sale.elsewhere)}
      data-no-register={String(sale.noRegister === true)}
    >
      <div className="outbox-list__row">
        <span>{madeAt(sale.createdAt)}</span>
        <strong>{saleTotal(sale)}</strong>
        <span>{saleMethod(sale)}</span>
        <span className={sale.status === "refused" ? "outbox-list__pill outbox-list__pill--refused" : "outbox-list__pill outbox-list__pill--pending"}>
          {sale.status === "refused" ? "مرفوض" : "بانتظار الإرسال"}
        </span>
        {!sale.onDisk && <span className="outbox-list__pill outbox-list__pill--not-on-disk">غير محفوظ على الجهاز</span>}
      </div>
      {sale.elsewhere ? (
        <div className="outbox-list__row outbox-list__muted" data-field="where">
          {elsewhereText(sale)}
        </div>
      ) : (
        sale.noRegister &&
        sale.status === "pending" && (
          <div className="outbox-list__row" data-field="no-register">
            {NO_REGISTER_TEXT}
          </div>
        )
      )}
      <div dir="ltr" className="outbox-list__key" data-field="key">
        {sale.key}
      </div>
      <div className="outbox-list__row outbox-list__row--ends">
        <span className="outbox-list__muted" data-field="error">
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

/**
 * The sales still in the outbox, oldest first. Drawn again only when they change, not each
 * time the frame around it is (the frame follows every change of the counts).
 */
export const OutboxList = memo(function OutboxList({ outbox }: { outbox: SalesOutbox }) {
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
        <div className="outbox-list__actions">
          <button type="button" className="boot__button" data-action="resend-all" disabled={resendingAll} onClick={resendAll}>
            إعادة إرسال الكل
          </button>
        </div>
      )}
      <ul className="outbox-list" data-outbox-list="">
        {entries.map((sale) => (
          <Entry key={sale.key} sale={sale} onResend={resend} />
        ))}
      </ul>
    </>
  );
});
