// The page-side bridge object that the desktop shell injects into every page.
export const BRIDGE_NAME = "__quellorBridge";
