export interface Supplier {
  id: string;
  name: string;
  phone: string;
  contactPerson: string;
  /** What the shop still owes this supplier; the only field a payment changes. */
  balanceSar: string;
}

export interface PurchaseOrderItem {
  productId: string;
  productName: string;
  quantity: number;
  /** The unit cost as written; for new orders exactly as typed. */
  unitCost: string;
}

export type PurchaseOrderStatus = "pending" | "received" | "paid";

export interface PurchaseOrder {
  id: string;
  poNumber: string;
  supplierId: string;
  supplierName: string;
  /** YYYY-MM-DD. */
  orderDate: string;
  /** Stored with the order, never recomputed from its items. */
  totalSar: string;
  status: PurchaseOrderStatus;
  items: PurchaseOrderItem[];
}

export const INITIAL_SUPPLIERS: readonly Supplier[] = [
  { id: "s1", name: "شركة النسيج الذهبي للملابس الجاهزة", phone: "0551234567", contactPerson: "عبدالله الشمري", balanceSar: "12400.00" },
  { id: "s2", name: "مؤسسة الأناقة للأحذية والجلود", phone: "0569876543", contactPerson: "سلطان الدوسري", balanceSar: "6800.00" },
  { id: "s3", name: "شركة الخليج للإكسسوارات", phone: "0543217890", contactPerson: "ريم الزهراني", balanceSar: "0.00" },
];

export const INITIAL_PURCHASE_ORDERS: readonly PurchaseOrder[] = [
  {
    id: "po1",
    poNumber: "PO-2026-001",
    supplierId: "s1",
    supplierName: "شركة النسيج الذهبي للملابس الجاهزة",
    orderDate: "2026-11-18",
    // Deliberately not the items' sum (18000.00): the table shows what was stored.
    totalSar: "18500.00",
    status: "received",
    items: [
      { productId: "i1", productName: "قميص أكسفورد كلاسيك أبيض", quantity: 100, unitCost: "90.00" },
      { productId: "i3", productName: "تي شيرت قطن مصري أسود", quantity: 200, unitCost: "45.00" },
    ],
  },
  {
    id: "po2",
    poNumber: "PO-2026-002",
    supplierId: "s2",
    supplierName: "مؤسسة الأناقة للأحذية والجلود",
    orderDate: "2026-11-20",
    totalSar: "6800.00",
    status: "pending",
    items: [{ productId: "i4", productName: "حذاء كاجوال جلد بني", quantity: 40, unitCost: "170.00" }],
  },
];

/** The example company in the new-supplier form's placeholder. */
export const EXAMPLE_COMPANY_NAME = "مؤسسة الريادة للتجارة";
