import { useId, useState, type CSSProperties, type InputHTMLAttributes, type ReactNode } from "react";
import { Dialog } from "../../shared/Dialog";
import { formatSar } from "../../shared/money";
import { asciiDigits } from "../../shared/digits";
import { readAmount, readQuantity } from "../../shared/number-fields";
import { recordId } from "../../shared/record-id";
import {
  EXAMPLE_COMPANY_NAME,
  INITIAL_PURCHASE_ORDERS,
  INITIAL_SUPPLIERS,
  type PurchaseOrder,
  type PurchaseOrderStatus,
  type Supplier,
} from "./purchasing-data";
import {
  balanceAfterPayment,
  filterOrders,
  filterSuppliers,
  isOwed,
  nextPoNumber,
  orderTotal,
  readPayment,
  utcDate,
} from "./purchasing-logic";

export type { PurchaseOrder, PurchaseOrderItem, Supplier } from "./purchasing-data";

type PurchasingTab = "orders" | "suppliers";

const STATUS_BADGES: Record<PurchaseOrderStatus, { modifier: string; label: string }> = {
  pending: { modifier: "workstation__badge--shift", label: "بانتظار الاستلام" },
  received: { modifier: "workstation__badge--online", label: "تم الاستلام" },
  paid: { modifier: "workstation__badge--online", label: "مسددة" },
};

const fieldStyle: CSSProperties = { display: "flex", flexDirection: "column", gap: "0.35rem", marginBlockEnd: "1rem" };
const labelStyle: CSSProperties = { fontSize: "0.875rem", fontWeight: 600 };
const titleStyle: CSSProperties = { margin: 0, fontSize: "1.05rem" };
const ghostButtonStyle: CSSProperties = { background: "transparent", color: "var(--ql-ink)", border: "1px solid var(--ql-line)" };
const doneStyle: CSSProperties = { color: "#16a34a", fontWeight: 600 };
const smallButtonStyle: CSSProperties = { padding: "0.3rem 0.75rem", fontSize: "0.85rem", whiteSpace: "nowrap" };
// The page column scrolls as a whole; its parts keep their height. Wide tables scroll sideways.
const tableContainerStyle: CSSProperties = { flexShrink: 0, overflowX: "auto" };
const noWrap: CSSProperties = { whiteSpace: "nowrap" };

function saveStyle(disabled: boolean): CSSProperties | undefined {
  return disabled ? { opacity: 0.5, cursor: "not-allowed" } : undefined;
}

interface FormDialogProps {
  title: string;
  onClose: () => void;
  saveLabel: string;
  onSave: () => void;
  /** While the form is not yet complete; the save button then shows it is unavailable. */
  saveDisabled?: boolean;
  children: ReactNode;
}

/** A form dialog: closed by its ✕ or its cancel button, submitted by its save button; Escape leaves it open. */
function FormDialog({ title, onClose, saveLabel, onSave, saveDisabled = false, children }: FormDialogProps) {
  return (
    <Dialog
      title={title}
      onClose={onClose}
      escapeCloses={false}
      titleStyle={titleStyle}
      footer={
        <>
          <button type="button" className="boot__button" style={ghostButtonStyle} onClick={onClose}>
            إلغاء
          </button>
          <button type="button" className="boot__button" disabled={saveDisabled} style={saveStyle(saveDisabled)} onClick={onSave}>
            {saveLabel}
          </button>
        </>
      }
    >
      {children}
    </Dialog>
  );
}

/** A labelled form field; `grow` shares a row's width with the fields beside it. */
function Field({ label, grow = false, children }: { label: string; grow?: boolean; children: ReactNode }) {
  return (
    <label style={grow ? { ...fieldStyle, flex: 1 } : fieldStyle}>
      <span style={labelStyle}>{label}</span>
      {children}
    </label>
  );
}

type InputProps = Pick<InputHTMLAttributes<HTMLInputElement>, "type" | "name" | "dir" | "placeholder" | "value">;

/** A labelled text box; `onText` receives what is typed. */
function TextField({ label, grow, onText, ...input }: { label: string; grow?: boolean; onText: (text: string) => void } & InputProps) {
  return (
    <Field label={label} grow={grow}>
      <input className="pos-search-input" {...input} onChange={(event) => onText(event.currentTarget.value)} />
    </Field>
  );
}

const fieldMessageStyle: CSSProperties = { color: "#b91c1c", fontSize: "0.8rem", fontWeight: 600 };

/**
 * A labelled number field (an amount or a quantity). It selects its text when it takes the focus,
 * so that what is typed replaces it, and shows why an entry is refused under it.
 */
