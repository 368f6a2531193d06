// Test helpers: the signed-in session's till, as the application root would take it up.
import { PosSession } from "../app/pos-session";
import type { AuthSession, Platform } from "../platform";

/**
 * A till for `platform` that starts, as the root starts it when it has read the session, once
 * a view first looks at it: it reads the platform's session then. A view under test that
 * never looks at it (the root, which takes up its own) leaves the platform untouched.
 */
export function testPosSession(platform: Platform, session: AuthSession | null = null): PosSession {
  const till = new PosSession(platform, session);
  const subscribe = till.subscribe;
  let started = false;
  Object.defineProperty(till, "subscribe", {
    value: (listener: () => void) => {
      if (!started) {
        started = true;
        void platform.auth.getSession().then(
          (found) => till.start(found),
          () => undefined,
        );
      }
      return subscribe(listener);
    },
  });
  return till;
}
