// @vitest-environment jsdom
import { cleanup, fireEvent, render, screen, within } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { afterEach, describe, expect, it, vi } from "vitest";
import { formatSar } from "../../shared/money";
import { AMOUNT_MESSAGE, QUANTITY_MESSAGE } from "../../shared/number-fields";
import { OVER_BALANCE_MESSAGE } from "./purchasing-logic";
import { PurchasingView } from "./PurchasingView";

afterEach(() => {
  cleanup();
  vi.useRealTimers();
});

const rows = () => [...document.querySelectorAll("tbody tr")];
const cells = (row: Element) => [...row.querySelectorAll("td")].map((td) => td.textContent);
const dialog = () => screen.getByRole("dialog");
const field = (name: string) => document.querySelector<HTMLInputElement>(`[name="${name}"]`)!;

function setup() {
  const user = userEvent.setup();
  render(<PurchasingView />);
  return user;
}

describe("orders", () => {
  it("shows the sample orders with their stored totals and badges", () => {
    setup();
    expect(screen.getByRole("button", { name: "📋 أوامر الشراء (2)" })).toBeTruthy();
    expect(screen.getByRole("button", { name: "🏢 قاعدة الموردين (3)" })).toBeTruthy();
    expect(rows().map(cells)).toEqual([
      ["PO-2026-001", "شركة النسيج الذهبي للملابس الجاهزة", "2026-11-18", "300 قطعة (2 أصناف)", formatSar("18500.00"), "تم الاستلام", "✓ مكتمل"],
      ["PO-2026-002", "مؤسسة الأناقة للأحذية والجلود", "2026-11-20", "40 قطعة (1 أصناف)", formatSar("6800.00"), "بانتظار الاستلام", "استلام ومطابقة"],
    ]);
    expect(rows()[1]!.querySelector(".workstation__badge")!.className).toBe("workstation__badge workstation__badge--shift");
  });

  it("receiving po2 marks it received and complete", async () => {
    const user = setup();
    await user.click(screen.getByRole("button", { name: "استلام ومطابقة" }));
    const row = rows()[1]!;
    expect(row.querySelector(".workstation__badge")!.className).toBe("workstation__badge workstation__badge--online");
    expect(cells(row).slice(5)).toEqual(["تم الاستلام", "✓ مكتمل"]);
  });

  it("a new order goes first as PO-2026-003 with the UTC date, and only the item name is cleared", async () => {
    vi.useFakeTimers({ toFake: ["Date"] });
    vi.setSystemTime(new Date("2026-11-23T01:30:00+03:00"));
    const user = setup();
    await user.click(screen.getByRole("button", { name: "+ إنشاء أمر شراء جديد" }));
    const save = within(dialog()).getByRole("button", { name: "حفظ أمر الشراء" }) as HTMLButtonElement;
    expect(save.disabled).toBe(true);
    expect(within(dialog()).getByText(/الإجمالي المقدر/).textContent).toBe(`الإجمالي المقدر: ${formatSar("500.00")}`);

    await user.selectOptions(within(dialog()).getByRole("combobox"), "s3");
    await user.type(field("po-item"), "  ساعة يد كلاسيك  ");
    fireEvent.input(field("po-quantity"), { target: { value: "7" } });
    await user.clear(field("po-cost"));
    await user.type(field("po-cost"), "0.15");
    expect(within(dialog()).getByText(/الإجمالي المقدر/).textContent).toBe(`الإجمالي المقدر: ${formatSar("1.05")}`);
    await user.click(save);

    expect(screen.queryByRole("dialog")).toBeNull();
    expect(cells(rows()[0]!)).toEqual([
      "PO-2026-003", "شركة الخليج للإكسسوارات", "2026-11-22", "7 قطعة (1 أصناف)", formatSar("1.05"), "بانتظار الاستلام", "استلام ومطابقة",
    ]);
    expect(screen.getByRole("button", { name: "📋 أوامر الشراء (3)" })).toBeTruthy();

    await user.click(screen.getByRole("button", { name: "+ إنشاء أمر شراء جديد" }));
    expect([field("po-item").value, field("po-quantity").value, field("po-cost").value]).toEqual(["", "7", "0.15"]);
    expect((within(dialog()).getByRole("combobox") as HTMLSelectElement).value).toBe("s3");
  });

  const estimate = () => within(dialog()).getByText(/الإجمالي المقدر/).textContent;
  const saveOrder = () => within(dialog()).getByRole("button", { name: "حفظ أمر الشراء" }) as HTMLButtonElement;
  const refusal = (name: string) => document.querySelector(`[data-refusal="${name}"]`)?.textContent ?? null;

  it.each([
    ["", "po-quantity"],
    ["0", "po-quantity"],
    ["-", "po-quantity"],
    ["-3", "po-quantity"],
    ["2.7", "po-quantity"],
    ["abc", "po-cost"],
    ["1e21", "po-cost"],
    ["0", "po-cost"],
    ["-5", "po-cost"],
    ["0.145", "po-cost"],
  ])("%j in %s is refused beside the field, with no estimate and no saving", async (typed, name) => {
    const user = setup();
    await user.click(screen.getByRole("button", { name: "+ إنشاء أمر شراء جديد" }));
    await user.type(field("po-item"), "حزام جلد");
    await user.clear(field(name));
    if (typed) await user.type(field(name), typed);
    expect(field(name).value).toBe(typed);
    const message = name === "po-quantity" ? QUANTITY_MESSAGE : AMOUNT_MESSAGE;
    expect(refusal(name)).toBe(message);
    expect(field(name).getAttribute("aria-invalid")).toBe("true");
    expect(document.getElementById(field(name).getAttribute("aria-describedby")!)?.textContent).toBe(message);
    expect(estimate()).toBe("الإجمالي المقدر: —");
    expect(saveOrder().disabled).toBe(true);
    fireEvent.click(saveOrder());
    expect(rows()).toHaveLength(2);
    expect(screen.getByRole("dialog")).toBeTruthy();
  });

  it("Arabic-Indic and Eastern Arabic digits read as ASCII ones, and the order keeps them so", async () => {
    const user = setup();
    await user.click(screen.getByRole("button", { name: "+ إنشاء أمر شراء جديد" }));
    await user.type(field("po-item"), "حزام جلد");
    await user.clear(field("po-quantity"));
    await user.type(field("po-quantity"), "۱٢");
    await user.clear(field("po-cost"));
    await user.type(field("po-cost"), "٤٥٫٥");
    expect([refusal("po-quantity"), refusal("po-cost")]).toStrictEqual([null, null]);
    expect(estimate()).toBe(`الإجمالي المقدر: ${formatSar("546.00")}`);
    await user.click(saveOrder());
    expect(cells(rows()[0]!).slice(3, 5)).toEqual(["12 قطعة (1 أصناف)", formatSar("546.00")]);
  });

  it("a number field selects its text when it takes the focus, so that typing replaces it", async () => {
    const user = setup();
    await user.click(screen.getByRole("button", { name: "+ إنشاء أمر شراء جديد" }));
    await user.tab();
    await user.tab();
    expect(document.activeElement).toBe(field("po-quantity"));
    expect([field("po-quantity").selectionStart, field("po-quantity").selectionEnd]).toStrictEqual([0, 2]);
    await user.keyboard("25");
    await user.tab();
    expect(document.activeElement).toBe(field("po-cost"));
    await user.keyboard("40");
    expect([field("po-quantity").value, field("po-cost").value]).toStrictEqual(["25", "40"]);
    expect(estimate()).toBe(`الإجمالي المقدر: ${formatSar("1000.00")}`);
  });

  it("the tenth row is PO-2026-0010", async () => {
    const user = setup();
    await user.click(screen.getByRole("button", { name: "+ إنشاء أمر شراء جديد" }));
    for (let n = 0; n < 8; n++) {
      if (n > 0) await user.click(screen.getByRole("button", { name: "+ إنشاء أمر شراء جديد" }));
      await user.type(field("po-item"), `صنف ${n}`);
      await user.click(within(dialog()).getByRole("button", { name: "حفظ أمر الشراء" }));
    }
    expect(cells(rows()[0]!)[0]).toBe("PO-2026-0010");
    expect(cells(rows()[1]!)[0]).toBe("PO-2026-009");
  });
});

