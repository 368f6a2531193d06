import type { AuthSession } from "../../platform";

export type WorkstationTab =
  | "dashboard"
  | "cashier"
  | "inventory"
  | "purchasing"
  | "reports"
  | "team"
  | "inbox"
  | "settings";

export interface TabEntry {
  tab: WorkstationTab;
  icon: string;
  label: string;
  title: string;
  /** The permission that shows the tab; null when every session sees it. */
  permission: string | null;
}

/** The sidebar, top to bottom; settings stands apart at the foot. */
export const WORKSTATION_TABS: readonly TabEntry[] = [
  { tab: "cashier", icon: "🛒", label: "نقطة البيع (الكاشير)", title: "نقطة البيع والكاشير", permission: null },
  { tab: "dashboard", icon: "📊", label: "لوحة التحكم", title: "لوحة التحكم والمؤشرات", permission: "dashboard:read" },
  { tab: "inventory", icon: "📦", label: "إدارة المخزون", title: "المخزون والجرد الدوري", permission: "inventory:read" },
  { tab: "purchasing", icon: "🚚", label: "المشتريات والموردون", title: "المشتريات وإدارة الموردين", permission: "purchasing:read" },
  { tab: "reports", icon: "📈", label: "التقارير والتحليلات", title: "التقارير المالية والتحليلات", permission: "reports:read" },
  { tab: "team", icon: "👥", label: "الموظفون والصلاحيات", title: "إدارة الموظفين وفريق العمل", permission: "team:manage" },
  { tab: "inbox", icon: "💬", label: "صندوق الوارد (Omnichannel)", title: "صندوق الوارد وخدمة العملاء", permission: "inbox:read" },
  { tab: "settings", icon: "\u2699\uFE0F", label: "الإعدادات والأجهزة", title: "إعدادات المنظومة والمحطة", permission: null },
];

/**
 * The permission check of the workstation. Owners and admins (exact role text) pass
 * everything; so does a "*" entry, and so does a session without a permission list.
 */
export function permissionGate(session: AuthSession | null | undefined): (permission: string) => boolean {
  const permissions = session?.user?.permissions ?? ["*"];
  const role = session?.user?.role;
  const isOwnerOrAdmin = role === "owner" || role === "admin";
  return (permission) => isOwnerOrAdmin || permissions.includes("*") || permissions.includes(permission);
}

/** The tabs a session may see, in sidebar order. */
export function visibleTabs(session: AuthSession | null | undefined): TabEntry[] {
  const hasPerm = permissionGate(session);
  return WORKSTATION_TABS.filter((entry) => entry.permission === null || hasPerm(entry.permission));
}
