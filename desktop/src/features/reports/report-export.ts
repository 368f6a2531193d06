import {
  PAYMENT_CSV_LABELS,
  SAMPLE_INVENTORY_VALUATION,
  SAMPLE_SALES,
  SAMPLE_SHIFTS,
  stockBadge,
  type ReportTab,
} from "./reports-data";

export interface ReportExport {
  fileName: string;
  /** The header row first, then one row per sample row in list order. */
  rows: string[][];
}

/** The file of a report, built from the sample rows themselves, never from the screen. */
export function reportExport(tab: ReportTab, dateRange: string): ReportExport {
  switch (tab) {
    case "sales":
      return {
        fileName: `sales_report_${dateRange}.csv`,
        rows: [
          ["رقم الفاتورة", "التاريخ والوقت", "اسم الكاشير", "طريقة الدفع", "الإجمالي (ر.س)", "عدد الأصناف"],
          ...SAMPLE_SALES.map((sale) => [
            sale.invoiceNumber,
            sale.timestamp,
            sale.cashierName,
            PAYMENT_CSV_LABELS[sale.paymentMethod],
            sale.totalSar,
            String(sale.itemsCount),
          ]),
        ],
      };
    case "inventory":
      return {
        fileName: `inventory_valuation_${dateRange}.csv`,
        rows: [
          ["اسم المنتج", "الباركود", "الكمية المتوفرة", "سعر التكلفة", "سعر البيع", "القيمة الإجمالية (ر.س)", "الحالة"],
          ...SAMPLE_INVENTORY_VALUATION.map((item) => [
            item.name,
            item.barcode,
            String(item.currentStock),
            item.unitCostSar,
            item.unitPriceSar,
            item.totalValueSar,
            stockBadge(item.status).label,
          ]),
        ],
      };
    case "shifts":
      return {
        fileName: `shifts_zreport_${dateRange}.csv`,
        rows: [
          ["رقم الوردية", "الكاشير", "الفرع", "تاريخ الفتح", "تاريخ الإغلاق", "الافتتاحي", "إجمالي النظام", "النقدي الفعلي", "الفارق"],
          ...SAMPLE_SHIFTS.map((shift) => [
            shift.shiftNumber,
            shift.cashierName,
            shift.branchName,
            shift.openedAt,
            shift.closedAt,
            shift.openingBalanceSar,
            shift.systemTotalSar,
            shift.actualCashSar,
            shift.varianceSar,
          ]),
        ],
      };
  }
}
