import { useState, type CSSProperties, type ReactNode } from "react";
import { Ltr } from "../../shared/Ltr";
import { formatSar } from "../../shared/money";
import { SubTabBar } from "../../shared/SubTabBar";
import { exportCsv } from "./csv";
import { reportExport } from "./report-export";
import {
  PAYMENT_BADGES,
  SAMPLE_INVENTORY_VALUATION,
  SAMPLE_SALES,
  SAMPLE_SHIFTS,
  stockBadge,
  varianceBadge,
  type Badge,
  type ReportTab,
} from "./reports-data";

export type { ReportTab } from "./reports-data";

type DateRange = "today" | "week" | "month" | "all";
type Branch = "all" | "main";

const REPORT_TABS: readonly { tab: ReportTab; label: string }[] = [
  { tab: "sales", label: "📈 تقرير المبيعات والفواتير" },
  { tab: "inventory", label: "📦 تقييم وحركة المخزون" },
  { tab: "shifts", label: "🧾 تقارير الورديات (Z-Report)" },
];

// Fixed figures of the report's period, not sums of the rows on the page. Money is
// kept as a decimal string and formatted when shown; counts are plain texts.
type Card = { title: string; money: string } | { title: string; text: string };

const SALES_CARDS: readonly Card[] = [
  { title: "إجمالي المبيعات", money: "2515.50" },
  { title: "عدد الفواتير", text: "5 فواتير" },
  { title: "متوسط الفاتورة", money: "503.10" },
  { title: "مبيعات البطاقة / شبكة", money: "1945.50" },
];
const INVENTORY_CARDS: readonly Card[] = [
  { title: "إجمالي قيمة المخزون (سعر البيع)", money: "58260.00" },
  { title: "تكلفة المخزون الإجمالية", money: "37240.00" },
  { title: "الأرباح المتوقعة", money: "21020.00" },
  { title: "أصناف منخفضة المخزون", text: "1 صنف" },
];

const selectStyle: CSSProperties = {
  border: "1px solid var(--ql-line)",
  borderRadius: "var(--ql-radius)",
  padding: "0.5rem 0.75rem",
  font: "inherit",
  fontSize: "0.9rem",
  background: "var(--ql-surface)",
  color: "var(--ql-ink)",
};
const actionStyle: CSSProperties = {
  border: "none",
  borderRadius: "var(--ql-radius)",
  padding: "0.5rem 1rem",
  font: "inherit",
  fontSize: "0.9rem",
  fontWeight: 600,
  cursor: "pointer",
  color: "#fff",
};
// Borders as the sticky-end-column class sets them: separate, so that the last column keeps its own.
const tableStyle: CSSProperties = { width: "100%", fontSize: "0.9rem", textAlign: "start" };
const headCellStyle: CSSProperties = {
  padding: "0.65rem 0.85rem",
  fontWeight: 600,
  // The tint over the ground, not through to it: the last column's head stays opaque while rows scroll under it.
  background: "linear-gradient(#00000008, #00000008), var(--ql-surface)",
  borderBlockEnd: "1px solid var(--ql-line)",
  textAlign: "start",
  whiteSpace: "nowrap",
};
const cellStyle: CSSProperties = { padding: "0.65rem 0.85rem", borderBlockEnd: "1px solid var(--ql-line)" };
const codeCellStyle: CSSProperties = { ...cellStyle, fontWeight: 600, fontFamily: "ui-monospace, monospace", whiteSpace: "nowrap" };

function BadgeChip({ badge, children }: { badge: Badge; children?: ReactNode }) {
  return (
    <span
      data-badge
      style={{
        display: "inline-block",
        padding: "0.15rem 0.6rem",
        borderRadius: "9999px",
        fontSize: "0.8rem",
        fontWeight: 600,
        background: badge.background,
        color: badge.color,
        whiteSpace: "nowrap",
      }}
    >
      {children ?? badge.label}
    </span>
  );
}

