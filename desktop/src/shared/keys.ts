// Keys told apart the same way in every view.

/**
 * Tab, with or without Shift. A real Shift+Tab under X reaches the page with the key value
 * "Unidentified" (the keysym is ISO_Left_Tab), so the physical key counts as well.
 */
export function isTabKey(event: { readonly key: string; readonly code: string }): boolean {
  return event.key === "Tab" || event.code === "Tab";
}
