// @vitest-environment jsdom
import { cleanup, render, screen, within } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { afterEach, describe, expect, it, vi } from "vitest";
import { TeamView } from "./TeamView";

// Role queries walk the accessibility tree, which jsdom makes slow on a small machine.
vi.setConfig({ testTimeout: 30_000 });

afterEach(() => {
  cleanup();
  vi.useRealTimers();
});

const ADD = "➕ إضافة موظف جديد";

function rows(): string[][] {
  const table = screen.getByRole("table");
  return within(table)
    .getAllByRole("row")
    .slice(1)
    .map((row) => within(row).getAllByRole("cell").map((cell) => cell.textContent ?? ""));
}

const membersTab = () => screen.getByRole("tab", { name: /^👤 قائمة الموظفين/ });
const dialog = () => screen.queryByRole("dialog");

async function openDialog(user: ReturnType<typeof userEvent.setup>) {
  await user.click(screen.getByRole("button", { name: ADD }));
  return screen.getByRole("dialog", { name: "إضافة موظف جديد" });
}

describe("the staff list", () => {
  it("shows the five sample members with their badges and switches", () => {
    render(<TeamView />);
    expect(screen.getByRole("heading", { level: 2 }).textContent).toBe("👥 إدارة الموظفين والصلاحيات");
    expect(membersTab().textContent).toBe("👤 قائمة الموظفين (5)");
    expect(membersTab().getAttribute("aria-selected")).toBe("true");
    expect(membersTab().style.color).toBe("rgb(2, 132, 199)");
    expect(membersTab().style.borderBlockEnd).toBe("3px solid #0284c7");
    expect(screen.getAllByRole("columnheader").map((h) => h.textContent)).toStrictEqual([
      "الاسم",
      "اسم المستخدم",
      "الدور الوظيفي",
      "الفرع",
      "آخر تسجيل دخول",
      "الحالة",
      "الإجراءات",
    ]);
    expect(rows()).toStrictEqual([
      ["عبدالله الشهري", "@abdullah", "مدير فرع", "الفرع الرئيسي", "2026-11-22 08:15", "نشط", "تعطيل الحساب"],
      ["فهد العتيبي", "@fahad", "كاشير", "الفرع الرئيسي", "2026-11-22 08:00", "نشط", "تعطيل الحساب"],
      ["نورة القحطاني", "@noura", "كاشير", "الفرع الرئيسي", "2026-11-21 15:55", "نشط", "تعطيل الحساب"],
      ["سعد الدوسري", "@saad", "أمين مخزن", "المستودع المركزي", "2026-11-22 07:45", "نشط", "تعطيل الحساب"],
      ["منى الزهراني", "@mona", "محاسب", "الإدارة العامة", "2026-11-19 12:30", "معطل", "تفعيل الحساب"],
    ]);
  });

  it("switches a member off and on again without touching the audit log", async () => {
    const user = userEvent.setup();
    render(<TeamView />);
    const first = () => screen.getAllByRole("row")[1]!;
    await user.click(within(first()).getByRole("button", { name: "تعطيل الحساب" }));
    expect(rows()[0]?.slice(5)).toStrictEqual(["معطل", "تفعيل الحساب"]);
    expect(rows()[1]?.slice(5)).toStrictEqual(["نشط", "تعطيل الحساب"]);
    expect(membersTab().textContent).toBe("👤 قائمة الموظفين (5)");
    await user.click(within(first()).getByRole("button", { name: "تفعيل الحساب" }));
    expect(rows()[0]?.slice(5)).toStrictEqual(["نشط", "تعطيل الحساب"]);

    await user.click(screen.getByRole("tab", { name: "📋 سجل النشاط والرقابة" }));
    expect(rows()).toHaveLength(5);
  });
});

