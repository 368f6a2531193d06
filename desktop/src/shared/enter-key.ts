// Enter in a dialog's field does what the dialog's main button does.
import type { KeyboardEvent } from "react";

/** A key handler for a field: Enter (not one that composes text or that someone already took) runs `action`. */
export function onEnterKey(action: () => void): (event: KeyboardEvent<HTMLElement>) => void {
  return (event) => {
    if (event.key !== "Enter" || event.defaultPrevented || event.nativeEvent.isComposing) return;
    event.preventDefault();
    action();
  };
}
