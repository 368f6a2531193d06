// How long a scan waits for the store server, and where it looks first. A scan must never
// keep the cashier waiting on a server that hangs: after a short wait the store's kept
// catalogue answers, and while the server stays late the next scans look there first.
import { HttpError } from "../../platform/contract/http-error";

/** The longest a scan waits for the store server's answer before the kept catalogue answers. */
export const SCAN_ANSWER_WAIT_MS = 1_500;

/** How a server look-up ended within the wait. */
export type Asked<T> = { kind: "answered"; reply: T } | { kind: "failed" } | { kind: "late" };

/** A failure that is still the server's answer (it replied, with an error status). */
function isServerAnswer(failure: unknown): boolean {
  return failure instanceof HttpError;
}

/**
 * The store server's standing for scans. Late after a scan's wait ran out, until the server
 * answers a scan again: that late answer itself, or a later scan's. While late, a code the
 * kept catalogue knows is taken from there at once, and the server is asked only in the
 * background (one question at a time) to find out whether it answers again.
 */
export class ScanRoute {
  private late = false;
  /** Server questions that outlived their wait and have not ended yet. */
  private outstanding = 0;

  constructor(private readonly waitMs: number = SCAN_ANSWER_WAIT_MS) {}

  /** Whether scans look in the kept catalogue first. */
  isLate(): boolean {
    return this.late;
  }

  /** Asks the server, waiting at most the scan's wait; a question that outlives it makes scans late. */
  ask<T>(question: () => Promise<T>): Promise<Asked<T>> {
    const answer = this.follow(question());
    return new Promise((resolve) => {
      let settled = false;
      const timer = setTimeout(() => {
        if (settled) return;
        settled = true;
        this.late = true;
        this.outstanding += 1;
        void answer.finally(() => {
          this.outstanding -= 1;
        });
        resolve({ kind: "late" });
      }, this.waitMs);
      void answer.then((outcome) => {
        if (settled) return;
        settled = true;
        clearTimeout(timer);
        resolve(outcome);
      });
    });
  }

  /**
   * While late, with no question of the server still out: asks in the background, to learn
   * whether it answers again. The reply itself is not used.
   */
  probe(question: () => Promise<unknown>): void {
    if (!this.late || this.outstanding > 0) return;
    this.outstanding += 1;
    void this.follow(question()).finally(() => {
      this.outstanding -= 1;
    });
  }

  /** Every answer, however late, tells that the server answers again. */
  private follow<T>(pending: Promise<T>): Promise<Asked<T>> {
    return pending.then(
      (reply): Asked<T> => {
        this.late = false;
        return { kind: "answered", reply };
      },
      (failure: unknown): Asked<T> => {
        if (isServerAnswer(failure)) this.late = false;
        return { kind: "failed" };
      },
    );
  }
}