describe("adding a member", () => {
  it("with only a name and user name gives an active cashier at the main branch, last", async () => {
    const user = userEvent.setup();
    render(<TeamView />);
    const card = await openDialog(user);
    expect(document.activeElement).toBe(within(card).getByLabelText("اسم الموظف"));
    expect(within(card).getByLabelText("اسم الموظف").getAttribute("placeholder")).toBe("مثال: سلطان الغامدي");
    expect(within(card).getByLabelText("اسم المستخدم").getAttribute("placeholder")).toBe("sultan");
    expect(within(card).getByLabelText("اسم المستخدم").getAttribute("spellcheck")).toBe("false");
    expect(within(card).getAllByRole("option").map((o) => o.textContent)).toStrictEqual([
      "كاشير",
      "مدير فرع",
      "أمين مخزن",
      "محاسب",
      "الفرع الرئيسي",
      "المستودع المركزي",
      "الإدارة العامة",
    ]);
    await user.type(within(card).getByLabelText("اسم الموظف"), " سلطان الغامدي ");
    await user.type(within(card).getByLabelText("اسم المستخدم"), "sultan{Enter}");
    expect(dialog()).toBeNull();
    expect(rows()).toHaveLength(6);
    expect(rows()[5]).toStrictEqual(["سلطان الغامدي", "@sultan", "كاشير", "الفرع الرئيسي", "لم يسجل دخول بعد", "نشط", "تعطيل الحساب"]);
    expect(membersTab().textContent).toBe("👤 قائمة الموظفين (6)");
  });

  it.each<[string, string, string]>([
    ["a user name of spaces", "سلطان الغامدي", "   "],
    ["a name of spaces", "   ", "sultan"],
  ])("refuses %s and keeps the dialog open", async (_case, name, username) => {
    const user = userEvent.setup();
    render(<TeamView />);
    const card = await openDialog(user);
    await user.type(within(card).getByLabelText("اسم الموظف"), name);
    await user.type(within(card).getByLabelText("اسم المستخدم"), username);
    await user.click(within(card).getByRole("button", { name: "حفظ الموظف" }));
    expect(dialog()).not.toBeNull();
    expect((within(card).getByLabelText("اسم الموظف") as HTMLInputElement).value).toBe(name);
    expect(rows()).toHaveLength(5);
  });

  it("leaves an empty field to the engine's required check", async () => {
    const user = userEvent.setup();
    render(<TeamView />);
    const card = await openDialog(user);
    const fields = [within(card).getByLabelText("اسم الموظف"), within(card).getByLabelText("اسم المستخدم")] as HTMLInputElement[];
    expect(fields.map((f) => f.required)).toStrictEqual([true, true]);
    expect(fields.map((f) => f.validity.valueMissing)).toStrictEqual([true, true]);
  });

  it("keeps the chosen role and branch for the next member, clears the texts, and allows a repeated user name", async () => {
    const user = userEvent.setup();
    render(<TeamView />);
    let card = await openDialog(user);
    await user.selectOptions(within(card).getByLabelText("الدور الوظيفي"), "مدير فرع");
    await user.selectOptions(within(card).getByLabelText("الفرع المخصص"), "المستودع المركزي");
    await user.type(within(card).getByLabelText("اسم الموظف"), "سلطان الغامدي");
    await user.type(within(card).getByLabelText("اسم المستخدم"), "fahad");
    await user.click(within(card).getByRole("button", { name: "حفظ الموظف" }));

    card = await openDialog(user);
    expect((within(card).getByLabelText("الدور الوظيفي") as HTMLSelectElement).value).toBe("manager");
    expect((within(card).getByLabelText("الفرع المخصص") as HTMLSelectElement).value).toBe("المستودع المركزي");
    expect((within(card).getByLabelText("اسم الموظف") as HTMLInputElement).value).toBe("");
    expect((within(card).getByLabelText("اسم المستخدم") as HTMLInputElement).value).toBe("");
    expect(rows()[5]?.slice(1, 4)).toStrictEqual(["@fahad", "مدير فرع", "المستودع المركزي"]);
    expect(rows()[1]?.[1]).toBe("@fahad");
  });

  it("cancel closes the dialog and keeps what was typed", async () => {
    const user = userEvent.setup();
    render(<TeamView />);
    let card = await openDialog(user);
    await user.type(within(card).getByLabelText("اسم الموظف"), "سلطان");
    await user.click(within(card).getByRole("button", { name: "إلغاء" }));
    expect(dialog()).toBeNull();
    expect(rows()).toHaveLength(5);
    card = await openDialog(user);
    expect((within(card).getByLabelText("اسم الموظف") as HTMLInputElement).value).toBe("سلطان");
  });

  it("opens from another sub-tab too; two members added in one millisecond stay apart", async () => {
    // Only the clock stands still; the event helpers' own timers still run.
    vi.useFakeTimers({ toFake: ["Date"] });
    vi.setSystemTime(Date.UTC(2026, 10, 22, 9, 30));
    const user = userEvent.setup();
    render(<TeamView />);
    await user.click(screen.getByRole("tab", { name: "🛡️ مصفوفة الصلاحيات" }));
    for (const name of ["أ", "ب"]) {
      const card = await openDialog(user);
      await user.type(within(card).getByLabelText("اسم الموظف"), name);
      await user.type(within(card).getByLabelText("اسم المستخدم"), "x{Enter}");
    }
    await user.click(membersTab());
    const added = () => screen.getAllByRole("row").slice(6);
    expect(added().map((row) => within(row).getAllByRole("cell")[0]?.textContent)).toStrictEqual(["أ", "ب"]);
    await user.click(within(added()[0]!).getByRole("button", { name: "تعطيل الحساب" }));
    expect(rows().slice(5).map((row) => row[5])).toStrictEqual(["معطل", "نشط"]);
  });
});

