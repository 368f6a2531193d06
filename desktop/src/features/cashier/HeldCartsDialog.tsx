import { itemCount } from "./cart";
import { formatCents } from "./cents";
import { Dialog } from "../../shared/Dialog";
import type { HeldCart } from "./state";

export interface HeldCartsDialogProps {
  heldCarts: readonly HeldCart[];
  onClose: () => void;
  onResume: (held: HeldCart) => void;
}

export function HeldCartsDialog({ heldCarts, onClose, onResume }: HeldCartsDialogProps) {
  return (
    <Dialog
      name="heldCarts"
      title="الفواتير المعلقة في الانتظار"
      onClose={onClose}
      escapeCloses
      footer={
        <button type="button" className="boot__button pos-btn-cancel" onClick={onClose}>
          إغلاق
        </button>
      }
    >
      {heldCarts.length === 0 ? (
        <p style={{ margin: 0, color: "var(--ql-ink-muted)" }}>لا توجد فواتير معلقة حالياً.</p>
      ) : (
        <div className="pos-held-list">
          {heldCarts.map((held) => (
            <div key={held.id} className="pos-held-list__entry" data-held={held.id}>
              <div>
                <strong>{held.note}</strong>
                <div style={{ fontSize: "0.85rem", color: "var(--ql-ink-muted)" }}>
                  {held.timestamp} • {itemCount(held.cart)} أصناف
                </div>
              </div>
              <span style={{ color: "var(--ql-accent)", fontWeight: 700 }}>{formatCents(held.totalCents)}</span>
              <button type="button" className="boot__button" onClick={() => onResume(held)}>
                استرجاع للسلة
              </button>
            </div>
          ))}
        </div>
      )}
    </Dialog>
  );
}
