// What a cashier is told before leaving with work at risk: closing the workstation's window or
// signing out while sales have not reached the store server, or (signing out) with held carts.

/** What leaving would put at risk. */
export interface AtRisk {
  /** Sales kept and not yet taken by the server (on disk or in memory). */
  waiting: number;
  /** Sales, waiting or refused, that live in memory only. */
  notOnDisk: number;
  /** Held carts of the signed-in session, which do not outlive it; named when signing out. */
  heldCarts?: number;
  /** Lines of the open cart, not paid for; named when signing out, which drops them. */
  openCart?: number;
}

export type LeaveKind = "close" | "signOut";

export interface LeaveLine {
  text: string;
  /** Something is lost, not only delayed. */
  warning: boolean;
}

export interface LeaveQuestion {
  title: string;
  /** One line per kind of thing at risk: how many, and what becomes of them. */
  lines: LeaveLine[];
  leaveLabel: string;
  stayLabel: string;
}

const STAY = "إلغاء";

const lost = (text: string): LeaveLine => ({ text: `تحذير: ${text}`, warning: true });
const kept = (text: string): LeaveLine => ({ text, warning: false });

function closeLines({ waiting, notOnDisk }: AtRisk): LeaveLine[] {
  const lines: LeaveLine[] = [];
  if (notOnDisk > 0) lines.push(lost(`${notOnDisk} من المبيعات غير محفوظة على الجهاز — تُفقد إذا أُغلقت المحطة الآن`));
  if (waiting > 0) {
    lines.push(
      kept(notOnDisk > 0
        ? `${waiting} من المبيعات لم يؤكدها السيرفر بعد؛ المحفوظ منها على الجهاز يُرسل تلقائياً عند تشغيل المحطة من جديد`
        : `${waiting} من المبيعات لم يؤكدها السيرفر بعد؛ محفوظة على الجهاز وتُرسل تلقائياً عند تشغيل المحطة من جديد`),
    );
  }
  return lines;
}

function signOutLines({ waiting, notOnDisk, heldCarts = 0, openCart = 0 }: AtRisk): LeaveLine[] {
  const lines: LeaveLine[] = [];
  if (notOnDisk > 0) {
    lines.push(lost(`${notOnDisk} من المبيعات غير محفوظة على الجهاز — لا تُرسل قبل تسجيل الدخول من جديد، وتُفقد إذا أُغلقت المحطة قبل ذلك`));
  }
  if (waiting > 0) lines.push(kept(`${waiting} من المبيعات لم يؤكدها السيرفر بعد؛ تُرسل تلقائياً بعد تسجيل الدخول من جديد إلى المتجر نفسه`));
  if (heldCarts > 0) lines.push(lost(`${heldCarts} من الفواتير المعلقة في الانتظار — تُحذف عند تسجيل الخروج`));
  if (openCart > 0) lines.push(lost(`السلة المفتوحة فيها ${openCart} من الأصناف لم تُدفع — تُحذف عند تسجيل الخروج`));
  return lines;
}

/**
 * The question to ask before leaving, or null when nothing is at risk and leaving goes ahead
 * at once. Closing asks while any sale waits or lives in memory only; signing out asks for
 * those, for held carts and for an open cart too.
 */
export function leaveQuestion(kind: LeaveKind, atRisk: AtRisk): LeaveQuestion | null {
  const lines = kind === "close" ? closeLines(atRisk) : signOutLines(atRisk);
  if (lines.length === 0) return null;
  return kind === "close"
    ? { title: "إغلاق المحطة؟", lines, leaveLabel: "إغلاق المحطة", stayLabel: STAY }
    : { title: "تسجيل الخروج؟", lines, leaveLabel: "تسجيل الخروج", stayLabel: STAY };
}