function NumberField({
  label,
  name,
  value,
  onText,
  refusal,
  decimals,
}: {
  label: string;
  name: string;
  value: string;
  onText: (text: string) => void;
  /** Why what the field holds is refused, or null. */
  refusal: string | null;
  /** Whether the field takes a fraction (an amount) or whole numbers only (a quantity). */
  decimals: boolean;
}) {
  const messageId = useId();
  return (
    <div style={{ ...fieldStyle, flex: 1 }}>
      <label style={{ display: "flex", flexDirection: "column", gap: "0.35rem" }}>
        <span style={labelStyle}>{label}</span>
        <input
          className="pos-search-input"
          type="text"
          inputMode={decimals ? "decimal" : "numeric"}
          name={name}
          dir="ltr"
          value={value}
          aria-invalid={refusal !== null}
          aria-describedby={refusal === null ? undefined : messageId}
          onFocus={(event) => event.currentTarget.select()}
          onChange={(event) => onText(event.currentTarget.value)}
        />
      </label>
      {refusal !== null && (
        <span id={messageId} role="alert" data-refusal={name} style={fieldMessageStyle}>
          {refusal}
        </span>
      )}
    </div>
  );
}

function SubTabButton({ active, onClick, children }: { active: boolean; onClick: () => void; children: ReactNode }) {
  return (
    <button
      type="button"
      className={active ? "boot__button" : "boot__button boot__button--secondary"}
      aria-pressed={active}
      style={active ? { background: "var(--ql-accent)", color: "#fff" } : { background: "transparent", color: "var(--ql-ink)" }}
      onClick={onClick}
    >
      {children}
    </button>
  );
}

