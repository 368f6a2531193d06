import { PlaceholderPage } from "../../shared/PlaceholderPage";

export function ReportsView() {
  return <PlaceholderPage view="reports" title="التقارير والتحليلات" />;
}
