// Test helpers: a store server's catalogue reply holding the built-in sample products by the
// same ids, for tests of a signed-in till that ring those products up.
import { DEMO_PRODUCTS } from "../features/cashier/catalog";

export const SAMPLE_STOCK_REPLY = DEMO_PRODUCTS.map(({ id, name, sku, barcode, price, category }) => ({
  variant_id: id,
  product_title: name,
  sku,
  barcode,
  price,
  category,
}));
