// The sign-in asked for when the store server ended the session: the sign-in form over the
// workstation, which stays as it is underneath (cart, held carts, shift, waiting sales), kept
// to the store of the session that ended.
import { useEffect, useRef, type CSSProperties, type KeyboardEvent, type RefObject } from "react";
import type { AuthSession, AuthTenant, Platform } from "../../platform";
import { ModalDialog } from "../../shared/Dialog";
import { isTabKey } from "../../shared/keys";
import { SCAN_EVENT } from "../cashier/CashierView";
import { FieldBurstGuard } from "./field-burst";
import { LoginView } from "./LoginView";

export interface SignInAgainDialogProps {
  platform: Platform;
  /** The store of the session that ended. */
  store: AuthTenant;
  onAuthenticated: (session: AuthSession) => void;
  /** Asks to sign out (the workstation's sign-out question); no sign-out button without it. */
  onSignOut?: () => void;
}

const stayOpen = () => undefined;

const signOutRowStyle: CSSProperties = { display: "flex", justifyContent: "center", marginBlockStart: "0.75rem" };
const signOutStyle: CSSProperties = {
  background: "#dc2626",
  fontSize: "0.8rem",
  padding: "0.4rem 0.8rem",
  borderRadius: "4px",
  border: "none",
};

/**
 * Keys typed into the form are the form's: the cashier's shortcuts listen on the window
 * and would open dialogs or pay behind it. Tab (also a real Shift+Tab, whose key value is
 * "Unidentified") and Escape go on to the dialog, which keeps the focus inside and does not close.
 */
function keepKeysInside(event: KeyboardEvent) {
  if (!isTabKey(event) && event.key !== "Escape") event.stopPropagation();
}

/** Sets a field's text as typing would, so that the form's own state follows. */
function putBack(field: HTMLInputElement, text: string): void {
  const setter = Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, "value")?.set;
  setter?.call(field, text);
  field.dispatchEvent(new Event("input", { bubbles: true }));
}

/**
 * A scanner's burst typed into one of the form's fields is taken back out: the field gets the
 * text it had before the burst, and the burst's closing Enter does not submit.
 */
function useBurstsKeptOutOfFields(box: RefObject<HTMLDivElement | null>): void {
  useEffect(() => {
    const element = box.current;
    if (!element) return undefined;
    const guard = new FieldBurstGuard();
    let before: { field: HTMLInputElement; text: string } | null = null;
    const onKeyDown = (event: globalThis.KeyboardEvent) => {
      const { effect, startsRun } = guard.observe(event);
      const field = event.target instanceof HTMLInputElement ? event.target : null;
      if (startsRun) before = field ? { field, text: field.value } : null;
      if (effect === "type") return;
      event.preventDefault();
      if (effect === "undo" && before && before.field === field) putBack(before.field, before.text);
    };
    element.addEventListener("keydown", onKeyDown, true);
    return () => element.removeEventListener("keydown", onKeyDown, true);
  }, [box]);
}

export function SignInAgainDialog({ platform, store, onAuthenticated, onSignOut }: SignInAgainDialogProps) {
  const box = useRef<HTMLDivElement>(null);
  // A field disabled while the sign-in runs loses the focus to the page, whose keys then
  // reach the window directly: they are not the cashier's either. Keys of a dialog opened over
  // the form (the sign-out question) are that dialog's.
  useEffect(() => {
    const guard = (event: globalThis.KeyboardEvent) => {
      const target = event.target instanceof Element ? event.target : null;
      const inside = target !== null && box.current?.contains(target);
      const inDialogAbove = target?.closest("dialog") != null && !inside && !target?.closest('[data-dialog="sign-in-again"]');
      if (!inside && !inDialogAbove && !isTabKey(event)) event.stopPropagation();
    };
    // A scanner's code read while the form is up (the focus on one of its buttons) adds
    // nothing behind it.
    const dropScan = (event: Event) => event.stopImmediatePropagation();
    window.addEventListener("keydown", guard, true);
    window.addEventListener(SCAN_EVENT, dropScan, true);
    return () => {
      window.removeEventListener("keydown", guard, true);
      window.removeEventListener(SCAN_EVENT, dropScan, true);
    };
  }, []);
  useBurstsKeptOutOfFields(box);

  return (
    <ModalDialog onClose={stayOpen} escapeCloses={false} name="sign-in-again" cardClassName="modal-card sign-in-again">
      <div ref={box} onKeyDown={keepKeysInside}>
        <LoginView platform={platform} store={store} onAuthenticated={onAuthenticated} />
        {onSignOut && (
          <div style={signOutRowStyle}>
            <button type="button" className="boot__button" style={signOutStyle} title="تسجيل الخروج من المحطة" data-action="sign-out" onClick={onSignOut}>
              تسجيل الخروج
            </button>
          </div>
        )}
      </div>
    </ModalDialog>
  );
}
