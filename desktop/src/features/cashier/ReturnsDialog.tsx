import type { ReactNode } from "react";
import { Dialog } from "../../shared/Dialog";

export interface ReturnsDialogProps {
  onClose: () => void;
  /** The receipt search and the found invoice. */
  children?: ReactNode;
}

export function ReturnsDialog({ onClose, children }: ReturnsDialogProps) {
  return (
    <Dialog
      name="returns"
      title="استرجاع واستبدال فاتورة (Refund)"
      onClose={onClose}
      escapeCloses
      footer={
        <button type="button" className="boot__button pos-btn-cancel" onClick={onClose}>
          إلغاء
        </button>
      }
    >
      {children}
    </Dialog>
  );
}
