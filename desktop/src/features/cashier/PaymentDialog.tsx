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
}

export function PaymentDialog({ totalCents, onClose, onChoose, busy = false }: PaymentDialogProps) {
  return (
    <Dialog
      name="payment"
      title="إتمام الدفع - الفاتورة"
      onClose={onClose}
      escapeCloses
      footer={
        <button type="button" className="boot__button pos-btn-cancel" onClick={onClose}>
          إلغاء
        </button>
      }
    >
      <div style={{ textAlign: "center" }}>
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
    </Dialog>
  );
}