/** Purchase orders and suppliers, on sample rows held only while the tab is shown. */
export function PurchasingView() {
  const [activeTab, setActiveTab] = useState<PurchasingTab>("orders");
  const [orders, setOrders] = useState<PurchaseOrder[]>(() => [...INITIAL_PURCHASE_ORDERS]);
  const [suppliers, setSuppliers] = useState<Supplier[]>(() => [...INITIAL_SUPPLIERS]);
  const [search, setSearch] = useState("");

  const [isNewPoOpen, setIsNewPoOpen] = useState(false);
  const [isNewSupplierOpen, setIsNewSupplierOpen] = useState(false);
  const [selectedSupplierForPayment, setSelectedSupplierForPayment] = useState<Supplier | null>(null);
  const [paymentAmount, setPaymentAmount] = useState("");

  const [newPoSupplierId, setNewPoSupplierId] = useState("s1");
  const [newPoItemName, setNewPoItemName] = useState("");
  const [newPoItemQty, setNewPoItemQty] = useState("10");
  const [newPoItemCost, setNewPoItemCost] = useState("50.00");

  const [newSupName, setNewSupName] = useState("");
  const [newSupPhone, setNewSupPhone] = useState("");
  const [newSupContact, setNewSupContact] = useState("");

  const filteredOrders = filterOrders(orders, search);
  const filteredSuppliers = filterSuppliers(suppliers, search);
  const quantity = readQuantity(newPoItemQty);
  const unitCost = readAmount(newPoItemCost);
  // Null while the quantity or the cost is refused; such an order is neither estimated nor saved.
  const estimatedTotal = orderTotal(quantity, unitCost);
  const payment = selectedSupplierForPayment ? readPayment(currentBalance(selectedSupplierForPayment), paymentAmount) : null;

  const handleCreatePo = () => {
    const supplier = suppliers.find((row) => row.id === newPoSupplierId);
    const itemName = newPoItemName.trim();
    if (!supplier || itemName === "" || !quantity.ok || estimatedTotal === null) return;
    const order: PurchaseOrder = {
      id: recordId("po_", orders.map((row) => row.id)),
      poNumber: nextPoNumber(orders.length),
      supplierId: supplier.id,
      supplierName: supplier.name,
      orderDate: utcDate(new Date()),
      totalSar: estimatedTotal,
      status: "pending",
      items: [{ productId: `custom_${Date.now()}`, productName: itemName, quantity: quantity.value, unitCost: asciiDigits(newPoItemCost).trim() }],
    };
    setOrders((current) => [order, ...current]);
    setIsNewPoOpen(false);
    setNewPoItemName("");
  };

  const handleCreateSupplier = () => {
    const name = newSupName.trim();
    if (name === "") return;
    const supplier: Supplier = {
      id: recordId("s_", suppliers.map((row) => row.id)),
      name,
      phone: newSupPhone.trim() || "05XXXXXXXX",
      contactPerson: newSupContact.trim() || "المسؤول التجاري",
      balanceSar: "0.00",
    };
    setSuppliers((current) => [...current, supplier]);
    setIsNewSupplierOpen(false);
    setNewSupName("");
    setNewSupPhone("");
    setNewSupContact("");
  };

  const handleReceiveOrder = (orderId: string) => {
    setOrders((current) => current.map((order) => (order.id === orderId ? { ...order, status: "received" } : order)));
  };

  /** The supplier's balance as the list holds it now. */
  function currentBalance(supplier: Supplier): string {
    return suppliers.find((row) => row.id === supplier.id)?.balanceSar ?? supplier.balanceSar;
  }

  const openPayment = (supplier: Supplier) => {
    setSelectedSupplierForPayment(supplier);
    setPaymentAmount(supplier.balanceSar);
  };

  const closePayment = () => {
    setSelectedSupplierForPayment(null);
    setPaymentAmount("");
  };

  const handleRecordPayment = () => {
    if (!selectedSupplierForPayment || !payment?.ok) return;
    const paid = payment.value;
    setSuppliers((rows) =>
      rows.map((row) => (row.id === selectedSupplierForPayment.id ? { ...row, balanceSar: balanceAfterPayment(row.balanceSar, paid) } : row)),
    );
    closePayment();
  };

  return (
    <section className="workstation__content" data-view="purchasing" dir="rtl">
      <div style={{ flexShrink: 0, display: "flex", justifyContent: "space-between", alignItems: "center", gap: "1rem", flexWrap: "wrap" }}>
        <div style={{ display: "flex", gap: "0.5rem" }}>
          <SubTabButton active={activeTab === "orders"} onClick={() => setActiveTab("orders")}>
            📋 أوامر الشراء ({orders.length})
          </SubTabButton>
          <SubTabButton active={activeTab === "suppliers"} onClick={() => setActiveTab("suppliers")}>
            🏢 قاعدة الموردين ({suppliers.length})
          </SubTabButton>
        </div>
        {activeTab === "orders" ? (
          <button type="button" className="boot__button" onClick={() => setIsNewPoOpen(true)}>
            + إنشاء أمر شراء جديد
          </button>
        ) : (
          <button type="button" className="boot__button" onClick={() => setIsNewSupplierOpen(true)}>
            + إضافة مورد جديد
          </button>
        )}
      </div>

      <div className="pos-search-bar" style={{ flexShrink: 0 }}>
        <input
          type="search"
          className="pos-search-input"
          aria-label="بحث"
          placeholder={activeTab === "orders" ? "بحث برقم أمر الشراء أو اسم المورد..." : "بحث في الموردين بالاسم أو رقم الجوال..."}
          value={search}
          onChange={(event) => setSearch(event.target.value)}
        />
      </div>

      {activeTab === "orders" ? (
        <div className="data-table-container" style={tableContainerStyle}>
          {/* Seven columns do not fit a small window: the table keeps readable columns and scrolls sideways, as the inventory table does. */}
          <table className="data-table sticky-end-column" style={{ minInlineSize: "880px" }}>
            <thead>
              <tr>
                <th>رقم الطلب</th>
                <th>المورد</th>
                <th>التاريخ</th>
                <th>عدد الأصناف</th>
                <th>إجمالي القيمة</th>
                <th>حالة الاستلام</th>
                <th>إجراءات</th>
              </tr>
            </thead>
            <tbody>
              {filteredOrders.map((order) => {
                const badge = STATUS_BADGES[order.status];
                const pieces = order.items.reduce((sum, item) => sum + item.quantity, 0);
                return (
                  <tr key={order.id} data-order={order.id}>
                    <td style={{ fontWeight: 700, fontFamily: "ui-monospace, monospace", whiteSpace: "nowrap" }}>{order.poNumber}</td>
                    <td>{order.supplierName}</td>
                    <td style={noWrap}>{order.orderDate}</td>
                    <td>
                      {/* Narrow columns break the line between the pieces and the bracketed count, never inside the brackets. */}
                      {pieces} قطعة <span style={noWrap}>({order.items.length} أصناف)</span>
                    </td>
                    <td style={noWrap}>{formatSar(order.totalSar)}</td>
                    <td>
                      <span className={`workstation__badge ${badge.modifier}`} style={noWrap}>
                        {badge.label}
                      </span>
                    </td>
                    <td>
                      {order.status === "pending" ? (
                        <button type="button" className="boot__button" style={smallButtonStyle} onClick={() => handleReceiveOrder(order.id)}>
                          استلام ومطابقة
                        </button>
                      ) : (
                        <span style={{ ...doneStyle, ...noWrap }}>✓ مكتمل</span>
                      )}
                    </td>
                  </tr>
                );
              })}
            </tbody>
          </table>
        </div>
      ) : (
        <div className="data-table-container" style={tableContainerStyle}>
          <table className="data-table sticky-end-column">
            <thead>
              <tr>
                <th>اسم الشركة / المورد</th>
                <th>رقم الهاتف</th>
                <th>مسؤول التواصل</th>
                <th>الرصيد المستحق (SAR)</th>
                <th>إجراءات</th>
              </tr>
            </thead>
            <tbody>
              {filteredSuppliers.map((supplier) => {
                const owed = isOwed(supplier.balanceSar);
                return (
                  <tr key={supplier.id} data-supplier={supplier.id}>
                    <td style={{ fontWeight: 600 }}>{supplier.name}</td>
                    <td dir="ltr" style={{ textAlign: "end", whiteSpace: "nowrap" }}>
                      {supplier.phone}
                    </td>
                    <td>{supplier.contactPerson}</td>
                    <td style={{ color: owed ? "#dc2626" : "#16a34a", fontWeight: 600, whiteSpace: "nowrap" }}>{formatSar(supplier.balanceSar)}</td>
                    <td>
                      {owed ? (
                        <button type="button" className="boot__button" style={smallButtonStyle} onClick={() => openPayment(supplier)}>
                          سداد دفعة
                        </button>
                      ) : (
                        <span style={{ color: "var(--ql-ink-muted)" }}>لا توجد مستحقات</span>
                      )}
                    </td>
                  </tr>
                );
              })}
            </tbody>
          </table>
        </div>
      )}

      {isNewPoOpen && (
        <FormDialog
          title="إنشاء أمر شراء بضاعة (PO)"
          onClose={() => setIsNewPoOpen(false)}
          saveLabel="حفظ أمر الشراء"
          onSave={handleCreatePo}
          saveDisabled={newPoItemName.trim() === "" || estimatedTotal === null}
        >
          <Field label="المورد">
            <select className="pos-search-input" value={newPoSupplierId} onChange={(event) => setNewPoSupplierId(event.target.value)}>
              {suppliers.map((supplier) => (
                <option key={supplier.id} value={supplier.id}>
                  {supplier.name}
                </option>
              ))}
            </select>
          </Field>
          <TextField label="الصنف / البضاعة المطلوبة" name="po-item" placeholder="مثال: قميص أكسفورد كلاسيك أبيض" value={newPoItemName} onText={setNewPoItemName} />
          <div style={{ display: "flex", gap: "0.75rem", alignItems: "flex-start" }}>
            <NumberField
              label="الكمية"
              name="po-quantity"
              value={newPoItemQty}
              onText={setNewPoItemQty}
              refusal={quantity.ok ? null : quantity.message}
              decimals={false}
            />
            <NumberField
              label="سعر التكلفة للوحدة (ر.س)"
              name="po-cost"
              value={newPoItemCost}
              onText={setNewPoItemCost}
              refusal={unitCost.ok ? null : unitCost.message}
              decimals
            />
          </div>
          <div data-estimate style={{ fontWeight: 700, color: "var(--ql-accent)" }}>
            الإجمالي المقدر: {estimatedTotal === null ? "—" : formatSar(estimatedTotal)}
          </div>
        </FormDialog>
      )}

      {isNewSupplierOpen && (
        <FormDialog
          title="إضافة مورد جديد"
          onClose={() => setIsNewSupplierOpen(false)}
          saveLabel="حفظ المورد"
          onSave={handleCreateSupplier}
          saveDisabled={newSupName.trim() === ""}
        >
          <TextField label="اسم المورد / المنشأة" name="supplier-name" placeholder={`مثال: ${EXAMPLE_COMPANY_NAME}`} value={newSupName} onText={setNewSupName} />
          <TextField label="رقم الهاتف" name="supplier-phone" dir="ltr" placeholder="05XXXXXXXX" value={newSupPhone} onText={setNewSupPhone} />
          <TextField label="مسؤول المبيعات / التواصل" name="supplier-contact" placeholder="الاسم" value={newSupContact} onText={setNewSupContact} />
        </FormDialog>
      )}

      {selectedSupplierForPayment && (
        <FormDialog
          title="تسجيل سداد دفعة للمورد"
          onClose={closePayment}
          saveLabel="تأكيد السداد وتحديث الحساب"
          onSave={handleRecordPayment}
          saveDisabled={!payment?.ok}
        >
          <p style={{ marginBlock: "0 0.5rem" }}>
            المورد: <strong>{selectedSupplierForPayment.name}</strong>
          </p>
          <p style={{ marginBlock: "0 1rem" }}>
            الرصيد القائم: <strong style={{ color: "#dc2626" }}>{formatSar(selectedSupplierForPayment.balanceSar)}</strong>
          </p>
          <NumberField
            label="مبلغ الدفعة المسددة (ر.س)"
            name="payment-amount"
            value={paymentAmount}
            onText={setPaymentAmount}
            refusal={payment && !payment.ok ? payment.message : null}
            decimals
          />
        </FormDialog>
      )}
    </section>
  );
}
