export type ReportTab = "sales" | "inventory" | "shifts";

export type PaymentMethod = "cash" | "card" | "split";
export type StockMovement = "fast_moving" | "normal" | "low_stock" | "dead_stock";

export interface SalesRecord {
  id: string;
  invoiceNumber: string;
  /** "YYYY-MM-DD HH:MM", shown as written. */
  timestamp: string;
  cashierName: string;
  paymentMethod: PaymentMethod;
  totalSar: string;
  itemsCount: number;
}

export interface InventoryValuationItem {
  id: string;
  name: string;
  barcode: string;
  currentStock: number;
  unitCostSar: string;
  unitPriceSar: string;
  /** Stock × selling price, stored. */
  totalValueSar: string;
  status: StockMovement;
}

export interface ShiftSummaryRecord {
  id: string;
  shiftNumber: string;
  cashierName: string;
  branchName: string;
  openedAt: string;
  closedAt: string;
  openingBalanceSar: string;
  systemTotalSar: string;
  actualCashSar: string;
  /** Counted minus recorded, with its sign ("-10.00" for a shortage). */
  varianceSar: string;
}

/** The two cashiers of the sample rows (the same staff as the team view's second and third member). */
export const CASHIER_A = "فهد العتيبي";
export const CASHIER_B = "نورة القحطاني";
const MAIN_BRANCH = "الفرع الرئيسي";

export const SAMPLE_SALES: readonly SalesRecord[] = [
  { id: "1", invoiceNumber: "INV-2026-0891", timestamp: "2026-11-22 14:30", cashierName: CASHIER_A, paymentMethod: "card", totalSar: "345.00", itemsCount: 4 },
  { id: "2", invoiceNumber: "INV-2026-0892", timestamp: "2026-11-22 14:45", cashierName: CASHIER_A, paymentMethod: "cash", totalSar: "120.00", itemsCount: 2 },
  { id: "3", invoiceNumber: "INV-2026-0893", timestamp: "2026-11-22 15:10", cashierName: CASHIER_B, paymentMethod: "card", totalSar: "680.50", itemsCount: 7 },
  { id: "4", invoiceNumber: "INV-2026-0894", timestamp: "2026-11-22 15:35", cashierName: CASHIER_A, paymentMethod: "split", totalSar: "450.00", itemsCount: 3 },
  { id: "5", invoiceNumber: "INV-2026-0895", timestamp: "2026-11-22 16:00", cashierName: CASHIER_B, paymentMethod: "card", totalSar: "920.00", itemsCount: 5 },
];

export const SAMPLE_INVENTORY_VALUATION: readonly InventoryValuationItem[] = [
  { id: "p1", name: "قميص أكسفورد كلاسيك أبيض", barcode: "6281001001", currentStock: 145, unitCostSar: "90.00", unitPriceSar: "145.00", totalValueSar: "21025.00", status: "fast_moving" },
  { id: "p2", name: "بنطال جينز كلاسيك مريح", barcode: "6281001002", currentStock: 80, unitCostSar: "120.00", unitPriceSar: "185.00", totalValueSar: "14800.00", status: "normal" },
  { id: "p3", name: "تي شيرت قطن مصري أسود", barcode: "6281001003", currentStock: 3, unitCostSar: "45.00", unitPriceSar: "75.00", totalValueSar: "225.00", status: "low_stock" },
  { id: "p4", name: "حذاء كاجوال جلد بني", barcode: "6281001004", currentStock: 42, unitCostSar: "170.00", unitPriceSar: "280.00", totalValueSar: "11760.00", status: "normal" },
  { id: "p5", name: "محفظة جلد طبيعي رجالي", barcode: "6281001005", currentStock: 95, unitCostSar: "65.00", unitPriceSar: "110.00", totalValueSar: "10450.00", status: "dead_stock" },
];

export const SAMPLE_SHIFTS: readonly ShiftSummaryRecord[] = [
  { id: "sh1", shiftNumber: "SH-2026-112", cashierName: CASHIER_A, branchName: MAIN_BRANCH, openedAt: "2026-11-22 08:00", closedAt: "2026-11-22 16:00", openingBalanceSar: "500.00", systemTotalSar: "4620.00", actualCashSar: "4620.00", varianceSar: "0.00" },
  { id: "sh2", shiftNumber: "SH-2026-111", cashierName: CASHIER_B, branchName: MAIN_BRANCH, openedAt: "2026-11-21 16:00", closedAt: "2026-11-21 23:30", openingBalanceSar: "500.00", systemTotalSar: "6840.00", actualCashSar: "6850.00", varianceSar: "10.00" },
  { id: "sh3", shiftNumber: "SH-2026-110", cashierName: CASHIER_A, branchName: MAIN_BRANCH, openedAt: "2026-11-21 08:00", closedAt: "2026-11-21 16:00", openingBalanceSar: "500.00", systemTotalSar: "5120.00", actualCashSar: "5110.00", varianceSar: "-10.00" },
];

export interface Badge {
  label: string;
  background: string;
  color: string;
}

const GREEN = { background: "#dcfce7", color: "#166534" };
const YELLOW = { background: "#fef9c3", color: "#854d0e" };
const RED = { background: "#fee2e2", color: "#991b1b" };

export const PAYMENT_BADGES: Record<PaymentMethod, Badge> = {
  card: { label: "بطاقة / شبكة", ...GREEN },
  cash: { label: "نقدي", ...YELLOW },
  split: { label: "مقسم", ...YELLOW },
};

/** In the file a card sale reads "بطاقة"; the other labels are those of the screen. */
export const PAYMENT_CSV_LABELS: Record<PaymentMethod, string> = { card: "بطاقة", cash: "نقدي", split: "مقسم" };

export function stockBadge(status: string): Badge {
  switch (status) {
    case "fast_moving":
      return { label: "سريع الحركة", background: "#dbeafe", color: "#1e40af" };
    case "low_stock":
      return { label: "منخفض", ...RED };
    case "dead_stock":
      return { label: "راكد", background: "#fef3c7", color: "#92400e" };
    default:
      return { label: "طبيعي", background: "#f1f5f9", color: "#475569" };
  }
}

export function varianceBadge(varianceSar: string): Badge {
  if (varianceSar === "0.00") return { label: "مطابق", ...GREEN };
  return { label: `${varianceSar} ر.س`, ...(varianceSar.startsWith("-") ? RED : YELLOW) };
}
