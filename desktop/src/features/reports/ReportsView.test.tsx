// @vitest-environment jsdom
import { cleanup, render, screen } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { formatSar } from "../../shared/money";
import { ReportsView } from "./ReportsView";

const downloads: string[] = [];

beforeEach(() => {
  downloads.length = 0;
  URL.createObjectURL = vi.fn(() => "blob:app://localhost/report");
  URL.revokeObjectURL = vi.fn();
  vi.spyOn(HTMLAnchorElement.prototype, "click").mockImplementation(function (this: HTMLAnchorElement) {
    downloads.push(this.download);
  });
});

afterEach(() => {
  cleanup();
  vi.restoreAllMocks();
});

const rows = () => [...document.querySelectorAll("tbody tr")].map((row) => [...row.querySelectorAll("td")].map((td) => td.textContent));
const cards = () => [...document.querySelectorAll("[data-card]")].map((card) => [...card.children].map((c) => c.textContent));
const badges = () =>
  [...document.querySelectorAll<HTMLElement>("[data-badge]")].map((b) => [b.textContent, b.style.background, b.style.color]);

describe("reports", () => {
  it("opens on the sales report with its fixed cards, rows and payment badges", () => {
    render(<ReportsView />);
    expect(screen.getByRole("tab", { selected: true }).textContent).toBe("📈 تقرير المبيعات والفواتير");
    expect(cards()).toEqual([
      ["إجمالي المبيعات", formatSar("2515.50")],
      ["عدد الفواتير", "5 فواتير"],
      ["متوسط الفاتورة", formatSar("503.10")],
      ["مبيعات البطاقة / شبكة", formatSar("1945.50")],
    ]);
    expect(rows()[0]).toEqual(["INV-2026-0891", "2026-11-22 14:30", "فهد العتيبي", "بطاقة / شبكة", "4", formatSar("345.00")]);
    expect(rows()[2]![2]).toBe("نورة القحطاني");
    expect(badges().slice(0, 4)).toEqual([
      ["بطاقة / شبكة", "rgb(220, 252, 231)", "rgb(22, 101, 52)"],
      ["نقدي", "rgb(254, 249, 195)", "rgb(133, 77, 14)"],
      ["بطاقة / شبكة", "rgb(220, 252, 231)", "rgb(22, 101, 52)"],
      ["مقسم", "rgb(254, 249, 195)", "rgb(133, 77, 14)"],
    ]);
  });

  it("the inventory report shows stock in pieces and movement badges", async () => {
    const user = userEvent.setup();
    render(<ReportsView />);
    await user.click(screen.getByRole("tab", { name: "📦 تقييم وحركة المخزون" }));
    expect(cards().map(([title]) => title)).toEqual([
      "إجمالي قيمة المخزون (سعر البيع)",
      "تكلفة المخزون الإجمالية",
      "الأرباح المتوقعة",
      "أصناف منخفضة المخزون",
    ]);
    expect(cards()[1]![1]).toBe(formatSar("37240.00"));
    expect(rows()[2]).toEqual(["تي شيرت قطن مصري أسود", "6281001003", "3 قطعة", formatSar("45.00"), formatSar("75.00"), formatSar("225.00"), "منخفض"]);
    expect(badges().map(([label]) => label)).toEqual(["سريع الحركة", "طبيعي", "منخفض", "طبيعي", "راكد"]);
  });

  it("the shifts report has no cards and marks each variance", async () => {
    const user = userEvent.setup();
    render(<ReportsView />);
    await user.click(screen.getByRole("tab", { name: "🧾 تقارير الورديات (Z-Report)" }));
    expect(cards()).toEqual([]);
    expect(rows()[0]!.slice(0, 4)).toEqual(["SH-2026-112", "فهد العتيبي", "الفرع الرئيسي", "2026-11-22 08:00 إلى 2026-11-22 16:00"]);
    expect(badges()).toEqual([
      ["مطابق", "rgb(220, 252, 231)", "rgb(22, 101, 52)"],
      ["10.00 ر.س", "rgb(254, 249, 195)", "rgb(133, 77, 14)"],
      ["-10.00 ر.س", "rgb(254, 226, 226)", "rgb(153, 27, 27)"],
    ]);
  });

  it("exports the active report under the chosen range; the branch changes nothing", async () => {
    const user = userEvent.setup();
    render(<ReportsView />);
    const exportButton = screen.getByRole("button", { name: "📥 تصدير Excel (CSV)" });
    await user.click(exportButton);
    const salesRows = rows();
    await user.selectOptions(screen.getByRole("combobox", { name: "الفرع" }), "main");
    expect(rows()).toEqual(salesRows);
    await user.click(exportButton);
    await user.selectOptions(screen.getByRole("combobox", { name: "الفترة" }), "week");
    await user.click(screen.getByRole("tab", { name: "📦 تقييم وحركة المخزون" }));
    await user.click(exportButton);
    await user.selectOptions(screen.getByRole("combobox", { name: "الفترة" }), "all");
    await user.click(screen.getByRole("tab", { name: "🧾 تقارير الورديات (Z-Report)" }));
    await user.click(exportButton);
    expect(downloads).toEqual(["sales_report_today.csv", "sales_report_today.csv", "inventory_valuation_week.csv", "shifts_zreport_all.csv"]);
  });

  it("prints the window", async () => {
    const print = vi.fn();
    vi.stubGlobal("print", print);
    const user = userEvent.setup();
    render(<ReportsView />);
    await user.click(screen.getByRole("button", { name: "🖨️ طباعة التقرير" }));
    expect(print).toHaveBeenCalledTimes(1);
    vi.unstubAllGlobals();
  });
});
