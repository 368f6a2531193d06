// Which store server an address names: a sale, and the session it is sent under, belong to one.
import { parseRuntimeConfig } from "./runtime";

/** A stored address as the cashier reads it (the page's form of it); null when none is stored. */
export function shownServerAddress(raw: string | null | undefined): string | null {
  const checked = parseRuntimeConfig(raw);
  const text = checked.ok ? checked.apiBaseUrl : (raw ?? "").trim();
  return text === "" ? null : text;
}

/**
 * An address in the form addresses are compared by: the API root that requests are built
 * on, so "https://host" and "https://host/api/v1" name the same server. Null when none.
 */
export function serverAddressOf(raw: string | null | undefined): string | null {
  const shown = shownServerAddress(raw);
  if (shown === null) return null;
  const base = shown.replace(/\/+$/, "");
  return base.endsWith("/api/v1") ? base : `${base}/api/v1`;
}

/** Whether two addresses name the same store server. */
export function sameServer(a: string | null | undefined, b: string | null | undefined): boolean {
  const left = serverAddressOf(a);
  return left !== null && left === serverAddressOf(b);
}
