// The standing of the store server as the platform's ports see it, held in one place per
// platform: the ports report how each call ended, the views follow the state.
import type { ConnectionPort, ConnectionState } from "../port";

export interface ConnectionTracker {
  /** What the views read and follow. */
  readonly port: ConnectionPort;
  /** A call got an answer (`true`) or none that can be used (`false`). A sign-in that is needed stays needed. */
  noteAnswer(answered: boolean): void;
  /** A 401 ended the session. */
  sessionEnded(): void;
  /** A sign-in went through. */
  signedIn(): void;
  /** The cashier signed out: nothing is known until the next call. */
  signedOut(): void;
}

export function createConnectionTracker(): ConnectionTracker {
  let state: ConnectionState = "checking";
  const listeners = new Set<() => void>();

  const set = (next: ConnectionState) => {
    if (next === state) return;
    state = next;
    for (const listener of [...listeners]) {
      try {
        listener();
      } catch {
        // One broken listener must not keep the others from hearing.
      }
    }
  };

  return {
    port: {
      state: () => state,
      subscribe(listener) {
        listeners.add(listener);
        return () => listeners.delete(listener);
      },
    },
    noteAnswer(answered) {
      if (state !== "signInNeeded") set(answered ? "connected" : "unreachable");
    },
    sessionEnded: () => set("signInNeeded"),
    signedIn: () => set("connected"),
    signedOut: () => set("checking"),
  };
}
