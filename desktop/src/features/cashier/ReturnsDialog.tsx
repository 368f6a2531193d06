import type { ReactNode } from "react";
import { Modal } from "./Modal";

export interface ReturnsDialogProps {
  onClose: () => void;
  /** The receipt search and the found invoice. */
  children?: ReactNode;
}

export function ReturnsDialog({ onClose, children }: ReturnsDialogProps) {
  return (
    <Modal
      name="returns"
      title="استرجاع واستبدال فاتورة (Refund)"
      onClose={onClose}
      footer={
        <button type="button" className="boot__button pos-btn-cancel" onClick={onClose}>
          إلغاء
        </button>
      }
    >
      {children}
    </Modal>
  );
}
