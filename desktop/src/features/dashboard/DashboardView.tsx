import { PlaceholderPage } from "../../shared/PlaceholderPage";

export function DashboardView() {
  return <PlaceholderPage view="dashboard" title="لوحة التحكم" />;
}
