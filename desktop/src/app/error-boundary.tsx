import { Component, Fragment, type ErrorInfo, type ReactNode } from "react";
import { message } from "../shared/i18n";
import { toFatalInfo, type FatalInfo } from "./fatal";

export interface ErrorBoundaryProps {
  children: ReactNode;
  onFatal: (info: FatalInfo) => void;
}

export interface ErrorBoundaryState {
  fatal: FatalInfo | null;
  /** Raised by each retry; the view tree is keyed by it so a retry mounts it afresh. */
  attempt: number;
}

export interface FatalPanelProps {
  info: FatalInfo;
  onRetry: () => void;
}

// Shows only a code and a request id: an error's own text may carry anything.
function FatalPanel({ info, onRetry }: FatalPanelProps) {
  return (
    <section className="fatal" dir="rtl" role="region" aria-label={message("fatal.aria")} data-code={info.code}>
      <p className="fatal__brand">{message("app.name")}</p>
      <h1 className="fatal__title">{message("fatal.title")}</h1>
      <p className="fatal__body">{message("fatal.body")}</p>
      <dl className="fatal__meta">
        <div className="fatal__metaRow">
          <dt>{message("fatal.code")}</dt>
          <dd>{info.code}</dd>
        </div>
        {info.requestId !== null && (
          <div className="fatal__metaRow">
            <dt>{message("fatal.request")}</dt>
            <dd className="fatal__requestId">{info.requestId}</dd>
          </div>
        )}
      </dl>
      <button className="fatal__retry" type="button" onClick={onRetry}>
        {message("fatal.retry")}
      </button>
    </section>
  );
}

/** The root boundary: a render failure anywhere below shows the fatal panel. */
export class ErrorBoundary extends Component<ErrorBoundaryProps, ErrorBoundaryState> {
  override state: ErrorBoundaryState = { fatal: null, attempt: 0 };

  static getDerivedStateFromError(error: unknown): Partial<ErrorBoundaryState> {
    return { fatal: toFatalInfo(error) };
  }

  override componentDidCatch(error: unknown, _info: ErrorInfo): void {
    this.props.onFatal(this.state.fatal ?? toFatalInfo(error));
  }

  private readonly retry = (): void => {
    this.setState((state) => ({ fatal: null, attempt: state.attempt + 1 }));
  };

  override render(): ReactNode {
    const { fatal, attempt } = this.state;
    if (fatal) return <FatalPanel info={fatal} onRetry={this.retry} />;
    return <Fragment key={attempt}>{this.props.children}</Fragment>;
  }
}
