import "./platform/contract/schema-config";
import { createRoot } from "react-dom/client";
import { QueryClientProvider } from "@tanstack/react-query";
import { App, CUSTOMER_DISPLAY_HASH } from "./app/App";
import { applyDocumentLocale, pickLocale } from "./app/document";
import { ErrorBoundary } from "./app/error-boundary";
import { WindowCloseQuestion } from "./app/leave/LeaveQuestion";
import { createQueryClient } from "./app/query-client";
import { createSalesOutbox, SalesOutboxContext } from "./app/sales-outbox";
import { answerMemoryOnlySales, reportMemoryOnlySales, toShell } from "./app/stop/memory-only-sales";
import { resolvePlatform } from "./platform";
import { appLogLevel, createLogger } from "./shared/log";
import "./styles/app.css";

async function start(): Promise<void> {
  const root = document.getElementById("root");
  if (!root) throw new Error("index.html lost the #root element");

  applyDocumentLocale(pickLocale(navigator.language));

  // Nothing is rendered before the platform is known: every view is handed the one record.
  const platform = await resolvePlatform();
  performance.mark("quellor:platform");
  const logger = createLogger((record) => platform.log.write(record), {
    level: appLogLevel(import.meta.env),
    sink: "ui",
  });
  const queryClient = createQueryClient();
  // Sales wait here for the store server, whichever view is shown.
  const salesOutbox = createSalesOutbox(platform, logger);
  // A stop signal closes the window without asking: the shell logs what only memory holds.
  if (location.hash !== CUSTOMER_DISPLAY_HASH) {
    answerMemoryOnlySales(salesOutbox);
    reportMemoryOnlySales(salesOutbox, toShell);
  }

  createRoot(root).render(
    <ErrorBoundary onFatal={(info) => logger.error("render failed", { code: info.code, request_id: info.requestId })}>
      <QueryClientProvider client={queryClient}>
        <SalesOutboxContext value={salesOutbox}>
          <App platform={platform} />
          {/* Closing the workstation's window asks first while sales are at risk, signed in or not. */}
          {location.hash !== CUSTOMER_DISPLAY_HASH && <WindowCloseQuestion />}
        </SalesOutboxContext>
      </QueryClientProvider>
    </ErrorBoundary>,
  );
}

void start();
