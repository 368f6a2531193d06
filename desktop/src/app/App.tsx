import { useCallback, useEffect, useState } from "react";
import { CustomerDisplayView } from "../features/customer-display/CustomerDisplayView";
import { LoginView } from "../features/auth/LoginView";
import { primeStoreCatalogue } from "../features/cashier/store-catalogue";
import type { AuthSession, Platform } from "../platform";
import { parseRuntimeConfig } from "../platform/runtime";
import { BootScreen } from "./boot-screen";
import type { BootState } from "./boot-state";
import { PosSessionContext, usePosSessionHolder } from "./pos-session";
import { sameServer } from "./sales-outbox";
import { AppShell } from "./shell/AppShell";
import { useConnectionState } from "./shell/ConnectionBadge";
import { readAddress, type StartReads } from "./start-reads";

export interface AppProps {
  platform: Platform;
  /** The start's reads, done before the first render (readAtStart); without them the view reads for itself. */
  start?: StartReads;
}

/** The hash of the customer-display window's page. */
export const CUSTOMER_DISPLAY_HASH = "#customer-display";

function isCustomerDisplayPage(): boolean {
  return typeof window !== "undefined" && window.location.hash === CUSTOMER_DISPLAY_HASH;
}

/** Shown while the first session check of the page runs. */
function RestoringCard() {
  return (
    <div className="boot" dir="rtl">
      <div className="boot__card" role="status">
        <h1 className="boot__title">كويلور QUELLOR</h1>
        <p className="boot__lead">جارٍ استعادة الجلسة والتحقق من محطة التشغيل...</p>
      </div>
    </div>
  );
}

/**
 * The root view: checks the stored address, then the stored session, and shows the
 * boot screen, the sign-in view or the workstation. Each check drops a result that
 * arrives after it was started again or after the view went away.
 */
export function App({ platform, start }: AppProps) {
  const [state, setState] = useState<BootState>(start?.state ?? { status: "checking" });
  const [refreshKey, setRefreshKey] = useState(0);
  const [session, setSession] = useState<AuthSession | null>(start?.session ?? null);
  const [sessionChecking, setSessionChecking] = useState(start?.state.status !== "ok");
  const [forceConfigure, setForceConfigure] = useState(false);
  // The till's shift, cart and held carts: from the taking up of a session to sign-out.
  const { posSession, takeUp: takeUpPosSession, drop: dropPosSession } = usePosSessionHolder(platform, start?.posSession ?? null);
  // The first checks were done before the first render; later saves run them here.
  const readBeforeRender = start !== undefined && refreshKey === 0;
  // A 401 from the store server ended the session: the sign-in is asked for over the workstation.
  const signInNeeded = useConnectionState(platform) === "signInNeeded";

  const customerDisplay = isCustomerDisplayPage();
  const addressOk = state.status === "ok";
  const apiBaseUrl = state.status === "ok" ? state.apiBaseUrl : null;

  // Address step: at start (unless read before the first render) and after every successful save.
  useEffect(() => {
    if (customerDisplay || readBeforeRender) return undefined;
    let alive = true;
    void readAddress(platform).then((next) => {
      performance.mark("quellor:address read");
      if (alive) setState(next);
    });
    return () => {
      alive = false;
    };
  }, [platform, refreshKey, customerDisplay, readBeforeRender]);

  // Session step: when the address becomes valid, and again after every save.
  useEffect(() => {
    if (customerDisplay || !addressOk || readBeforeRender) return undefined;
    let alive = true;
    const settle = (found: AuthSession | null) => {
      performance.mark("quellor:session read");
      if (!alive) return;
      // The till's store requests and the cashier screen's catalogue start here, before the
      // workstation's first render, at the address in hand. Only at start: after a save, that
      // address may still be the old one, and the requests read the stored one.
      const checkedAddress = apiBaseUrl && refreshKey === 0 ? apiBaseUrl : undefined;
      if (found) takeUpPosSession(found, checkedAddress);
      if (found && checkedAddress) primeStoreCatalogue(platform, checkedAddress, found);
      // The workstation's first render is long: it comes in a task of its own, once the
      // requests just started have reached the engine, not between their steps.
      setTimeout(() => {
        if (!alive) return;
        setSession(found);
        setSessionChecking(false);
      }, 0);
    };
    platform.auth.getSession().then(settle, () => settle(null));
    return () => {
      alive = false;
    };
  }, [platform, refreshKey, addressOk, customerDisplay, takeUpPosSession, readBeforeRender]);

  const runtime = platform.runtime;
  const handleSave = useCallback(
    async (url: string): Promise<void> => {
      if (!runtime.saveApiBaseUrl) return;
      let saved = false;
      try {
        saved = await runtime.saveApiBaseUrl(url);
      } catch {
        saved = false;
      }
      if (!saved) return;
      setRefreshKey((key) => key + 1);
      setForceConfigure(false);
    },
    [runtime],
  );

  const handleLogout = useCallback(async (): Promise<void> => {
    try {
      await platform.auth.logout();
    } catch {
      return;
    }
    dropPosSession();
    setSession(null);
  }, [platform, dropPosSession]);

  const handleAuthenticated = useCallback(
    (next: AuthSession) => {
      takeUpPosSession(next);
      setSession(next);
    },
    [takeUpPosSession],
  );
  const handleConfigureServer = useCallback(() => setForceConfigure(true), []);
  const saveFromView = useCallback((url: string) => void handleSave(url), [handleSave]);
  // A session belongs to the server that issued it: its tokens go to no other address. Before
  // another address is stored, the session is ended at its own server (the refresh token goes
  // there, not to the new one's logout); the till then signs in to the new server.
  const saveFromWorkstation = useCallback(
    (url: string) =>
      void (async () => {
        const next = parseRuntimeConfig(url);
        if (session && apiBaseUrl && next.ok && !sameServer(next.apiBaseUrl, apiBaseUrl)) {
          try {
            await platform.auth.logout();
          } catch {
            return;
          }
          dropPosSession();
          setSession(null);
        }
        await handleSave(url);
      })(),
    [session, apiBaseUrl, platform, dropPosSession, handleSave],
  );

  if (customerDisplay) return <CustomerDisplayView />;

  if (state.status === "ok" && !forceConfigure) {
    if (sessionChecking) return <RestoringCard />;
    if (!session) {
      return (
        <LoginView platform={platform} onAuthenticated={handleAuthenticated} onConfigureServer={handleConfigureServer} />
      );
    }
    // The workstation stays mounted under the sign-in: nothing of the shift is lost, and the
    // new session reaches it as a changed property.
    return (
      <PosSessionContext value={posSession}>
        {/* A till of another store is another workstation: its views start afresh. */}
        <AppShell
          key={posSession?.id}
          platform={platform}
          session={session}
          onLogout={() => void handleLogout()}
          apiBaseUrl={state.apiBaseUrl}
          onSaveUrl={saveFromWorkstation}
          signInAgain={signInNeeded ? { store: session.tenant, onAuthenticated: handleAuthenticated } : null}
        />
      </PosSessionContext>
    );
  }

  return <BootScreen state={state} onSave={runtime.saveApiBaseUrl ? saveFromView : undefined} />;
}
