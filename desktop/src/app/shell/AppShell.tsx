import { lazy, Suspense, useEffect, useState, type CSSProperties, type ReactNode } from "react";
import { CashierView } from "../../features/cashier/CashierView";
import { storeCatalogue } from "../../features/cashier/store-catalogue";
import { SignInAgainDialog } from "../../features/auth/SignInAgainDialog";
import type { AuthSession, AuthTenant, Platform } from "../../platform";
import { useSignOutQuestion } from "../leave/LeaveQuestion";
import { usePosSession, usePosSessionState } from "../pos-session";
import { useOutboxCounts, useSalesOutbox } from "../sales-outbox";
import { ConnectionBadge } from "./ConnectionBadge";
import { NotOnDiskWarning, OutboxButtons, OutboxDialog } from "./OutboxStatus";
import { visibleTabs, type TabEntry, type WorkstationTab } from "./tabs";

export interface AppShellProps {
  platform: Platform;
  session?: AuthSession | null;
  /** The sign-out button exists only when this is given. */
  onLogout?: () => void;
  /** The store-server address that passed the boot check; shown, never contacted here. */
  apiBaseUrl: string;
  onSaveUrl: (url: string) => void;
  /**
   * The store server ended the session: the sign-in form over the workstation, kept to this
   * store, from which the cashier may also sign out. Absent or null while the session is valid.
   */
  signInAgain?: { store: AuthTenant; onAuthenticated: (session: AuthSession) => void } | null;
}

// The cashier is the first screen; every other view is a chunk of its own, fetched from
// the built-in files when its tab is first opened, so start-up parses none of them.
const DashboardView = lazy(() => import("../../features/dashboard/DashboardView").then((m) => ({ default: m.DashboardView })));
const InventoryView = lazy(() => import("../../features/inventory/InventoryView").then((m) => ({ default: m.InventoryView })));
const PurchasingView = lazy(() => import("../../features/purchasing/PurchasingView").then((m) => ({ default: m.PurchasingView })));
const ReportsView = lazy(() => import("../../features/reports/ReportsView").then((m) => ({ default: m.ReportsView })));
const TeamView = lazy(() => import("../../features/team/TeamView").then((m) => ({ default: m.TeamView })));
const InboxView = lazy(() => import("../../features/inbox/InboxView").then((m) => ({ default: m.InboxView })));
const SettingsView = lazy(() => import("../../features/settings/SettingsView").then((m) => ({ default: m.SettingsView })));

const DEFAULT_STORE_NAME = "متجر كويلور التجريبي";
const DEFAULT_BRANCH_NAME = "الفرع الرئيسي";
const SAMPLE_CASHIER_NAME = "خالد الكاشير";

const SIDEBAR_LINE = "1px solid #282f3d";

const settingsBlockStyle: CSSProperties = { marginBlockStart: "auto", borderBlockStart: SIDEBAR_LINE, paddingBlockStart: "0.5rem" };

const logoutStyle: CSSProperties = {
  background: "#dc2626",
  fontSize: "0.75rem",
  padding: "0.35rem 0.65rem",
  borderRadius: "4px",
  border: "none",
};

function NavButton({ entry, active, onSelect }: { entry: TabEntry; active: boolean; onSelect: (tab: WorkstationTab) => void }) {
  return (
    <button
      type="button"
      className={active ? "workstation__nav-item workstation__nav-item--active" : "workstation__nav-item"}
      aria-current={active ? "page" : undefined}
      data-tab={entry.tab}
      onClick={() => onSelect(entry.tab)}
    >
      <span aria-hidden="true">{entry.icon}</span>
      <span>{entry.label}</span>
    </button>
  );
}

