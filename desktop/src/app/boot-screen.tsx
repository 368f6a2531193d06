import { useState, type FormEvent } from "react";
import { message, type MessageKey } from "../shared/i18n";
import type { BootState } from "./boot-state";

export interface BootScreenProps {
  state: BootState;
  /** Stores a new address; without it the screen offers no form. */
  onSave?: (url: string) => void;
}

const STATE_TEXT: Record<Exclude<BootState["status"], "checking">, MessageKey> = {
  missing: "boot.unconfigured",
  invalid: "boot.invalid",
  insecure: "boot.insecure",
  ok: "boot.ready",
};

/**
 * The screen before sign-in: the address check's progress and outcome, and the form
 * that stores a new address. It has no direction of its own and follows the document.
 */
export function BootScreen({ state, onSave }: BootScreenProps) {
  const [urlInput, setUrlInput] = useState("");

  if (state.status === "checking") {
    return (
      <main className="boot">
        <p className="boot__brand">{message("app.name")}</p>
        <p className="boot__checking" role="status">
          {message("boot.checking")}
        </p>
      </main>
    );
  }

  const submit = (event: FormEvent<HTMLFormElement>) => {
    event.preventDefault();
    const url = urlInput.trim();
    if (url !== "" && onSave) onSave(url);
  };

  // With an "ok" state the screen is only shown when the user asked to change the
  // address from the sign-in view, so the form follows the current address there too.
  return (
    <main className={state.status === "ok" ? "boot" : "boot boot--blocked"}>
      <p className="boot__brand">{message("app.name")}</p>
      <h1 className="boot__state">{message(STATE_TEXT[state.status])}</h1>
      {state.status === "ok" && (
        <>
          <p className="boot__addressLabel">{message("boot.address")}</p>
          <code className="boot__address">{state.apiBaseUrl}</code>
        </>
      )}
      {onSave && (
        <form className="boot__form" onSubmit={submit}>
          <label className="boot__addressLabel" htmlFor="server-url-input">
            {message("boot.configureTitle")}
          </label>
          <input
            id="server-url-input"
            className="boot__input"
            type="text"
            autoComplete="url"
            // Written as text: Preact drops an attribute given false, and the engine would check spelling.
            spellCheck="false"
            placeholder={message("boot.serverUrlPlaceholder")}
            value={urlInput}
            onChange={(event) => setUrlInput(event.target.value)}
          />
          <button className="boot__button" type="submit">
            {message("boot.saveAndConnect")}
          </button>
        </form>
      )}
    </main>
  );
}
