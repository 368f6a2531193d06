// The banner after a checkout, kept in step with the sale's state in the outbox: "will be
// sent" turns into "reached the server" when a waiting sale goes out, and says so while the
// sale is not yet on the device or has no register or store to go to.
import { useCallback, useSyncExternalStore, type CSSProperties } from "react";
import type { SalesOutbox, SubmitResult } from "../../app/sales-outbox";
import { WholeCodes } from "../../shared/WholeCodes";
import { liveSaleStatus } from "./checkout";

/** How a checkout ended, for the banner that follows its sale. */
export interface EndedCheckout {
  key: string;
  result: SubmitResult;
  totalCents: bigint;
  methodLabel: string;
}

export function CheckoutBanner({ outbox, checkout, style, warningStyle }: { outbox: SalesOutbox; checkout: EndedCheckout; style: CSSProperties; warningStyle: CSSProperties }) {
  const subscribe = useCallback((onChange: () => void) => outbox.watch(onChange), [outbox]);
  // A tag of the sale's state, so that an unchanged state reads as the same snapshot.
  const snapshot = useCallback(() => JSON.stringify(outbox.saleState(checkout.key)), [outbox, checkout.key]);
  const now = JSON.parse(useSyncExternalStore(subscribe, snapshot)) as ReturnType<SalesOutbox["saleState"]>;
  const status = liveSaleStatus(checkout.result, now, checkout.totalCents, checkout.methodLabel);
  return (
    <div role="status" data-sale-banner={checkout.key} data-sale-state={now.kind} style={status.warning ? warningStyle : style}>
      <WholeCodes text={status.text} />
    </div>
  );
}