/** The frame around the point-of-sale and back-office views once a session exists. */
export function AppShell({ platform, session, onLogout, apiBaseUrl, onSaveUrl, signInAgain }: AppShellProps) {
  const [activeTab, setActiveTab] = useState<WorkstationTab>("cashier");

  // Waiting sales are sent from sign-in to sign-out, whichever tab is shown.
  const salesOutbox = useSalesOutbox();
  useEffect(() => {
    salesOutbox.start(session ?? null);
    return () => salesOutbox.stop();
  }, [salesOutbox, session]);
  const outboxCounts = useOutboxCounts(salesOutbox);
  const { shift, heldCarts, cart } = usePosSessionState(usePosSession());
  const [outboxOpen, setOutboxOpen] = useState(false);
  const openOutbox = () => setOutboxOpen(true);
  // Signing out asks first while sales, held carts or an open cart are at risk.
  const signOut = useSignOutQuestion(outboxCounts, heldCarts.length, onLogout, cart.length);

  const tabs = visibleTabs(session);
  // Cashier and settings are always offered, so the active tab is always among them.
  const active = tabs.find((entry) => entry.tab === activeTab) ?? tabs[0];
  const mainTabs = tabs.filter((entry) => entry.tab !== "settings");
  const settingsTab = tabs.find((entry) => entry.tab === "settings");
  const storeName = session?.tenant?.name || DEFAULT_STORE_NAME;
  const branchName = session?.branch?.name || DEFAULT_BRANCH_NAME;
  const cashierName = session?.user?.name || SAMPLE_CASHIER_NAME;

  let view: ReactNode;
  switch (active?.tab) {
    case "dashboard":
      view = <DashboardView />;
      break;
    case "inventory":
      view = <InventoryView />;
      break;
    case "purchasing":
      view = <PurchasingView />;
      break;
    case "reports":
      view = <ReportsView />;
      break;
    case "team":
      view = <TeamView />;
      break;
    case "inbox":
      view = <InboxView />;
      break;
    case "settings":
      view = <SettingsView platform={platform} currentApiUrl={apiBaseUrl} onSaveUrl={onSaveUrl} />;
      break;
    default:
      view = <CashierView platform={platform} catalogue={storeCatalogue(platform, apiBaseUrl, session)} />;
  }

  return (
    <div className="workstation" dir="rtl">
      <aside className="workstation__sidebar">
        <div className="workstation__brand">
          <h2 className="workstation__brand-title">كويلور QUELLOR</h2>
          <span style={{ fontSize: "0.7rem", color: "#94a3b8" }}>Desktop</span>
        </div>
        <nav className="workstation__nav">
          {mainTabs.map((entry) => (
            <NavButton key={entry.tab} entry={entry} active={entry.tab === active?.tab} onSelect={setActiveTab} />
          ))}
          {settingsTab && (
            <div style={settingsBlockStyle}>
              <NavButton entry={settingsTab} active={settingsTab.tab === active?.tab} onSelect={setActiveTab} />
            </div>
          )}
        </nav>
      </aside>
      <div className="workstation__main">
        <header className="workstation__topbar">
          {/* One line at every window size: long names and the address are cut, the full text is the tooltip. */}
          <div className="workstation__topbar-heading">
            <h1 className="workstation__topbar-title" title={active?.title}>
              {active?.title}
            </h1>
            <div className="workstation__topbar-context" title={`المتجر: ${storeName} | الفرع: ${branchName} | الكاشير: ${cashierName}`}>
              المتجر: <strong title={storeName}>{storeName}</strong> | الفرع: <strong title={branchName}>{branchName}</strong> | الكاشير:{" "}
              <strong title={cashierName}>{cashierName}</strong>
            </div>
          </div>
          <div className="workstation__topbar-actions">
            <OutboxButtons counts={outboxCounts} onOpen={openOutbox} />
            <span className="workstation__badge workstation__badge--shift">
              الوردية: #{shift.number} {shift.isOpen ? "مفتوحة" : "مغلقة"}
            </span>
            <ConnectionBadge platform={platform} apiBaseUrl={apiBaseUrl} />
            {onLogout && (
              <button type="button" className="boot__button" style={logoutStyle} title="تسجيل الخروج من المحطة" onClick={signOut.request}>
                تسجيل الخروج
              </button>
            )}
          </div>
        </header>
        <NotOnDiskWarning count={outboxCounts.notOnDisk} onOpen={openOutbox} />
        <main style={{ flex: 1, minHeight: 0, overflow: "hidden", display: "flex", flexDirection: "column" }}>
          {/* Keyed by tab: the view left behind unmounts at once, as without chunks, so a tab
              opened again starts afresh even when the chunk of the one between was still on its way. */}
          <Suspense key={active?.tab} fallback={null}>
            {view}
          </Suspense>
        </main>
      </div>
      {outboxOpen && (
        <OutboxDialog outbox={salesOutbox} onClose={() => setOutboxOpen(false)} />
      )}
      {signInAgain && (
        <SignInAgainDialog
          platform={platform}
          store={signInAgain.store}
          onAuthenticated={signInAgain.onAuthenticated}
          onSignOut={onLogout ? signOut.request : undefined}
        />
      )}
      {signOut.dialog}
    </div>
  );
}