/** The stored variance keeps its sign in front of its digits; the currency follows it. */
function VarianceChip({ varianceSar }: { varianceSar: string }) {
  const badge = varianceBadge(varianceSar);
  if (varianceSar === "0.00") return <BadgeChip badge={badge} />;
  return (
    <BadgeChip badge={badge}>
      <Ltr>{varianceSar}</Ltr> ر.س
    </BadgeChip>
  );
}

function Cards({ cards }: { cards: readonly Card[] }) {
  return (
    <div style={{ flexShrink: 0, display: "grid", gridTemplateColumns: "repeat(auto-fit, minmax(140px, 1fr))", gap: "0.85rem" }}>
      {cards.map((card) => (
        <div
          key={card.title}
          data-card
          style={{ border: "1px solid var(--ql-line)", borderRadius: "var(--ql-radius)", padding: "0.85rem 1rem", background: "var(--ql-surface)" }}
        >
          <div style={{ fontSize: "0.8rem", color: "var(--ql-ink-muted)" }}>{card.title}</div>
          <div style={{ fontSize: "1.25rem", fontWeight: 700, color: "var(--ql-accent)" }}>{"money" in card ? formatSar(card.money) : card.text}</div>
        </div>
      ))}
    </div>
  );
}

function Table({ head, children }: { head: readonly string[]; children: ReactNode }) {
  return (
    <div style={{ flexShrink: 0, border: "1px solid var(--ql-line)", borderRadius: "var(--ql-radius)", overflowX: "auto", background: "var(--ql-surface)" }}>
      <table className="sticky-end-column" style={tableStyle}>
        <thead>
          <tr>
            {head.map((title) => (
              <th key={title} style={headCellStyle}>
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

function SalesReport() {
  return (
    <>
      <Cards cards={SALES_CARDS} />
      <Table head={["رقم الفاتورة", "التاريخ والوقت", "الكاشير", "طريقة الدفع", "عدد الأصناف", "الإجمالي"]}>
        {SAMPLE_SALES.map((sale) => (
          <tr key={sale.id}>
            <td style={codeCellStyle}>{sale.invoiceNumber}</td>
            <td style={cellStyle}>
              <Ltr>{sale.timestamp}</Ltr>
            </td>
            <td style={cellStyle}>{sale.cashierName}</td>
            <td style={cellStyle}>
              <BadgeChip badge={PAYMENT_BADGES[sale.paymentMethod]} />
            </td>
            <td style={cellStyle}>{sale.itemsCount}</td>
            <td style={{ ...cellStyle, fontWeight: 700 }}>{formatSar(sale.totalSar)}</td>
          </tr>
        ))}
      </Table>
    </>
  );
}

function InventoryReport() {
  return (
    <>
      <Cards cards={INVENTORY_CARDS} />
      <Table head={["اسم المنتج", "الباركود", "الرصيد الحالي", "سعر التكلفة", "سعر البيع", "إجمالي القيمة", "الحركة"]}>
        {SAMPLE_INVENTORY_VALUATION.map((item) => (
          <tr key={item.id}>
            <td style={{ ...cellStyle, fontWeight: 600 }}>{item.name}</td>
            <td style={{ ...cellStyle, fontFamily: "ui-monospace, monospace" }}>{item.barcode}</td>
            <td style={cellStyle}>{item.currentStock} قطعة</td>
            <td style={cellStyle}>{formatSar(item.unitCostSar)}</td>
            <td style={cellStyle}>{formatSar(item.unitPriceSar)}</td>
            <td style={{ ...cellStyle, fontWeight: 700 }}>{formatSar(item.totalValueSar)}</td>
            <td style={cellStyle}>
              <BadgeChip badge={stockBadge(item.status)} />
            </td>
          </tr>
        ))}
      </Table>
    </>
  );
}

function ShiftsReport() {
  return (
    <Table head={["رقم الوردية", "الكاشير", "الفرع", "فترة العمل", "الافتتاحي", "مبيعات النظام", "النقدي الفعلي", "الفارق (عجز/فائض)"]}>
      {SAMPLE_SHIFTS.map((shift) => (
        <tr key={shift.id}>
          <td style={codeCellStyle}>{shift.shiftNumber}</td>
          <td style={cellStyle}>{shift.cashierName}</td>
          <td style={cellStyle}>{shift.branchName}</td>
          <td style={cellStyle}>
            <Ltr>{shift.openedAt}</Ltr> إلى <Ltr>{shift.closedAt}</Ltr>
          </td>
          <td style={cellStyle}>{formatSar(shift.openingBalanceSar)}</td>
          <td style={cellStyle}>{formatSar(shift.systemTotalSar)}</td>
          <td style={cellStyle}>{formatSar(shift.actualCashSar)}</td>
          <td style={cellStyle}>
            <VarianceChip varianceSar={shift.varianceSar} />
          </td>
        </tr>
      ))}
    </Table>
  );
}

/** Three fixed financial reports on sample rows, with a CSV export and a print of the window. */
export function ReportsView() {
  const [activeTab, setActiveTab] = useState<ReportTab>("sales");
  const [dateRange, setDateRange] = useState<DateRange>("today");
  // Offered for the look of the page; no report reads it.
  const [branch, setBranch] = useState<Branch>("all");

  const handleExport = () => {
    const { fileName, rows } = reportExport(activeTab, dateRange);
    exportCsv(fileName, rows);
  };

  const handlePrint = () => {
    window.print();
  };

  return (
    <section className="workstation__content" data-view="reports" dir="rtl">
      <header style={{ flexShrink: 0, display: "flex", justifyContent: "space-between", alignItems: "flex-start", gap: "1rem", flexWrap: "wrap" }}>
        <div>
          <h2 style={{ margin: 0, fontSize: "1.3rem" }}>📊 التقارير والتحليلات المالية</h2>
          <p style={{ margin: "0.25rem 0 0", color: "var(--ql-ink-muted)", fontSize: "0.9rem" }}>
            تقارير معتمدة لمبيعات المتجر، حركة المخزون وتقييمه، ومطابقة ورديات الكاشير
          </p>
        </div>
        <div style={{ display: "flex", gap: "0.5rem", alignItems: "center", flexWrap: "wrap" }}>
          <select aria-label="الفترة" name="date-range" style={selectStyle} value={dateRange} onChange={(event) => setDateRange(event.target.value as DateRange)}>
            <option value="today">اليوم</option>
            <option value="week">آخر 7 أيام</option>
            <option value="month">هذا الشهر</option>
            <option value="all">كل الفترات</option>
          </select>
          <select aria-label="الفرع" name="branch" style={selectStyle} value={branch} onChange={(event) => setBranch(event.target.value as Branch)}>
            <option value="all">جميع الفروع</option>
            <option value="main">الفرع الرئيسي</option>
          </select>
          <button type="button" style={{ ...actionStyle, background: "#16a34a" }} onClick={handleExport}>
            📥 تصدير Excel (CSV)
          </button>
          <button type="button" style={{ ...actionStyle, background: "#475569" }} onClick={handlePrint}>
            🖨️ طباعة التقرير
          </button>
        </div>
      </header>

      <SubTabBar
        tabs={REPORT_TABS}
        active={activeTab}
        onSelect={setActiveTab}
        dataName="report"
        as="nav"
        style={{ flexShrink: 0, display: "flex", gap: "1.25rem", borderBlockEnd: "1px solid var(--ql-line)", overflowX: "auto" }}
        tabStyle={{ padding: "0.6rem 0.25rem", whiteSpace: "nowrap" }}
      />

      {activeTab === "sales" && <SalesReport />}
      {activeTab === "inventory" && <InventoryReport />}
      {activeTab === "shifts" && <ShiftsReport />}
    </section>
  );
}
