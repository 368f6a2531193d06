// The top bar's connection badge: green only while the session is valid and the store
// server answered the last call; otherwise it says what is wrong, in another colour.
import { useCallback, useSyncExternalStore } from "react";
import type { ConnectionState, Platform } from "../../platform";

export interface ConnectionBadgeLook {
  className: string;
  /** The badge's whole text, also its tooltip. */
  text: string;
}

const LOOKS: Record<ConnectionState, { className: string; label: string }> = {
  checking: { className: "workstation__badge workstation__badge--connection workstation__badge--checking", label: "● جارٍ الاتصال" },
  connected: { className: "workstation__badge workstation__badge--connection workstation__badge--online", label: "● متصل" },
  unreachable: { className: "workstation__badge workstation__badge--connection workstation__badge--offline", label: "● غير متصل" },
  signInNeeded: { className: "workstation__badge workstation__badge--connection workstation__badge--sign-in", label: "● يلزم تسجيل الدخول" },
};

export function connectionBadgeLook(state: ConnectionState, apiBaseUrl: string): ConnectionBadgeLook {
  const look = LOOKS[state];
  return { className: look.className, text: `${look.label}: ${apiBaseUrl}` };
}

/** The platform's connection state, kept current. */
export function useConnectionState(platform: Platform): ConnectionState {
  const connection = platform.connection;
  const subscribe = useCallback((onChange: () => void) => connection.subscribe(onChange), [connection]);
  const snapshot = useCallback(() => connection.state(), [connection]);
  return useSyncExternalStore(subscribe, snapshot);
}

export function ConnectionBadge({ platform, apiBaseUrl }: { platform: Platform; apiBaseUrl: string }) {
  const { className, text } = connectionBadgeLook(useConnectionState(platform), apiBaseUrl);
  return (
    <span className={className} title={text}>
      <span className="workstation__badge-text">{text}</span>
    </span>
  );
}
