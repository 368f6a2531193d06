import { PlaceholderPage } from "../../shared/PlaceholderPage";

export function TeamView() {
  return <PlaceholderPage view="team" title="الموظفون والصلاحيات" />;
}
