// The page's own check of the stored store-server address. The shell checks an address
// with its own rules when it stores it; this check runs on whatever text comes back,
// at every start and after every save.

export type RuntimeConfigFailure = "missing" | "invalid" | "insecure";

export type RuntimeConfigResult = { ok: true; apiBaseUrl: string } | { ok: false; reason: RuntimeConfigFailure };

/** The only hosts that may be reached over plain http. */
export const LOOPBACK_HOSTS: ReadonlySet<string> = new Set(["localhost", "127.0.0.1", "::1"]);

function unbracketed(host: string): string {
  return host.startsWith("[") && host.endsWith("]") ? host.slice(1, -1) : host;
}

/**
 * Checks a stored address and gives it in display form: the origin followed by the
 * path less one trailing "/". Never throws.
 */
export function parseRuntimeConfig(raw: string | null | undefined): RuntimeConfigResult {
  const text = (raw ?? "").trim();
  if (text === "") return { ok: false, reason: "missing" };

  let url: URL;
  try {
    url = new URL(text);
  } catch {
    return { ok: false, reason: "invalid" };
  }
  if (url.protocol !== "https:" && url.protocol !== "http:") return { ok: false, reason: "invalid" };
  // A bare "?" leaves `search` empty and so passes.
  if (url.hostname === "" || url.username !== "" || url.password !== "" || url.search !== "") {
    return { ok: false, reason: "invalid" };
  }
  if (url.protocol === "http:" && !LOOPBACK_HOSTS.has(unbracketed(url.hostname))) {
    return { ok: false, reason: "insecure" };
  }

  const path = url.pathname.endsWith("/") ? url.pathname.slice(0, -1) : url.pathname;
  return { ok: true, apiBaseUrl: `${url.origin}${path}` };
}
