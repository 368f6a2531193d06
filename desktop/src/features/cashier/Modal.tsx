import { useId, type ReactNode } from "react";

export interface ModalProps {
  title: ReactNode;
  onClose: () => void;
  children?: ReactNode;
  footer?: ReactNode;
  /** Marks the dialog for tests and styles: data-dialog. */
  name: string;
}

/** The frame every cashier dialog shares: overlay, card, header with a close button, body, footer. */
export function Modal({ title, onClose, children, footer, name }: ModalProps) {
  const titleId = useId();
  return (
    <div className="modal-overlay">
      <div className="modal-card" role="dialog" aria-modal="true" aria-labelledby={titleId} data-dialog={name}>
        <div className="modal-header">
          <h3 id={titleId} style={{ margin: 0, fontSize: "1.1rem" }}>
            {title}
          </h3>
          <button type="button" className="modal-close" aria-label="إغلاق" onClick={onClose}>
            ✕
          </button>
        </div>
        <div className="modal-body">{children}</div>
        {footer && <div className="modal-footer">{footer}</div>}
      </div>
    </div>
  );
}
