import { describe, expect, it } from "vitest";
import {
  INITIAL_STAFF,
  NEVER_SIGNED_IN,
  SAMPLE_LOGS,
  auditBadge,
  getRoleBadge,
  newStaffMember,
  statusBadge,
  withStatusSwitched,
  type NewMemberForm,
  type StaffRole,
} from "./team-data";

const NOW = Date.UTC(2026, 10, 22, 9, 30);
const form = (fields: Partial<NewMemberForm>): NewMemberForm => ({ name: "", username: "", role: "cashier", branch: "الفرع الرئيسي", ...fields });

describe("the add-member rule", () => {
  it.each<[string, Partial<NewMemberForm>]>([
    ["a name of spaces", { name: "   ", username: "sultan" }],
    ["a user name of spaces", { name: "سلطان الغامدي", username: "  " }],
    ["a user name of tabs and a line break", { name: "سلطان الغامدي", username: "\t\n" }],
    ["both empty", {}],
  ])("refuses %s", (_case, fields) => {
    expect(newStaffMember(form(fields), INITIAL_STAFF, NOW)).toBeNull();
  });

  it("makes an active member who never signed in, trimmed but otherwise as typed", () => {
    const member = newStaffMember(form({ name: "  سلطان الغامدي ", username: " Sultan.G ", role: "manager", branch: "المستودع المركزي" }), INITIAL_STAFF, NOW);
    expect(member).toStrictEqual({
      id: `u_${NOW}`,
      name: "سلطان الغامدي",
      username: "Sultan.G",
      role: "manager",
      branch: "المستودع المركزي",
      isActive: true,
      lastLogin: NEVER_SIGNED_IN,
    });
  });

  it("lets two members share a user name, but never an id", () => {
    const first = newStaffMember(form({ name: "أ", username: "fahad" }), INITIAL_STAFF, NOW);
    expect(first?.username).toBe(INITIAL_STAFF[1]?.username);
    const second = newStaffMember(form({ name: "ب", username: "fahad" }), [...INITIAL_STAFF, first!], NOW);
    expect(second?.id).toBe(`u_${NOW + 1}`);
  });
});

describe("switching a member", () => {
  it("flips only that member and can be undone", () => {
    const off = withStatusSwitched(INITIAL_STAFF, "u1");
    expect(off.map((m) => m.isActive)).toStrictEqual([false, true, true, true, false]);
    expect(off.slice(1)).toStrictEqual(INITIAL_STAFF.slice(1));
    expect(withStatusSwitched(off, "u1")).toStrictEqual(INITIAL_STAFF);
    expect(INITIAL_STAFF[0]?.isActive).toBe(true);
  });

  it("leaves the list alone for an unknown id", () => {
    expect(withStatusSwitched(INITIAL_STAFF, "u_missing")).toStrictEqual(INITIAL_STAFF);
  });
});

describe("badges", () => {
  it.each<[StaffRole, string, string, string]>([
    ["manager", "مدير فرع", "#f3e8ff", "#6b21a8"],
    ["cashier", "كاشير", "#dbeafe", "#1e40af"],
    ["stock_keeper", "أمين مخزن", "#fef3c7", "#92400e"],
    ["accountant", "محاسب", "#dcfce7", "#166534"],
  ])("role %s", (role, label, background, color) => {
    expect(getRoleBadge(role)).toStrictEqual({ label, background, color });
  });

  it.each<[boolean, string, string, string, string]>([
    [true, "نشط", "#dcfce7", "#166534", "تعطيل الحساب"],
    [false, "معطل", "#fee2e2", "#991b1b", "تفعيل الحساب"],
  ])("status %s", (isActive, label, background, color, action) => {
    expect(statusBadge(isActive)).toStrictEqual({ label, background, color, action });
  });

  it.each<[string, string, string, string]>([
    ["success", "عادي", "#dcfce7", "#166534"],
    ["warning", "استثنائي", "#fef9c3", "#854d0e"],
    ["alert", "تنبيه أمني", "#fee2e2", "#991b1b"],
    ["something else", "تنبيه أمني", "#fee2e2", "#991b1b"],
  ])("audit status %s", (status, label, background, color) => {
    expect(auditBadge(status)).toStrictEqual({ label, background, color });
  });
});

describe("sample rows", () => {
  it("name each audit entry's staff member by the sample list's name", () => {
    const byId = Object.fromEntries(INITIAL_STAFF.map((m) => [m.id, m.name]));
    expect(SAMPLE_LOGS.map((entry) => entry.staffName)).toStrictEqual([byId.u2, byId.u1, byId.u4, byId.u2, byId.u3]);
  });

  it("give the staff Arabic names and lower-case Latin user names", () => {
    for (const member of INITIAL_STAFF) {
      expect(member.name).toMatch(/^[\u0600-\u06ff ]+$/);
      expect(member.username).toMatch(/^[a-z]+$/);
    }
  });
});
