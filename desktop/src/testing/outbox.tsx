// Test helpers: the page's one sales outbox, here on an in-memory IndexedDB, provided to
// the views under test as the entry provides it to the page.
import { render, type RenderResult } from "@testing-library/react";
import { IDBFactory } from "fake-indexeddb";
import type { ReactElement, ReactNode } from "react";
import { createSalesOutbox, SalesOutboxContext, type SalesOutbox } from "../app/sales-outbox";
import { openIndexedDbSaleStore } from "../app/sales-outbox/store";
import type { Platform } from "../platform";
import { createLogger } from "../shared/log";

/** An outbox for `platform` whose disk is a fresh in-memory IndexedDB. */
export function testOutbox(platform: Platform): SalesOutbox {
  const factory = new IDBFactory();
  return createSalesOutbox(platform, createLogger((record) => platform.log.write(record), { level: "debug", sink: "ui" }), {
    openStore: () => openIndexedDbSaleStore(factory),
  });
}

/** Renders a view (which takes the platform as its `platform`) under a provider of `outbox`, by default a new one. */
export function renderWithOutbox(ui: ReactElement<{ platform: Platform }>, outbox: SalesOutbox = testOutbox(ui.props.platform)): RenderResult & { outbox: SalesOutbox } {
  const wrapper = ({ children }: { children: ReactNode }) => <SalesOutboxContext value={outbox}>{children}</SalesOutboxContext>;
  return Object.assign(render(ui, { wrapper }), { outbox });
}
