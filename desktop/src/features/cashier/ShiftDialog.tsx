import type { ReactNode } from "react";
import { Dialog } from "../../shared/Dialog";
import type { ShiftState } from "./shift";

export interface ShiftDialogProps {
  shift: ShiftState;
  onClose: () => void;
  /** The dialog's content for the shift's state: its summary or the opening form. */
  children?: ReactNode;
  /** The footer's action beside "إلغاء": closing or opening the shift. */
  action?: ReactNode;
}

export function ShiftDialog({ shift, onClose, children, action }: ShiftDialogProps) {
  const title = shift.isOpen ? `إقفال الوردية #${shift.number} ومطابقة النقدية` : "فتح وردية جديدة";
  return (
    <Dialog
      name="shift"
      title={title}
      onClose={onClose}
      escapeCloses
      footer={
        <>
          <button type="button" className="boot__button pos-btn-cancel" onClick={onClose}>
            إلغاء
          </button>
          {action}
        </>
      }
    >
      {children}
    </Dialog>
  );
}
