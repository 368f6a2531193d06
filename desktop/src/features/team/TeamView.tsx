import { useState, type CSSProperties, type FormEvent, type ReactNode } from "react";
import { ModalDialog } from "../../shared/Dialog";
import { Ltr } from "../../shared/Ltr";
import { SubTabBar } from "../../shared/SubTabBar";
import {
  BRANCHES,
  DEFAULT_BRANCH,
  DEFAULT_ROLE,
  INITIAL_STAFF,
  MATRIX_ROLES,
  NEVER_SIGNED_IN,
  PERMISSION_MATRIX,
  ROLE_OPTIONS,
  SAMPLE_LOGS,
  auditBadge,
  getRoleBadge,
  newStaffMember,
  statusBadge,
  withStatusSwitched,
  type Badge,
  type StaffMember,
  type StaffRole,
} from "./team-data";

export type { AuditLogEntry, StaffMember, StaffRole } from "./team-data";

type SubTab = "members" | "permissions" | "audit";

const NAME_PLACEHOLDER = "مثال: سلطان الغامدي";

const USERNAME_PLACEHOLDER = "sultan";

const headerStyle: CSSProperties = { display: "flex", alignItems: "center", justifyContent: "space-between", gap: "1rem", flexWrap: "wrap" };
const primaryButtonStyle: CSSProperties = {
  background: "var(--ql-accent)",
  color: "#fff",
  border: "none",
  borderRadius: "var(--ql-radius)",
  padding: "0.6rem 1.1rem",
  font: "inherit",
  fontWeight: 600,
  cursor: "pointer",
};
const secondaryButtonStyle: CSSProperties = {
  ...primaryButtonStyle,
  background: "var(--ql-surface)",
  color: "var(--ql-ink)",
  border: "1px solid var(--ql-line)",
  fontWeight: 500,
};
const subTabsStyle: CSSProperties = { display: "flex", gap: "0.25rem", borderBlockEnd: "1px solid var(--ql-line)", flexWrap: "wrap" };
const tableBoxStyle: CSSProperties = {
  border: "1px solid var(--ql-line)",
  borderRadius: "var(--ql-radius)",
  background: "var(--ql-surface)",
  overflowX: "auto",
  flexShrink: 0,
};
const tableStyle: CSSProperties = { width: "100%", borderCollapse: "collapse", textAlign: "start", fontSize: "0.9rem" };
const headCellStyle: CSSProperties = {
  padding: "0.65rem 0.6rem",
  fontWeight: 600,
  background: "rgba(0, 0, 0, 0.03)",
  borderBlockEnd: "1px solid var(--ql-line)",
  textAlign: "start",
};
const cellStyle: CSSProperties = { padding: "0.65rem 0.6rem", borderBlockEnd: "1px solid var(--ql-line)" };
const centredCellStyle: CSSProperties = { ...cellStyle, textAlign: "center", whiteSpace: "nowrap" };

const cardStyle: CSSProperties = {
  background: "#fff",
  color: "var(--ql-ink)",
  width: "90%",
  maxWidth: "460px",
  maxHeight: "90vh",
  overflowY: "auto",
  borderRadius: "var(--ql-radius)",
  padding: "1.5rem",
  boxShadow: "0 10px 25px rgba(0, 0, 0, 0.15)",
};
const fieldStyle: CSSProperties = { display: "flex", flexDirection: "column", gap: "0.35rem", marginBlockEnd: "0.9rem" };
const labelStyle: CSSProperties = { fontSize: "0.85rem", fontWeight: 600 };
const inputStyle: CSSProperties = {
  width: "100%",
  padding: "0.55rem 0.75rem",
  border: "1px solid var(--ql-line)",
  borderRadius: "var(--ql-radius)",
  background: "var(--ql-surface)",
  color: "var(--ql-ink)",
  font: "inherit",
  fontSize: "0.95rem",
};
const footerStyle: CSSProperties = { display: "flex", justifyContent: "flex-end", gap: "0.75rem", marginBlockStart: "1.25rem" };

function Pill({ badge }: { badge: Badge }) {
  return (
    <span
      style={{
        display: "inline-block",
        padding: "0.2rem 0.65rem",
        borderRadius: "9999px",
        fontSize: "0.8rem",
        fontWeight: 600,
        whiteSpace: "nowrap",
        background: badge.background,
        color: badge.color,
      }}
    >
      {badge.label}
    </span>
  );
}

