// The question asked before leaving with sales (or, signing out, held carts) at risk: when the
// workstation's window is closed and when the cashier signs out. The cashier can always leave.
import { useCallback, useEffect, useRef, useState, type CSSProperties, type ReactNode } from "react";
import { Dialog, useViewKeysHeldBack } from "../../shared/Dialog";
import { useOutboxCounts, useSalesOutbox, type OutboxCounts, type SalesOutbox } from "../sales-outbox";
import { leaveQuestion, type AtRisk, type LeaveQuestion } from "./question";

export { afterSigningInTo, leaveQuestion, type AtRisk, type LeaveKind, type LeaveLine, type LeaveQuestion } from "./question";

/** What leaving puts at risk, from the outbox's counts: the same state the top bar and the banners read. */
export function atRiskOf(counts: OutboxCounts, storeName: string | null, heldCarts?: number): AtRisk {
  return {
    waiting: counts.waiting,
    notOnDisk: counts.notOnDisk,
    elsewhere: counts.elsewhere,
    noRegister: counts.noRegister,
    signInNeeded: counts.waitingForSignIn,
    ...(storeName ? { storeName } : {}),
    ...(heldCarts === undefined ? {} : { heldCarts }),
  };
}

const leaveStyle: CSSProperties = { background: "#dc2626" };
const lineStyle: CSSProperties = { margin: "0 0 0.75rem", lineHeight: 1.6 };
const warningStyle: CSSProperties = { ...lineStyle, color: "#b91c1c", fontWeight: 700 };

export function LeaveQuestionDialog({ question, onLeave, onStay }: { question: LeaveQuestion; onLeave: () => void; onStay: () => void }) {
  // The view behind is inert while the question is open: its shortcuts must not act behind it.
  useViewKeysHeldBack();
  return (
    <Dialog
      name="leave"
      title={question.title}
      onClose={onStay}
      escapeCloses
      footer={
        <>
          <button type="button" className="boot__button pos-btn-cancel" data-leave="stay" onClick={onStay}>
            {question.stayLabel}
          </button>
          <button type="button" className="boot__button" style={leaveStyle} data-leave="leave" onClick={onLeave}>
            {question.leaveLabel}
          </button>
        </>
      }
    >
      {question.lines.map((line) => (
        <p key={line.text} style={line.warning ? warningStyle : lineStyle} data-leave-line={line.warning ? "lost" : "kept"}>
          {line.text}
        </p>
      ))}
    </Dialog>
  );
}

/** Open while `asking`, and only as long as there is still something to ask about. */
function useAsking(question: LeaveQuestion | null): [boolean, (asking: boolean) => void] {
  const [asking, setAsking] = useState(false);
  const nothingAtRisk = question === null;
  // What was at risk reached the server meanwhile: the question goes, the next leave goes at once.
  useEffect(() => {
    if (nothingAtRisk) setAsking(false);
  }, [nothingAtRisk]);
  return [asking && !nothingAtRisk, setAsking];
}

/**
 * The sign-out button's click: signs out at once when nothing is at risk, else asks first.
 * `dialog` is the question while it is open.
 */
export function useSignOutQuestion(
  counts: OutboxCounts,
  heldCarts: number,
  onLogout: (() => void) | undefined,
  openCart = 0,
): { request: () => void; dialog: ReactNode } {
  const question = leaveQuestion("signOut", { ...atRiskOf(counts, null, heldCarts), openCart });
  const [open, setAsking] = useAsking(question);
  const request = () => {
    if (!onLogout) return;
    if (question) setAsking(true);
    else onLogout();
  };
  const dialog =
    open && question ? (
      <LeaveQuestionDialog
        question={question}
        onStay={() => setAsking(false)}
        onLeave={() => {
          setAsking(false);
          onLogout?.();
        }}
      />
    ) : null;
  return { request, dialog };
}

/** The close question with the outbox's live counts; it goes by itself once nothing is at risk. */
function CloseQuestion({ outbox, onStay, onLeave }: { outbox: SalesOutbox; onStay: () => void; onLeave: () => void }) {
  const question = leaveQuestion("close", atRiskOf(useOutboxCounts(outbox), outbox.signedInStore()));
  const nothingAtRisk = question === null;
  // What was at risk reached the server meanwhile: the question goes, the next close goes at once.
  useEffect(() => {
    if (nothingAtRisk) onStay();
  }, [nothingAtRisk, onStay]);
  return question ? <LeaveQuestionDialog question={question} onStay={onStay} onLeave={onLeave} /> : null;
}

/**
 * Closing the main window with sales at risk: the close request reaches the page as a
 * cancelable `beforeunload`; cancelled, the window stays and this question opens. Leaving
 * closes the window with `window.close()`. The outbox's counts are read when the window is
 * closed, without a subscription before that, so a page that never sells never opens the
 * outbox's database for it.
 */
export function WindowCloseQuestion() {
  const outbox = useSalesOutbox();
  const [asking, setAsking] = useState(false);
  const leaving = useRef(false);

  useEffect(() => {
    const onBeforeUnload = (event: Event) => {
      if (leaving.current) return;
      const question = leaveQuestion("close", atRiskOf(outbox.current(), outbox.signedInStore()));
      if (!question) return;
      event.preventDefault();
      // Engines that still read the text of a before-unload event rather than its cancellation.
      const legacy = event as BeforeUnloadEvent;
      if (typeof legacy.returnValue === "string") legacy.returnValue = question.title;
      setAsking(true);
    };
    window.addEventListener("beforeunload", onBeforeUnload);
    return () => window.removeEventListener("beforeunload", onBeforeUnload);
  }, [outbox]);

  const stay = useCallback(() => setAsking(false), []);
  const leave = useCallback(() => {
    setAsking(false);
    // The engine asks `beforeunload` again, at once, inside `close()`: this time it is let go.
    leaving.current = true;
    try {
      window.close();
    } finally {
      leaving.current = false;
    }
  }, []);
  return asking ? <CloseQuestion outbox={outbox} onStay={stay} onLeave={leave} /> : null;
}
