// Test helpers: the page's one sales outbox, here on an in-memory IndexedDB, and the signed-in
// session's till, provided to the views under test as the entry and the root provide them.
import { render, type RenderResult } from "@testing-library/react";
import { IDBFactory } from "fake-indexeddb";
import type { ReactElement, ReactNode } from "react";
import { PosSessionContext, type PosSession } from "../app/pos-session";
import { createSalesOutbox, SalesOutboxContext, type SalesOutbox } from "../app/sales-outbox";
import { openIndexedDbSaleStore } from "../app/sales-outbox/store";
import type { Platform } from "../platform";
import { createLogger } from "../shared/log";
import { testPosSession } from "./pos-session";

/** An outbox for `platform` whose disk is a fresh in-memory IndexedDB. */
export function testOutbox(platform: Platform): SalesOutbox {
  const factory = new IDBFactory();
  return createSalesOutbox(platform, createLogger((record) => platform.log.write(record), { level: "debug", sink: "ui" }), {
    openStore: () => openIndexedDbSaleStore(factory),
  });
}

/**
 * Renders a view (which takes the platform as its `platform`) under a provider of `outbox` and
 * of `posSession`, by default new ones.
 */
export function renderWithOutbox(
  ui: ReactElement<{ platform: Platform }>,
  outbox: SalesOutbox = testOutbox(ui.props.platform),
  posSession: PosSession = testPosSession(ui.props.platform),
): RenderResult & { outbox: SalesOutbox; posSession: PosSession } {
  const wrapper = ({ children }: { children: ReactNode }) => (
    <SalesOutboxContext value={outbox}>
      <PosSessionContext value={posSession}>{children}</PosSessionContext>
    </SalesOutboxContext>
  );
  return Object.assign(render(ui, { wrapper }), { outbox, posSession });
}