/** "2026-11-22 08:15" read left to right; in a narrow column the time wraps under the date, never inside either. */
function DateTime({ text }: { text: string }) {
  const [date, ...rest] = text.split(" ");
  return (
    <span dir="ltr">
      <span style={{ whiteSpace: "nowrap" }}>{date}</span>
      {rest.length > 0 && " "}
      {rest.length > 0 && <span style={{ whiteSpace: "nowrap" }}>{rest.join(" ")}</span>}
    </span>
  );
}

function Table({ label, head, centredFrom, children }: { label: string; head: readonly string[]; centredFrom?: number; children: ReactNode }) {
  return (
    <div style={tableBoxStyle}>
      <table style={tableStyle} aria-label={label}>
        <thead>
          <tr>
            {head.map((title, index) => (
              <th key={title} style={centredFrom !== undefined && index >= centredFrom ? { ...headCellStyle, textAlign: "center" } : headCellStyle}>
                {title}
              </th>
            ))}
          </tr>
        </thead>
        <tbody>{children}</tbody>
      </table>
    </div>
  );
}

function StaffTable({ staff, onToggle }: { staff: readonly StaffMember[]; onToggle: (id: string) => void }) {
  return (
    <Table label="قائمة الموظفين" head={["الاسم", "اسم المستخدم", "الدور الوظيفي", "الفرع", "آخر تسجيل دخول", "الحالة", "الإجراءات"]}>
      {staff.map((member) => {
        const status = statusBadge(member.isActive);
        return (
          <tr key={member.id} data-member={member.id}>
            <td style={{ ...cellStyle, fontWeight: 600 }}>{member.name}</td>
            <td style={cellStyle}>
              <Ltr>@{member.username}</Ltr>
            </td>
            <td style={cellStyle}>
              <Pill badge={getRoleBadge(member.role)} />
            </td>
            <td style={cellStyle}>{member.branch}</td>
            <td style={cellStyle}>{member.lastLogin === NEVER_SIGNED_IN ? member.lastLogin : <DateTime text={member.lastLogin} />}</td>
            <td style={cellStyle}>
              <Pill badge={status} />
            </td>
            <td style={cellStyle}>
              <button
                type="button"
                onClick={() => onToggle(member.id)}
                style={{
                  ...secondaryButtonStyle,
                  padding: "0.3rem 0.7rem",
                  fontSize: "0.8rem",
                  whiteSpace: "nowrap",
                  color: member.isActive ? "#991b1b" : "#166534",
                }}
              >
                {status.action}
              </button>
            </td>
          </tr>
        );
      })}
    </Table>
  );
}

function PermissionTable() {
  return (
    <Table label="مصفوفة الصلاحيات" head={["الصلاحية", ...MATRIX_ROLES]} centredFrom={1}>
      {PERMISSION_MATRIX.map(([permission, ...cells]) => (
        <tr key={permission}>
          <td style={{ ...cellStyle, fontWeight: 500 }}>{permission}</td>
          {cells.map((cell, index) => (
            <td key={MATRIX_ROLES[index]} style={centredCellStyle}>
              {cell}
            </td>
          ))}
        </tr>
      ))}
    </Table>
  );
}

function AuditTable() {
  return (
    <Table label="سجل النشاط والرقابة" head={["التاريخ والوقت", "الموظف", "العملية", "الهدف / التفاصيل", "مستوى الأمان"]}>
      {SAMPLE_LOGS.map((entry) => (
        <tr key={entry.id}>
          <td style={cellStyle}>
            <DateTime text={entry.timestamp} />
          </td>
          <td style={{ ...cellStyle, fontWeight: 600 }}>{entry.staffName}</td>
          <td style={cellStyle}>{entry.action}</td>
          <td style={{ ...cellStyle, color: "var(--ql-ink-muted)" }}>{entry.target}</td>
          <td style={cellStyle}>
            <Pill badge={auditBadge(entry.status)} />
          </td>
        </tr>
      ))}
    </Table>
  );
}

