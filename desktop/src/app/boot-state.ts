import type { RuntimeConfigFailure } from "../platform/runtime";

/** Outcome of the address check as the root view holds it. */
export type BootState =
  | { status: "checking" }
  | { status: "ok"; apiBaseUrl: string }
  | { status: RuntimeConfigFailure };
