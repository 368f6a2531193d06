// The team view's sample staff, its fixed permission matrix and audit log, and the
// rules for adding and switching members. Nothing here reaches the store server: the
// workstation's own gates read the signed-in session, and the matrix is only read.
import { recordId } from "../../shared/record-id";

export type StaffRole = "manager" | "cashier" | "stock_keeper" | "accountant";

export interface StaffMember {
  id: string;
  name: string;
  /** Shown with "@" in front. */
  username: string;
  role: StaffRole;
  branch: string;
  /** The only field that changes after a member is added. */
  isActive: boolean;
  /** "year-month-day hour:minute", or NEVER_SIGNED_IN. */
  lastLogin: string;
}

export type AuditStatus = "success" | "warning" | "alert";

export interface AuditLogEntry {
  id: string;
  timestamp: string;
  staffName: string;
  action: string;
  target: string;
  status: AuditStatus;
}

export const NEVER_SIGNED_IN = "لم يسجل دخول بعد";

export const BRANCHES = ["الفرع الرئيسي", "المستودع المركزي", "الإدارة العامة"] as const;
export const DEFAULT_BRANCH = BRANCHES[0];
export const DEFAULT_ROLE: StaffRole = "cashier";

/** The add-member dialog's role options, in their order. */
export const ROLE_OPTIONS: readonly { role: StaffRole; label: string }[] = [
  { role: "cashier", label: "كاشير" },
  { role: "manager", label: "مدير فرع" },
  { role: "stock_keeper", label: "أمين مخزن" },
  { role: "accountant", label: "محاسب" },
];

export interface Badge {
  label: string;
  background: string;
  color: string;
}

const ROLE_BADGES: Record<StaffRole, Badge> = {
  manager: { label: "مدير فرع", background: "#f3e8ff", color: "#6b21a8" },
  cashier: { label: "كاشير", background: "#dbeafe", color: "#1e40af" },
  stock_keeper: { label: "أمين مخزن", background: "#fef3c7", color: "#92400e" },
  accountant: { label: "محاسب", background: "#dcfce7", color: "#166534" },
};

export function getRoleBadge(role: StaffRole): Badge {
  return ROLE_BADGES[role];
}

export function statusBadge(isActive: boolean): Badge & { action: string } {
  return isActive
    ? { label: "نشط", background: "#dcfce7", color: "#166534", action: "تعطيل الحساب" }
    : { label: "معطل", background: "#fee2e2", color: "#991b1b", action: "تفعيل الحساب" };
}

/** The audit log's security level; a status it does not know counts as an alert. */
export function auditBadge(status: string): Badge {
  switch (status) {
    case "success":
      return { label: "عادي", background: "#dcfce7", color: "#166534" };
    case "warning":
      return { label: "استثنائي", background: "#fef9c3", color: "#854d0e" };
    default:
      return { label: "تنبيه أمني", background: "#fee2e2", color: "#991b1b" };
  }
}

export const INITIAL_STAFF: readonly StaffMember[] = [
  { id: "u1", name: "عبدالله الشهري", username: "abdullah", role: "manager", branch: "الفرع الرئيسي", isActive: true, lastLogin: "2026-11-22 08:15" },
  { id: "u2", name: "فهد العتيبي", username: "fahad", role: "cashier", branch: "الفرع الرئيسي", isActive: true, lastLogin: "2026-11-22 08:00" },
  { id: "u3", name: "نورة القحطاني", username: "noura", role: "cashier", branch: "الفرع الرئيسي", isActive: true, lastLogin: "2026-11-21 15:55" },
  { id: "u4", name: "سعد الدوسري", username: "saad", role: "stock_keeper", branch: "المستودع المركزي", isActive: true, lastLogin: "2026-11-22 07:45" },
  { id: "u5", name: "منى الزهراني", username: "mona", role: "accountant", branch: "الإدارة العامة", isActive: false, lastLogin: "2026-11-19 12:30" },
];

