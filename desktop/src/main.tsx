import "./platform/contract/schema-config";
import { createRoot } from "react-dom/client";
import { App, CUSTOMER_DISPLAY_HASH } from "./app/App";
import { applyDocumentLocale, pickLocale } from "./app/document";
import { ErrorBoundary } from "./app/error-boundary";
import { WindowCloseQuestion } from "./app/leave/LeaveQuestion";
import { createSalesOutbox, SalesOutboxContext } from "./app/sales-outbox";
import { answerMemoryOnlySales, reportMemoryOnlySales, toShell } from "./app/stop/memory-only-sales";
import { readAtStart } from "./app/start-reads";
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
  // Sales wait here for the store server, whichever view is shown.
  const salesOutbox = createSalesOutbox(platform, logger);
  const customerDisplay = location.hash === CUSTOMER_DISPLAY_HASH;
  // A stop signal closes the window without asking: the shell logs what only memory holds.
  if (!customerDisplay) {
    answerMemoryOnlySales(salesOutbox);
    reportMemoryOnlySales(salesOutbox, toShell);
  }
  // The address and the session are read side by side before the first render, so the first
  // frame is already the boot screen, the sign-in or the workstation.
  const startReads = customerDisplay ? undefined : await readAtStart(platform);
  // The workstation's first render is long: it comes in a task of its own, once the store
  // requests just started have reached the engine.
  if (startReads?.posSession) await new Promise((resolve) => setTimeout(resolve, 0));

  createRoot(root).render(
    <ErrorBoundary onFatal={(info) => logger.error("render failed", { code: info.code, request_id: info.requestId })}>
      <SalesOutboxContext value={salesOutbox}>
        <App platform={platform} start={startReads} />
        {/* Closing the workstation's window asks first while sales are at risk, signed in or not. */}
        {!customerDisplay && <WindowCloseQuestion />}
      </SalesOutboxContext>
    </ErrorBoundary>,
  );
}

void start();
