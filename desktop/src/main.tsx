import "./platform/contract/schema-config";
import { StrictMode } from "react";
import { createRoot } from "react-dom/client";
import { QueryClientProvider } from "@tanstack/react-query";
import { applyDocumentLocale, pickLocale } from "./app/document";
import { ErrorBoundary } from "./app/error-boundary";
import { createQueryClient } from "./app/query-client";
import { resolvePlatform, type Platform } from "./platform";
import { createLogger } from "./shared/log";
import { message } from "./shared/i18n";
import "./styles/index.css";

// Stands in for the root view until boot and the workstation land.
function App({ platform }: { platform: Platform }) {
  return (
    <main className="boot" dir="rtl" data-platform={platform.kind}>
      <p className="boot__brand">{message("app.name")}</p>
      <p className="boot__checking" role="status">
        {message("boot.checking")}
      </p>
    </main>
  );
}

async function start(): Promise<void> {
  const root = document.getElementById("root");
  if (!root) throw new Error("index.html lost the #root element");

  applyDocumentLocale(pickLocale(navigator.language));

  const platform = await resolvePlatform();
  const logger = createLogger((record) => platform.log.write(record), {
    level: import.meta.env.DEV ? "debug" : "info",
    sink: "ui",
  });
  const queryClient = createQueryClient();

  createRoot(root).render(
    <StrictMode>
      <ErrorBoundary onFatal={(info) => logger.error("render failed", { code: info.code, request_id: info.requestId })}>
        <QueryClientProvider client={queryClient}>
          <App platform={platform} />
        </QueryClientProvider>
      </ErrorBoundary>
    </StrictMode>,
  );
}

void start();
