import { useState, type CSSProperties } from "react";
import { Dialog } from "../../shared/Dialog";
import { formatSar } from "../../shared/money";
import {
  ADJUSTMENT_REASONS,
  adjustedStock,
  applyAdjustment,
  isLowStock,
  readAdjustmentAmount,
  sampleInventory,
  searchInventory,
  type InventoryItem,
} from "./stock";

const barStyle: CSSProperties = { display: "flex", flexWrap: "wrap", alignItems: "center", gap: "0.75rem" };
const codeCellStyle: CSSProperties = { direction: "ltr", textAlign: "right", fontFamily: "ui-monospace, monospace", fontSize: "0.85rem" };
const lowBadgeStyle: CSSProperties = { background: "#fef2f2", color: "#b91c1c", whiteSpace: "nowrap" };
// In a narrow window the table keeps readable columns and scrolls sideways instead of
// clipping its last columns (the status and the adjust button).
const tableContainerStyle: CSSProperties = { overflowX: "auto", flexShrink: 0 };
const labelStyle: CSSProperties = { display: "block", fontSize: "0.9rem", marginBlockEnd: "0.35rem" };
const titleStyle: CSSProperties = { margin: 0, fontSize: "1.05rem" };
const bodyStyle: CSSProperties = { display: "flex", flexDirection: "column", gap: "1rem" };

function StatusBadge({ item }: { item: InventoryItem }) {
  return isLowStock(item) ? (
    <span className="workstation__badge" style={lowBadgeStyle}>
      نقص مخزون
    </span>
  ) : (
    <span className="workstation__badge workstation__badge--online" style={{ whiteSpace: "nowrap" }}>
      متوفر
    </span>
  );
}

/** Stock items with search, low-stock marks and stock adjustments, on sample data held in the view. */
export function InventoryView() {
  // Every visit starts again from the sample stock; adjustments live only while the tab is shown.
  const [items, setItems] = useState<InventoryItem[]>(sampleInventory);
  const [search, setSearch] = useState("");
  const [adjusting, setAdjusting] = useState<InventoryItem | null>(null);
  // The field keeps the typed text (a lone "-" included); the amount is read from it.
  const [amountText, setAmountText] = useState("0");
  const [reason, setReason] = useState<string>(ADJUSTMENT_REASONS[0]);

  const amount = readAdjustmentAmount(amountText);
  const shown = searchInventory(items, search);

  const openAdjustment = (item: InventoryItem) => {
    setAdjusting(item);
    setAmountText("0");
  };

  const handleApplyAdjustment = () => {
    if (!adjusting) return;
    setItems((current) => applyAdjustment(current, adjusting.id, amount));
    setAdjusting(null);
    setAmountText("0");
  };

  return (
    <section className="workstation__content" data-view="inventory" dir="rtl">
      <div style={barStyle}>
        <input
          type="text"
          className="pos-search-input"
          style={{ maxInlineSize: "400px" }}
          placeholder="بحث في المخزون بالاسم، SKU، الباركود، التصنيف..."
          aria-label="بحث في المخزون"
          value={search}
          onChange={(event) => setSearch(event.target.value)}
        />
        <button type="button" className="boot__button" style={{ background: "#0284c7" }}>
          + استيراد منتجات (CSV)
        </button>
        <button type="button" className="boot__button">
          + إضافة منتج جديد
        </button>
      </div>

      <div className="data-table-container" style={tableContainerStyle}>
        <table className="data-table sticky-end-column" style={{ minInlineSize: "880px" }}>
          <thead>
            <tr>
              <th>المنتج</th>
              <th>التصنيف</th>
              <th>SKU / Barcode</th>
              <th>سعر التكلفة</th>
              <th>سعر البيع</th>
              <th>الرصيد الحالي</th>
              <th>الحالة</th>
              <th>إجراءات</th>
            </tr>
          </thead>
          <tbody>
            {shown.map((item) => (
              <tr key={item.id} data-item={item.id}>
                <td style={{ fontWeight: 600, minInlineSize: "11rem" }}>{item.name}</td>
                <td>{item.category}</td>
                <td style={codeCellStyle}>
                  <div>{item.sku}</div>
                  <div style={{ color: "var(--ql-ink-muted)" }}>{item.barcode}</div>
                </td>
                <td>{formatSar(item.costPrice)}</td>
                <td style={{ fontWeight: 600, color: "var(--ql-accent)" }}>{formatSar(item.sellPrice)}</td>
                <td style={{ fontWeight: 700, fontSize: "1.05rem" }}>{item.stockQuantity}</td>
                <td>
                  <StatusBadge item={item} />
                </td>
                <td>
                  <button type="button" className="boot__button" style={{ whiteSpace: "nowrap" }} onClick={() => openAdjustment(item)}>
                    تسوية رصيد
                  </button>
                </td>
              </tr>
            ))}
          </tbody>
        </table>
      </div>

      {adjusting && (
        <Dialog
          title={`تسوية رصيد مخزون: ${adjusting.name}`}
          onClose={() => setAdjusting(null)}
          escapeCloses={false}
          titleStyle={titleStyle}
          bodyStyle={bodyStyle}
          footer={
            <>
              <button type="button" className="boot__button" style={{ background: "#64748b" }} onClick={() => setAdjusting(null)}>
                إلغاء
              </button>
              <button type="button" className="boot__button" onClick={handleApplyAdjustment}>
                حفظ التسوية
              </button>
            </>
          }
        >
          <div>
            الرصيد الحالي بالمخزن: <strong>{adjusting.stockQuantity} قطعة</strong>
          </div>
          <div>
            <label htmlFor="stock-adjustment-amount" style={labelStyle}>
              مقدار التعديل (+ للزيادة، - للعجز)
            </label>
            <input
              id="stock-adjustment-amount"
              // Text, not a number field: the engine's number field takes no Arabic-Indic digits.
              type="text"
              inputMode="numeric"
              dir="ltr"
              className="pos-search-input"
              style={{ inlineSize: "100%" }}
              value={amountText}
              onChange={(event) => setAmountText(event.target.value)}
            />
            <div data-part="stock-after" style={{ marginBlockStart: "0.5rem", color: "var(--ql-accent)" }}>
              الرصيد بعد التسوية: <strong>{adjustedStock(adjusting.stockQuantity, amount)} قطعة</strong>
            </div>
          </div>
          <div>
            <label htmlFor="stock-adjustment-reason" style={labelStyle}>
              سبب التسوية
            </label>
            <select
              id="stock-adjustment-reason"
              className="pos-search-input"
              style={{ inlineSize: "100%" }}
              value={reason}
              onChange={(event) => setReason(event.target.value)}
            >
              {ADJUSTMENT_REASONS.map((entry) => (
                <option key={entry} value={entry}>
                  {entry}
                </option>
              ))}
            </select>
          </div>
        </Dialog>
      )}
    </section>
  );
}
