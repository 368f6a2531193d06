import { useEffect, type CSSProperties } from "react";
import { formatCents } from "./cents";
import { Dialog } from "../../shared/Dialog";
import { PAYMENT_METHODS } from "./payment-methods";

export interface PaymentDialogProps {
  totalCents: bigint;
  onClose: () => void;
  /** Runs the checkout with the chosen method's label. */
  onChoose: (label: string) => void;
  /** A checkout is running: no second payment choice until it ends. */
  busy?: boolean;
  /** Whether there is something to pay: an open shift and a cart with lines. */
  payable?: boolean;
}

const sendingStyle: CSSProperties = {
  marginBlockStart: "0.75rem",
  padding: "0.6rem 0.8rem",
  borderRadius: "var(--ql-radius)",
  background: "#e0f2fe",
  color: "#075985",
  fontWeight: 600,
  textAlign: "center",
};

/**
 * The payment choice. It opens with the focus on the amount due, where Enter (a scanner's
 * too) neither pays nor cancels, and closes by itself once there is nothing left to pay. While the chosen
 * payment's sale is being sent it says so and stays: neither Escape, "✕" nor "إلغاء" closes it.
 */
export function PaymentDialog({ totalCents, onClose, onChoose, busy = false, payable = true }: PaymentDialogProps) {
  const nothingToPay = !payable && !busy;
  const close = () => {
    if (!busy) onClose();
  };
  useEffect(() => {
    if (nothingToPay) onClose();
  }, [nothingToPay, onClose]);
  return (
    <Dialog
      name="payment"
      title="إتمام الدفع - الفاتورة"
      onClose={close}
      escapeCloses={!busy}
      closable={!busy}
      footer={
        <button type="button" className="boot__button pos-btn-cancel" disabled={busy} onClick={close}>
          إلغاء
        </button>
      }
    >
      <div className="pos-amount-block" tabIndex={-1} data-initial-focus>
        <div style={{ color: "var(--ql-ink-muted)" }}>المبلغ المستحق</div>
        <div className="pos-amount-due" data-amount="due">
          {formatCents(totalCents)}
        </div>
      </div>
      <div className="pos-pay-methods" aria-busy={busy}>
        {PAYMENT_METHODS.map((method) => (
          <button
            key={method.key}
            type="button"
            className="boot__button"
            data-method={method.key}
            disabled={busy}
            style={{ ...(method.ground ? { background: method.ground } : {}), ...(busy ? { opacity: 0.5, cursor: "wait" } : {}) }}
            onClick={() => onChoose(method.label)}
          >
            {method.buttonText}
          </button>
        ))}
      </div>
      {busy && (
        <div aria-live="polite" style={sendingStyle} data-payment="sending">
          ⏳ جارٍ إرسال البيع إلى السيرفر… لا تُغلق هذه النافذة
        </div>
      )}
    </Dialog>
  );
}
