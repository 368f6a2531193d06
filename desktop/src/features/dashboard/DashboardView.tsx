import type { CSSProperties } from "react";
import { cardStyle } from "../../shared/card-style";
import { formatSar } from "../../shared/money";

/** The sample shift's cashier and the sample receipt's customer. */
export const DEMO_CASHIER_NAME = "نورة العتيبي";
export const DEMO_CUSTOMER_NAME = "عبدالله الشهري";

const MUTED = "var(--ql-ink-muted)";

interface FigureCard {
  label: string;
  figure: string;
  figureColour?: string;
  note: string;
  noteColour: string;
}

interface ReceiptRow {
  number: string;
  time: string;
  customer: string;
  payment: string;
  total: string;
}

// Sample figures only: nothing here is computed from the other views or fetched.
const CARDS: readonly FigureCard[] = [
  { label: "مبيعات اليوم", figure: formatSar("4850.00"), figureColour: "var(--ql-accent)", note: "+12% عن الأمس", noteColour: "#137333" },
  { label: "عدد الفواتير", figure: "38 فاتورة", note: `متوسط السلة: ${formatSar("127.63")}`, noteColour: MUTED },
  { label: "تنبيهات المخزون", figure: "4 منتجات", figureColour: "#dc2626", note: "تحت حد إعادة الطلب", noteColour: "#dc2626" },
  {
    label: "الوردية الحالية",
    figure: "مفتوحة",
    figureColour: "#0284c7",
    note: `الكاشير: ${DEMO_CASHIER_NAME} (درج رقم 1)`,
    noteColour: MUTED,
  },
];

const RECEIPTS: readonly ReceiptRow[] = [
  { number: "#POS-2026-0042", time: "14:32", customer: "عميل نقدي", payment: "مدى / شبكة", total: formatSar("145.00") },
  { number: "#POS-2026-0041", time: "14:15", customer: DEMO_CUSTOMER_NAME, payment: "نقدي", total: formatSar("280.50") },
  { number: "#POS-2026-0040", time: "13:50", customer: "عميل نقدي", payment: "Apple Pay", total: formatSar("89.00") },
];

const gridStyle: CSSProperties = { display: "grid", gridTemplateColumns: "repeat(auto-fit, minmax(220px, 1fr))", gap: "1rem" };
// Receipt numbers read left to right but keep to the right edge of their column.
const receiptNumberStyle: CSSProperties = { direction: "ltr", textAlign: "right", whiteSpace: "nowrap" };

/** The day at a glance: four sample figures and the latest receipts. */
export function DashboardView() {
  return (
    <section className="workstation__content" data-view="dashboard" dir="rtl">
      <div style={gridStyle}>
        {CARDS.map((card) => (
          <div key={card.label} style={cardStyle} data-part="figure-card">
            <div style={{ color: MUTED }}>{card.label}</div>
            <div style={{ fontSize: "1.75rem", fontWeight: 700, ...(card.figureColour ? { color: card.figureColour } : {}) }}>
              {card.figure}
            </div>
            <div style={{ fontSize: "0.8rem", color: card.noteColour }}>{card.note}</div>
          </div>
        ))}
      </div>

      <div style={{ ...cardStyle, display: "flex", flexDirection: "column", gap: "1rem" }}>
        <h3 style={{ margin: 0, fontSize: "1.05rem" }}>أحدث فواتير الكاشير اليوم</h3>
        <div className="data-table-container" style={{ overflowX: "auto" }}>
          <table className="data-table">
            <thead>
              <tr>
                <th>رقم الفاتورة</th>
                <th>الوقت</th>
                <th>العميل</th>
                <th>طريقة الدفع</th>
                <th>الإجمالي</th>
                <th>الحالة</th>
              </tr>
            </thead>
            <tbody>
              {RECEIPTS.map((receipt) => (
                <tr key={receipt.number}>
                  <td style={receiptNumberStyle}>{receipt.number}</td>
                  <td>{receipt.time}</td>
                  <td>{receipt.customer}</td>
                  <td>{receipt.payment}</td>
                  <td style={{ fontWeight: 600 }}>{receipt.total}</td>
                  <td>
                    <span className="workstation__badge workstation__badge--online">مكتملة</span>
                  </td>
                </tr>
              ))}
            </tbody>
          </table>
        </div>
      </div>
    </section>
  );
}
