import { primeStoreCatalogue } from "../features/cashier/store-catalogue";
import type { AuthSession, Platform } from "../platform";
import { parseRuntimeConfig } from "../platform/runtime";
import type { BootState } from "./boot-state";
import { takeUpPosSession, type PosSession } from "./pos-session";

/** What the page knows before its first render: the checked address and, when it passed, the stored session. */
export interface StartReads {
  state: BootState;
  /** The stored session; null when there is none or the address did not pass. */
  session: AuthSession | null;
  /** The till of `session`, its store requests already on their way. */
  posSession: PosSession | null;
}

/** The address check of the root view: the stored text through `parseRuntimeConfig`, "invalid" when the read fails. */
export async function readAddress(platform: Platform): Promise<BootState> {
  try {
    const result = parseRuntimeConfig(await platform.runtime.apiBaseUrl());
    return result.ok ? { status: "ok", apiBaseUrl: result.apiBaseUrl } : { status: result.reason };
  } catch {
    return { status: "invalid" };
  }
}

/**
 * The start's two reads side by side, before anything is rendered: the first frame is the
 * screen the cashier stays on, with no checking screen or restoring card drawn before it, and
 * neither reply waits behind such a frame. Both are local (the shell's files); the session is
 * kept only when the address passed. With a session, the till's store requests and the cashier
 * screen's catalogue go out here, at the address in hand.
 */
export async function readAtStart(platform: Platform): Promise<StartReads> {
  const [state, found] = await Promise.all([
    readAddress(platform),
    platform.auth.getSession().catch(() => null),
  ]);
  performance.mark("quellor:start read");
  const session = state.status === "ok" ? found : null;
  if (!session || state.status !== "ok") return { state, session: null, posSession: null };
  const posSession = takeUpPosSession(null, platform, session, state.apiBaseUrl);
  primeStoreCatalogue(platform, state.apiBaseUrl, session);
  return { state, session, posSession };
}
