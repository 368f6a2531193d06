// The returns dialog's body: on a till signed in to a store server, the plain word that this
// till records no returns; on the browser fallback platform, the receipt lookup and the
// built-in sample invoice with its refund.
import type { CSSProperties } from "react";
import { onEnterKey } from "../../shared/enter-key";

const fieldStyle: CSSProperties = {
  flex: 1,
  minInlineSize: 0,
  padding: "0.6rem 0.75rem",
  font: "inherit",
  border: "1px solid var(--ql-line)",
  borderRadius: "var(--ql-radius)",
};

const invoiceStyle: CSSProperties = {
  marginBlockStart: "1rem",
  padding: "0.9rem 1rem",
  background: "#00000008",
  border: "1px solid var(--ql-line)",
  borderRadius: "var(--ql-radius)",
};

const noticeStyle: CSSProperties = {
  margin: 0,
  padding: "0.9rem 1rem",
  lineHeight: 1.7,
  background: "#fef3c7",
  color: "#92400e",
  border: "1px solid #f59e0b",
  borderRadius: "var(--ql-radius)",
};

/**
 * A till signed in to a store server sends no return to the server and counts none in the
 * shift: it shows no invoice, opens no drawer and announces no refund.
 */
export function NoReturnsHere() {
  return (
    <p role="note" style={noticeStyle} data-returns="not-recorded">
      هذه المحطة لا تسجّل المرتجعات: لا تُعرض هنا فاتورة، ولا يُفتح الدرج، ولا يُصرف أي مبلغ للعميل. سجِّل المرتجع واسترداد
      المبلغ في نظام المتجر.
    </p>
  );
}

export function ReturnLookup({
  receipt,
  found,
  onReceipt,
  onSearch,
  onRefund,
}: {
  receipt: string;
  found: boolean;
  onReceipt: (text: string) => void;
  onSearch: () => void;
  onRefund: () => void;
}) {
  return (
    <>
      <label style={{ display: "block", marginBlockEnd: "0.4rem", fontWeight: 600 }} htmlFor="return-receipt">
        رقم الفاتورة أو امسح باركود الإيصال
      </label>
      <div style={{ display: "flex", gap: "0.5rem" }}>
        <input
          id="return-receipt"
          type="text"
          style={fieldStyle}
          placeholder="مثال: REC-2026-4201"
          value={receipt}
          onChange={(event) => onReceipt(event.target.value)}
          // A scanned receipt ends in Enter, which looks it up as "بحث" does.
          onKeyDown={onEnterKey(onSearch)}
        />
        <button type="button" className="boot__button" data-action="find-receipt" onClick={onSearch}>
          بحث
        </button>
      </div>
      {found && (
        <div style={invoiceStyle} data-invoice="REC-2026-4201">
          <strong>تفاصيل الفاتورة #REC-2026-4201:</strong>
          <div style={{ fontSize: "0.85rem", color: "var(--ql-ink-muted)", marginBlock: "0.3rem 0.75rem" }}>
            التاريخ: اليوم 11:20 ص • طريقة الدفع: نقدي
          </div>
          <div style={{ display: "flex", alignItems: "center", justifyContent: "space-between", gap: "0.75rem" }}>
            <div>
              <div>قميص أكسفورد كلاسيك أبيض</div>
              <div style={{ fontSize: "0.85rem", color: "var(--ql-ink-muted)" }}>1 × 185.00 ر.س</div>
            </div>
            <button type="button" className="boot__button" data-action="refund" style={{ background: "#b91c1c" }} onClick={onRefund}>
              إرجاع واسترداد (185.00 ر.س)
            </button>
          </div>
        </div>
      )}
    </>
  );
}