/** Staff, roles and the activity log, on sample rows kept in this view only. */
export function TeamView() {
  const [staffList, setStaffList] = useState<StaffMember[]>(() => [...INITIAL_STAFF]);
  const [activeSubTab, setActiveSubTab] = useState<SubTab>("members");
  const [showAddModal, setShowAddModal] = useState(false);
  const [newName, setNewName] = useState("");
  const [newUsername, setNewUsername] = useState("");
  const [newRole, setNewRole] = useState<StaffRole>(DEFAULT_ROLE);
  const [newBranch, setNewBranch] = useState<string>(DEFAULT_BRANCH);

  const toggleMemberStatus = (id: string) => setStaffList((list) => withStatusSwitched(list, id));

  const handleAddMember = (event: FormEvent<HTMLFormElement>) => {
    event.preventDefault();
    const member = newStaffMember({ name: newName, username: newUsername, role: newRole, branch: newBranch }, staffList);
    // A name or user name of spaces only is refused without a word; the dialog stays open.
    if (member === null) return;
    setStaffList((list) => [...list, member]);
    setShowAddModal(false);
    setNewName("");
    setNewUsername("");
  };

  const subTabs: { tab: SubTab; label: string }[] = [
    { tab: "members", label: `👤 قائمة الموظفين (${staffList.length})` },
    { tab: "permissions", label: "🛡️ مصفوفة الصلاحيات" },
    { tab: "audit", label: "📋 سجل النشاط والرقابة" },
  ];

  return (
    <section className="workstation__content" data-view="team" dir="rtl" aria-label="إدارة الموظفين والصلاحيات">
      <header style={headerStyle}>
        <div>
          <h2 style={{ margin: 0, fontSize: "1.3rem" }}>👥 إدارة الموظفين والصلاحيات</h2>
          <p style={{ margin: "0.25rem 0 0", fontSize: "0.875rem", color: "var(--ql-ink-muted)" }}>
            التحكم بفريق العمل، تعيين الصلاحيات، متابعة الورديات، وسجل الأمان الرقابي
          </p>
        </div>
        <button type="button" style={primaryButtonStyle} onClick={() => setShowAddModal(true)}>
          ➕ إضافة موظف جديد
        </button>
      </header>

      <SubTabBar
        tabs={subTabs}
        active={activeSubTab}
        onSelect={setActiveSubTab}
        dataName="subtab"
        style={subTabsStyle}
        tabStyle={{ marginBlockEnd: "-1px", padding: "0.6rem 1rem" }}
      />

      {activeSubTab === "members" && <StaffTable staff={staffList} onToggle={toggleMemberStatus} />}
      {activeSubTab === "permissions" && <PermissionTable />}
      {activeSubTab === "audit" && <AuditTable />}

      {showAddModal && (
        // The dialog opens with the caret in the name field, its first field; Escape leaves it open.
        <ModalDialog onClose={() => setShowAddModal(false)} escapeCloses={false} labelledBy="team-add-title" cardStyle={cardStyle}>
          <h3 id="team-add-title" style={{ margin: "0 0 1rem", fontSize: "1.15rem" }}>
            إضافة موظف جديد
          </h3>
          <form onSubmit={handleAddMember}>
            <div style={fieldStyle}>
              <label htmlFor="team-new-name" style={labelStyle}>
                اسم الموظف
              </label>
              <input
                id="team-new-name"
                style={inputStyle}
                required
                placeholder={NAME_PLACEHOLDER}
                value={newName}
                onChange={(event) => setNewName(event.target.value)}
              />
            </div>
            <div style={fieldStyle}>
              <label htmlFor="team-new-username" style={labelStyle}>
                اسم المستخدم
              </label>
              <input
                id="team-new-username"
                style={{ ...inputStyle, direction: "ltr", textAlign: "right" }}
                required
                autoComplete="off"
                // Written as text: Preact drops an attribute given false, and the engine would check spelling.
                spellCheck="false"
                placeholder={USERNAME_PLACEHOLDER}
                value={newUsername}
                onChange={(event) => setNewUsername(event.target.value)}
              />
            </div>
            <div style={fieldStyle}>
              <label htmlFor="team-new-role" style={labelStyle}>
                الدور الوظيفي
              </label>
              <select id="team-new-role" style={inputStyle} value={newRole} onChange={(event) => setNewRole(event.target.value as StaffRole)}>
                {ROLE_OPTIONS.map(({ role, label }) => (
                  <option key={role} value={role}>
                    {label}
                  </option>
                ))}
              </select>
            </div>
            <div style={fieldStyle}>
              <label htmlFor="team-new-branch" style={labelStyle}>
                الفرع المخصص
              </label>
              <select id="team-new-branch" style={inputStyle} value={newBranch} onChange={(event) => setNewBranch(event.target.value)}>
                {BRANCHES.map((branch) => (
                  <option key={branch} value={branch}>
                    {branch}
                  </option>
                ))}
              </select>
            </div>
            <div style={footerStyle}>
              <button type="button" style={secondaryButtonStyle} onClick={() => setShowAddModal(false)}>
                إلغاء
              </button>
              <button type="submit" style={primaryButtonStyle}>
                حفظ الموظف
              </button>
            </div>
          </form>
        </ModalDialog>
      )}
    </section>
  );
}