describe("the fixed tables", () => {
  it("shows the permission matrix with the role columns centred", async () => {
    const user = userEvent.setup();
    render(<TeamView />);
    await user.click(screen.getByRole("tab", { name: "🛡️ مصفوفة الصلاحيات" }));
    expect(screen.getAllByRole("table")).toHaveLength(1);
    expect(screen.getAllByRole("columnheader").map((h) => h.textContent)).toStrictEqual(["الصلاحية", "مدير الفرع", "الكاشير", "أمين المخزن", "المحاسب"]);
    const matrix = rows();
    expect(matrix.map((row) => row[0])).toStrictEqual([
      "تسجيل عمليات البيع وطباعة الفاتورة",
      "تطبيق خصم على الفاتورة أو المنتج",
      "تعديل سعر البيع يدوياً",
      "فتح درج الكاشير بدون عملية بيع",
      "استرجاع الفواتير واستبدال الأصناف",
      "إجراء الجرد وتعديل أرصدة المخزون",
      "إنشاء أوامر الشراء واعتماد الموردين",
      "الاطلاع على أرباح المتجر والتقارير المالية",
    ]);
    expect(matrix[1]).toStrictEqual(["تطبيق خصم على الفاتورة أو المنتج", "✅ مسموح", "⚠️ حتى 5%", "❌ ممنوع", "✅ مسموح"]);
    expect(matrix[5]).toStrictEqual(["إجراء الجرد وتعديل أرصدة المخزون", "✅ مسموح", "❌ ممنوع", "✅ مسموح", "🔒 مراجعة فقط"]);
    expect(matrix[6]?.[3]).toBe("🔒 طلب فقط");
    const cells = within(screen.getAllByRole("row")[1]!).getAllByRole("cell");
    expect(cells.map((cell) => cell.style.textAlign)).toStrictEqual(["", "center", "center", "center", "center"]);
  });

  it("shows the audit log newest first with its security levels", async () => {
    const user = userEvent.setup();
    render(<TeamView />);
    await user.click(screen.getByRole("tab", { name: "📋 سجل النشاط والرقابة" }));
    expect(screen.getAllByRole("columnheader").map((h) => h.textContent)).toStrictEqual(["التاريخ والوقت", "الموظف", "العملية", "الهدف / التفاصيل", "مستوى الأمان"]);
    expect(rows()).toStrictEqual([
      ["2026-11-22 14:30", "فهد العتيبي", "إتمام عملية بيع", "INV-2026-0891 (345.00 ر.س)", "عادي"],
      ["2026-11-22 13:15", "عبدالله الشهري", "موافقة على خصم استثنائي (15%)", "INV-2026-0888", "استثنائي"],
      ["2026-11-22 11:40", "سعد الدوسري", "تسجيل استلام شحنة مشتريات", "PO-2026-001", "عادي"],
      ["2026-11-22 08:00", "فهد العتيبي", "فتح وردية كاشير", "SH-2026-112 (افتتاحي 500.00 ر.س)", "عادي"],
      ["2026-11-21 21:10", "نورة القحطاني", "فتح درج النقدية يدويًا بدون بيع", "صندوق رقم 2", "تنبيه أمني"],
    ]);
  });
});

it("starts again from the sample rows each time it is mounted", async () => {
  const user = userEvent.setup();
  const first = render(<TeamView />);
  await user.click(screen.getAllByRole("button", { name: "تعطيل الحساب" })[0]!);
  const card = await openDialog(user);
  await user.type(within(card).getByLabelText("اسم الموظف"), "سلطان الغامدي");
  await user.type(within(card).getByLabelText("اسم المستخدم"), "sultan{Enter}");
  await user.click(screen.getByRole("tab", { name: "📋 سجل النشاط والرقابة" }));
  first.unmount();

  render(<TeamView />);
  expect(membersTab().getAttribute("aria-selected")).toBe("true");
  expect(rows()).toHaveLength(5);
  expect(rows()[0]?.[5]).toBe("نشط");
});