describe("suppliers", () => {
  it("shows balances in red with a payment button, or green with no dues", async () => {
    const user = setup();
    await user.click(screen.getByRole("button", { name: "🏢 قاعدة الموردين (3)" }));
    expect(rows().map(cells)).toEqual([
      ["شركة النسيج الذهبي للملابس الجاهزة", "0551234567", "عبدالله الشمري", formatSar("12400.00"), "سداد دفعة"],
      ["مؤسسة الأناقة للأحذية والجلود", "0569876543", "سلطان الدوسري", formatSar("6800.00"), "سداد دفعة"],
      ["شركة الخليج للإكسسوارات", "0543217890", "ريم الزهراني", formatSar("0.00"), "لا توجد مستحقات"],
    ]);
    const balances = rows().map((row) => (row.querySelectorAll("td")[3] as HTMLElement).style.color);
    expect(balances).toEqual(["rgb(220, 38, 38)", "rgb(220, 38, 38)", "rgb(22, 163, 74)"]);
    expect(screen.getByRole("button", { name: "+ إضافة مورد جديد" })).toBeTruthy();
  });

  it("a supplier saved with only a name gets the placeholder phone and contact and owes nothing", async () => {
    const user = setup();
    await user.click(screen.getByRole("button", { name: "🏢 قاعدة الموردين (3)" }));
    await user.click(screen.getByRole("button", { name: "+ إضافة مورد جديد" }));
    const save = within(dialog()).getByRole("button", { name: "حفظ المورد" }) as HTMLButtonElement;
    await user.type(field("supplier-name"), "   ");
    expect(save.disabled).toBe(true);
    await user.type(field("supplier-phone"), "   ");
    await user.type(field("supplier-name"), "مصنع الوفاء للملابس ");
    await user.click(save);
    expect(screen.queryByRole("dialog")).toBeNull();
    expect(cells(rows()[3]!)).toEqual(["مصنع الوفاء للملابس", "05XXXXXXXX", "المسؤول التجاري", formatSar("0.00"), "لا توجد مستحقات"]);
    await user.click(screen.getByRole("button", { name: "📋 أوامر الشراء (2)" }));
    await user.click(screen.getByRole("button", { name: "+ إنشاء أمر شراء جديد" }));
    expect([...document.querySelectorAll("option")].map((o) => o.textContent).at(-1)).toBe("مصنع الوفاء للملابس");
  });

  it("two suppliers saved within one millisecond stay two: an order for the second goes to the second", async () => {
    vi.useFakeTimers({ toFake: ["Date"] });
    vi.setSystemTime(new Date("2026-11-23T10:00:00+03:00"));
    const user = setup();
    await user.click(screen.getByRole("button", { name: "🏢 قاعدة الموردين (3)" }));
    for (const name of ["مؤسسة الأولى", "مؤسسة الثانية"]) {
      await user.click(screen.getByRole("button", { name: /إضافة مورد جديد/ }));
      await user.type(field("supplier-name"), name);
      await user.click(within(dialog()).getByRole("button", { name: "حفظ المورد" }));
    }
    await user.click(screen.getByRole("button", { name: "📋 أوامر الشراء (2)" }));
    await user.click(screen.getByRole("button", { name: "+ إنشاء أمر شراء جديد" }));
    const select = within(dialog()).getByRole("combobox") as HTMLSelectElement;
    const second = [...select.options].find((option) => option.textContent === "مؤسسة الثانية")!;
    await user.selectOptions(select, second);
    await user.type(field("po-item"), "عباءة");
    await user.click(within(dialog()).getByRole("button", { name: "حفظ أمر الشراء" }));
    expect(cells(rows()[0]!)[1]).toBe("مؤسسة الثانية");
  });

  const payButton = () => within(dialog()).getByRole("button", { name: "تأكيد السداد وتحديث الحساب" }) as HTMLButtonElement;

  it("the payment opens with the balance selected: a typed 5 pays 5.00", async () => {
    const user = setup();
    await user.click(screen.getByRole("button", { name: "🏢 قاعدة الموردين (3)" }));
    await user.click(within(rows()[0]! as HTMLElement).getByRole("button", { name: "سداد دفعة" }));
    const amount = field("payment-amount");
    expect(document.activeElement).toBe(amount);
    expect([amount.value, amount.selectionStart, amount.selectionEnd]).toStrictEqual(["12400.00", 0, 8]);
    await user.keyboard("5");
    expect(amount.value).toBe("5");
    await user.click(payButton());
    expect(screen.queryByRole("dialog")).toBeNull();
    expect(cells(rows()[0]!)[3]).toBe(formatSar("12395.00"));
  });

  it("paying 2500.55 of 6800.00 leaves 4299.45; the whole balance leaves 0.00 and no dues", async () => {
    const user = setup();
    await user.click(screen.getByRole("button", { name: "🏢 قاعدة الموردين (3)" }));
    await user.click(within(rows()[1]! as HTMLElement).getByRole("button", { name: "سداد دفعة" }));
    expect(field("payment-amount").value).toBe("6800.00");
    expect(dialog().textContent).toContain(`الرصيد القائم: ${formatSar("6800.00")}`);
    await user.clear(field("payment-amount"));
    await user.type(field("payment-amount"), "2500.55");
    await user.click(payButton());
    expect(screen.queryByRole("dialog")).toBeNull();
    expect(cells(rows()[1]!)[3]).toBe(formatSar("4299.45"));

    await user.click(within(rows()[0]! as HTMLElement).getByRole("button", { name: "سداد دفعة" }));
    await user.click(payButton());
    expect(cells(rows()[0]!).slice(3)).toEqual([formatSar("0.00"), "لا توجد مستحقات"]);
  });

  it.each<[string, string]>([
    ["", AMOUNT_MESSAGE],
    ["abc", AMOUNT_MESSAGE],
    ["0", AMOUNT_MESSAGE],
    ["-5", AMOUNT_MESSAGE],
    ["12400.005", AMOUNT_MESSAGE],
    ["20000", OVER_BALANCE_MESSAGE],
    ["12400.01", OVER_BALANCE_MESSAGE],
  ])("a payment of %j is refused beside the field and the dialog stays", async (amount, message) => {
    const user = setup();
    await user.click(screen.getByRole("button", { name: "🏢 قاعدة الموردين (3)" }));
    await user.click(within(rows()[0]! as HTMLElement).getByRole("button", { name: "سداد دفعة" }));
    await user.clear(field("payment-amount"));
    if (amount) await user.type(field("payment-amount"), amount);
    expect(document.querySelector('[data-refusal="payment-amount"]')?.textContent).toBe(message);
    expect(payButton().disabled).toBe(true);
    fireEvent.click(payButton());
    expect(screen.getByRole("dialog")).toBeTruthy();
    expect(cells(rows()[0]!)[3]).toBe(formatSar("12400.00"));
  });
});