const staffName = (id: string) => INITIAL_STAFF.find((member) => member.id === id)?.name ?? "";

export const SAMPLE_LOGS: readonly AuditLogEntry[] = [
  { id: "log1", timestamp: "2026-11-22 14:30", staffName: staffName("u2"), action: "إتمام عملية بيع", target: "INV-2026-0891 (345.00 ر.س)", status: "success" },
  { id: "log2", timestamp: "2026-11-22 13:15", staffName: staffName("u1"), action: "موافقة على خصم استثنائي (15%)", target: "INV-2026-0888", status: "warning" },
  { id: "log3", timestamp: "2026-11-22 11:40", staffName: staffName("u4"), action: "تسجيل استلام شحنة مشتريات", target: "PO-2026-001", status: "success" },
  { id: "log4", timestamp: "2026-11-22 08:00", staffName: staffName("u2"), action: "فتح وردية كاشير", target: "SH-2026-112 (افتتاحي 500.00 ر.س)", status: "success" },
  { id: "log5", timestamp: "2026-11-21 21:10", staffName: staffName("u3"), action: "فتح درج النقدية يدويًا بدون بيع", target: "صندوق رقم 2", status: "alert" },
];

/** The fixed matrix: one permission per row, then what each role may do, in the column order below. */
export const MATRIX_ROLES = ["مدير الفرع", "الكاشير", "أمين المخزن", "المحاسب"] as const;

const ALLOWED = "✅ مسموح";
const DENIED = "❌ ممنوع";
const MANAGER_APPROVAL = "🔒 بموافقة المدير";

export const PERMISSION_MATRIX: readonly (readonly [string, string, string, string, string])[] = [
  ["تسجيل عمليات البيع وطباعة الفاتورة", ALLOWED, ALLOWED, DENIED, DENIED],
  ["تطبيق خصم على الفاتورة أو المنتج", ALLOWED, "⚠️ حتى 5%", DENIED, ALLOWED],
  ["تعديل سعر البيع يدوياً", ALLOWED, MANAGER_APPROVAL, DENIED, MANAGER_APPROVAL],
  ["فتح درج الكاشير بدون عملية بيع", ALLOWED, "🔒 بتسجيل سبب", DENIED, DENIED],
  ["استرجاع الفواتير واستبدال الأصناف", ALLOWED, "✅ مسموح بالباركود", DENIED, ALLOWED],
  ["إجراء الجرد وتعديل أرصدة المخزون", ALLOWED, DENIED, ALLOWED, "🔒 مراجعة فقط"],
  ["إنشاء أوامر الشراء واعتماد الموردين", ALLOWED, DENIED, "🔒 طلب فقط", ALLOWED],
  ["الاطلاع على أرباح المتجر والتقارير المالية", ALLOWED, DENIED, DENIED, ALLOWED],
];

export interface NewMemberForm {
  name: string;
  username: string;
  role: StaffRole;
  branch: string;
}

/**
 * The member that the add-member form makes, or null when the name or the user name is
 * blank after trimming (the form's required check lets spaces through). User names are
 * kept as typed apart from trimming, and may repeat.
 */
export function newStaffMember(form: NewMemberForm, staff: readonly StaffMember[], now: number = Date.now()): StaffMember | null {
  const name = form.name.trim();
  const username = form.username.trim();
  if (name === "" || username === "") return null;
  return {
    id: recordId("u_", staff.map((member) => member.id), now),
    name,
    username,
    role: form.role,
    branch: form.branch,
    isActive: true,
    lastLogin: NEVER_SIGNED_IN,
  };
}

/** The list with one member switched on or off; the others are the same objects. */
export function withStatusSwitched(staff: readonly StaffMember[], id: string): StaffMember[] {
  return staff.map((member) => (member.id === id ? { ...member, isActive: !member.isActive } : member));
}
