// The sign-in asked for when the store server ended the session: the sign-in form over the
// workstation, which stays as it is underneath (cart, held carts, shift, waiting sales), kept
// to the store of the session that ended.
import { useEffect, useRef, type KeyboardEvent } from "react";
import type { AuthSession, AuthTenant, Platform } from "../../platform";
import { ModalDialog } from "../../shared/Dialog";
import { LoginView } from "./LoginView";

export interface SignInAgainDialogProps {
  platform: Platform;
  /** The store of the session that ended. */
  store: AuthTenant;
  onAuthenticated: (session: AuthSession) => void;
}

const stayOpen = () => undefined;

/**
 * Keys typed into the form are the form's: the cashier's shortcuts listen on the window
 * and would open dialogs or pay behind it. Tab and Escape go on to the dialog, which keeps
 * the focus inside and does not close.
 */
function keepKeysInside(event: KeyboardEvent) {
  if (event.key !== "Tab" && event.key !== "Escape") event.stopPropagation();
}

export function SignInAgainDialog({ platform, store, onAuthenticated }: SignInAgainDialogProps) {
  const box = useRef<HTMLDivElement>(null);
  // A field disabled while the sign-in runs loses the focus to the page, whose keys then
  // reach the window directly: they are not the cashier's either.
  useEffect(() => {
    const guard = (event: globalThis.KeyboardEvent) => {
      const inside = event.target instanceof Node && box.current?.contains(event.target);
      if (!inside && event.key !== "Tab") event.stopPropagation();
    };
    window.addEventListener("keydown", guard, true);
    return () => window.removeEventListener("keydown", guard, true);
  }, []);

  return (
    <ModalDialog onClose={stayOpen} escapeCloses={false} name="sign-in-again" cardClassName="modal-card sign-in-again">
      <div ref={box} onKeyDown={keepKeysInside}>
        <LoginView platform={platform} store={store} onAuthenticated={onAuthenticated} />
      </div>
    </ModalDialog>
  );
}
