// The one dialog of the workstation, on the engine's modal `dialog` element: while it is open
// the page behind is inert and Tab stays inside; it takes the focus when it opens and gives it
// back when it closes; Escape closes it only where the caller says so.
import { useEffect, useId, useLayoutEffect, useRef, type CSSProperties, type ReactNode } from "react";
import { isTabKey } from "./keys";

/** What the focus goes to when a dialog opens: an element the dialog marks for it, else its
 * first field, else its first button. */
const INITIAL_FOCUS = "[data-initial-focus]";
const FIELDS = "input:not([type=hidden]):not([disabled]), select:not([disabled]), textarea:not([disabled])";
const BUTTONS = "button:not([disabled])";
const TABBABLE =
  "button:not([disabled]), input:not([type=hidden]):not([disabled]), select:not([disabled]), textarea:not([disabled]), a[href], [tabindex]:not([tabindex='-1'])";

interface OpenDialog {
  readonly element: HTMLDialogElement;
  /** Where the focus goes back to when this dialog closes. */
  returnTo: HTMLElement | null;
}

/** The open dialogs of the page, the top one last. */
const openDialogs: OpenDialog[] = [];

function firstFocusTarget(dialog: HTMLDialogElement): HTMLElement | null {
  return (
    dialog.querySelector<HTMLElement>(INITIAL_FOCUS) ?? dialog.querySelector<HTMLElement>(FIELDS) ?? dialog.querySelector<HTMLElement>(BUTTONS)
  );
}

/** Tab past the last control comes round to the first, and Shift+Tab the other way: the
 * engine would otherwise step out of the page between them. */
function wrapTab(dialog: HTMLDialogElement, event: KeyboardEvent): void {
  const stops = [...dialog.querySelectorAll<HTMLElement>(TABBABLE)].filter((element) => element.getClientRects().length > 0);
  const first = stops[0];
  const last = stops.at(-1);
  if (!first || !last) return;
  const active = document.activeElement;
  const inside = active instanceof HTMLElement && stops.includes(active);
  if (event.shiftKey ? active === first || !inside : active === last || !inside) {
    event.preventDefault();
    (event.shiftKey ? last : first).focus();
  }
}

function opened(element: HTMLDialogElement): void {
  const active = document.activeElement;
  const returnTo = active instanceof HTMLElement && active !== document.body ? active : null;
  openDialogs.push({ element, returnTo });
}

function closed(element: HTMLDialogElement): void {
  const index = openDialogs.findIndex((entry) => entry.element === element);
  if (index < 0) return;
  const [entry] = openDialogs.splice(index, 1);
  if (!entry) return;
  const above = openDialogs[index];
  if (above) {
    // A dialog under the top one closed: the one above it, which was opened from inside it,
    // hands the focus back to where this one came from.
    if (above.returnTo && element.contains(above.returnTo)) above.returnTo = entry.returnTo;
    return;
  }
  if (entry.returnTo?.isConnected) entry.returnTo.focus({ preventScroll: true });
}

/**
 * For a dialog opened over a view that listens for its shortcuts on the window (the cashier's
 * F1 and digits): while it is mounted, no key goes past the document to the window. The dialog
 * has had its keys by then.
 */
export function useViewKeysHeldBack(): void {
  useEffect(() => {
    const stop = (event: KeyboardEvent) => event.stopPropagation();
    document.addEventListener("keydown", stop);
    return () => document.removeEventListener("keydown", stop);
  }, []);
}

export interface ModalDialogProps {
  onClose: () => void;
  /** Whether Escape closes this dialog; when false, Escape leaves it open. */
  escapeCloses: boolean;
  /** Marks the dialog for tests and styles: data-dialog. */
  name?: string;
  /** The id of the element that names the dialog. */
  labelledBy?: string;
  /** The card inside the overlay; the frame's card unless the caller brings its own look. */
  cardClassName?: string;
  cardStyle?: CSSProperties;
  children?: ReactNode;
}

/** The modal behaviour alone: an overlay over the whole window holding one card. */
export function ModalDialog({ onClose, escapeCloses, name, labelledBy, cardClassName, cardStyle, children }: ModalDialogProps) {
  const ref = useRef<HTMLDialogElement>(null);
  // The listeners read the callers' latest wishes without reopening the dialog.
  const wishes = useRef({ onClose, escapeCloses });
  wishes.current = { onClose, escapeCloses };

  useLayoutEffect(() => {
    const dialog = ref.current;
    if (!dialog) return undefined;
    opened(dialog);
    dialog.showModal();
    firstFocusTarget(dialog)?.focus();

    const onKeyDown = (event: KeyboardEvent) => {
      if (event.defaultPrevented) return;
      if (isTabKey(event)) {
        wrapTab(dialog, event);
        return;
      }
      if (event.key !== "Escape") return;
      // The engine would close the dialog by itself; whether it closes is the caller's word.
      event.preventDefault();
      if (wishes.current.escapeCloses) wishes.current.onClose();
    };
    // A close request that reached the dialog some other way (Escape while nothing in it
    // had the focus).
    const onCancel = (event: Event) => {
      event.preventDefault();
      if (wishes.current.escapeCloses) wishes.current.onClose();
    };
    // The engine may close a dialog despite a refused cancel: it stays open unless the caller
    // lets Escape close it.
    const onNativeClose = () => {
      if (wishes.current.escapeCloses) wishes.current.onClose();
      else if (dialog.isConnected && !dialog.open) dialog.showModal();
    };
    dialog.addEventListener("keydown", onKeyDown);
    dialog.addEventListener("cancel", onCancel);
    dialog.addEventListener("close", onNativeClose);
    return () => {
      dialog.removeEventListener("keydown", onKeyDown);
      dialog.removeEventListener("cancel", onCancel);
      dialog.removeEventListener("close", onNativeClose);
      if (dialog.open) dialog.close();
      closed(dialog);
    };
  }, []);

  return (
    <dialog ref={ref} className="modal-overlay" aria-labelledby={labelledBy} data-dialog={name}>
      <div className={cardClassName} style={cardStyle}>
        {children}
      </div>
    </dialog>
  );
}

export interface DialogProps {
  title: ReactNode;
  onClose: () => void;
  /** Whether Escape closes this dialog; when false, only its buttons do. */
  escapeCloses: boolean;
  name?: string;
  footer?: ReactNode;
  /** False while the dialog must stay: its "✕" is disabled (true when absent). */
  closable?: boolean;
  /** Styles of the title and of the body, where a view sets them. */
  titleStyle?: CSSProperties;
  bodyStyle?: CSSProperties;
  children?: ReactNode;
}

const defaultTitleStyle: CSSProperties = { margin: 0, fontSize: "1.1rem" };

/** The frame of the workstation's dialogs: header with a title and "✕", body, footer. */
export function Dialog({ title, onClose, escapeCloses, name, footer, closable = true, titleStyle, bodyStyle, children }: DialogProps) {
  const titleId = useId();
  return (
    <ModalDialog onClose={onClose} escapeCloses={escapeCloses} name={name} labelledBy={titleId} cardClassName="modal-card">
      <div className="modal-header">
        <h3 id={titleId} style={titleStyle ?? defaultTitleStyle}>
          {title}
        </h3>
        <button type="button" className="modal-close" aria-label="إغلاق" disabled={!closable} onClick={onClose}>
          ✕
        </button>
      </div>
      <div className="modal-body" style={bodyStyle}>
        {children}
      </div>
      {footer && <div className="modal-footer">{footer}</div>}
    </ModalDialog>
  );
}
