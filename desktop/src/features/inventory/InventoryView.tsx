import { PlaceholderPage } from "../../shared/PlaceholderPage";

export function InventoryView() {
  return <PlaceholderPage view="inventory" title="إدارة المخزون" />;
}
