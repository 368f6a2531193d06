import type { Platform } from "../../platform";
import { PlaceholderPage } from "../../shared/PlaceholderPage";

export interface CashierViewProps {
  platform: Platform;
}

export function CashierView(_props: CashierViewProps) {
  return <PlaceholderPage view="cashier" title="نقطة البيع (الكاشير)" />;
}
