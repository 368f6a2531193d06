import { PlaceholderPage } from "../../shared/PlaceholderPage";

export function InboxView() {
  return <PlaceholderPage view="inbox" title="صندوق الوارد" />;
}
