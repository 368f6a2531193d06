import { PlaceholderPage } from "../../shared/PlaceholderPage";

export function PurchasingView() {
  return <PlaceholderPage view="purchasing" title="المشتريات والموردون" />;
}