describe("dialogs", () => {
  it("closing with ✕ keeps what was typed; the payment dialog takes the balance afresh", async () => {
    const user = setup();
    await user.click(screen.getByRole("button", { name: "🏢 قاعدة الموردين (3)" }));
    await user.click(screen.getByRole("button", { name: "+ إضافة مورد جديد" }));
    await user.type(field("supplier-name"), "مصنع الوفاء");
    await user.click(within(dialog()).getByRole("button", { name: "إغلاق" }));
    expect(screen.queryByRole("dialog")).toBeNull();
    await user.click(screen.getByRole("button", { name: "+ إضافة مورد جديد" }));
    expect(field("supplier-name").value).toBe("مصنع الوفاء");
    await user.click(within(dialog()).getByRole("button", { name: "إلغاء" }));

    await user.click(within(rows()[0]! as HTMLElement).getByRole("button", { name: "سداد دفعة" }));
    await user.clear(field("payment-amount"));
    await user.type(field("payment-amount"), "100");
    await user.click(within(dialog()).getByRole("button", { name: "إلغاء" }));
    await user.click(within(rows()[0]! as HTMLElement).getByRole("button", { name: "سداد دفعة" }));
    expect(field("payment-amount").value).toBe("12400.00");
  });
});

describe("search and lifetime", () => {
  it("one search text serves both sub-tabs", async () => {
    const user = setup();
    const search = screen.getByRole("searchbox");
    expect(search.getAttribute("placeholder")).toBe("بحث برقم أمر الشراء أو اسم المورد...");
    await user.type(search, "po-2026-00");
    expect(rows()).toHaveLength(2);
    await user.clear(search);
    await user.type(search, "0569");
    expect(rows()).toHaveLength(0);
    await user.click(screen.getByRole("button", { name: "🏢 قاعدة الموردين (3)" }));
    expect((screen.getByRole("searchbox") as HTMLInputElement).value).toBe("0569");
    expect(screen.getByRole("searchbox").getAttribute("placeholder")).toBe("بحث في الموردين بالاسم أو رقم الجوال...");
    expect(rows().map((row) => cells(row)[0])).toEqual(["مؤسسة الأناقة للأحذية والجلود"]);
  });

  it("a new mount starts from the sample rows again", async () => {
    const user = setup();
    await user.click(screen.getByRole("button", { name: "استلام ومطابقة" }));
    cleanup();
    render(<PurchasingView />);
    expect(cells(rows()[1]!)[5]).toBe("بانتظار الاستلام");
  });
});
