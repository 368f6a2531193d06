// The signed-in session's till, handed to the views through a context.
import { createContext, useCallback, useContext, useRef, useState, useSyncExternalStore } from "react";
import type { AuthSession, Platform } from "../../platform";
import type { PosSessionState } from "../../features/cashier/session-state";
import { takeUpPosSession, type PosSession } from "./pos-session";

export { createPosSession, PosSession, takeUpPosSession, type Guard } from "./pos-session";
export type { PosSessionState } from "../../features/cashier/session-state";

export const PosSessionContext = createContext<PosSession | null>(null);

/** The signed-in session's till. A view rendered without one is a fault: it would sell into a till nobody keeps. */
export function usePosSession(): PosSession {
  const till = useContext(PosSessionContext);
  if (!till) throw new Error("usePosSession needs a PosSessionContext provider above it");
  return till;
}

/** The till's state, kept current. */
export function usePosSessionState(till: PosSession): PosSessionState {
  return useSyncExternalStore(till.subscribe, till.current);
}

export interface PosSessionHolder {
  /** The till of the session shown; null before the first session is taken up and after sign-out. */
  posSession: PosSession | null;
  /** A session was read or signed in: the till for it, kept when it sells for the same store. */
  /** `baseUrl`: the store server's checked address, when the caller holds it. */
  takeUp(session: AuthSession, baseUrl?: string): void;
  /** Sign-out: the till goes, with its shift, cart and held carts. */
  drop(): void;
}

/** Holds the till from the taking up of a session to sign-out, for the application root. */
/** `initial`: a till taken up before the first render (the start's reads). */
export function usePosSessionHolder(platform: Platform, initial: PosSession | null = null): PosSessionHolder {
  // The ref answers at once, even between a take-up and the render that follows it.
  const current = useRef<PosSession | null>(initial);
  const [posSession, setPosSession] = useState<PosSession | null>(initial);
  const takeUp = useCallback(
    (session: AuthSession, baseUrl?: string) => {
      current.current = takeUpPosSession(current.current, platform, session, baseUrl);
      setPosSession(current.current);
    },
    [platform],
  );
  const drop = useCallback(() => {
    current.current?.drop();
    current.current = null;
    setPosSession(null);
  }, []);
  return { posSession, takeUp, drop };
}
