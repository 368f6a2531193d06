// What a cashier is told before leaving with work at risk: closing the workstation's window or
// signing out while sales have not reached the store server, or (signing out) with held carts.

/** Waiting sales of a store or server address the till is not signed in to: they go only after signing in there. */
export interface WaitingElsewhere {
  storeName: string;
  server: string | null;
  count: number;
}

/** What leaving would put at risk. */
export interface AtRisk {
  /** Sales kept and not yet taken by the server (on disk or in memory), of every store. */
  waiting: number;
  /** Sales, waiting or refused, not yet on the disk (in memory only, or their write not completed). */
  notOnDisk: number;
  /** Held carts of the signed-in session, which do not outlive it; named when signing out. */
  heldCarts?: number;
  /** Of `waiting`, those of the signed-in store that wait for a register on its server. */
  noRegister?: number;
  /** Of `waiting`, those of other stores or server addresses, by store. */
  elsewhere?: readonly WaitingElsewhere[];
  /** The signed-in store's name, and whether its session has ended (a 401): its sales then go only after signing in again. */
  storeName?: string;
  signInNeeded?: boolean;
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

/** "after signing in to store X", with the server's address when the sales are another server's. */
export function afterSigningInTo(storeName: string, server: string | null = null): string {
  return server ? `بعد تسجيل الدخول إلى المتجر ${storeName} على الخادم ${server}` : `بعد تسجيل الدخول إلى المتجر ${storeName}`;
}

/** The waiting sales of the signed-in store: all of them, less those kept for other stores. */
function waitingHere({ waiting, elsewhere = [] }: AtRisk): number {
  return Math.max(0, waiting - elsewhere.reduce((sum, group) => sum + group.count, 0));
}

function elsewhereLines({ elsewhere = [], notOnDisk }: AtRisk): LeaveLine[] {
  const saved = notOnDisk > 0 ? "المحفوظ منها على الجهاز يُرسل" : "محفوظة على الجهاز وتُرسل";
  return elsewhere.map((group) => kept(`${group.count} من المبيعات لم يؤكدها السيرفر بعد؛ ${saved} ${afterSigningInTo(group.storeName, group.server)}`));
}

function closeLines(atRisk: AtRisk): LeaveLine[] {
  const { notOnDisk, storeName, signInNeeded, noRegister = 0 } = atRisk;
  const here = waitingHere(atRisk) - noRegister;
  const lines: LeaveLine[] = [];
  if (notOnDisk > 0) lines.push(lost(`${notOnDisk} من المبيعات غير محفوظة على الجهاز — تُفقد إذا أُغلقت المحطة الآن`));
  if (noRegister > 0) {
    const saved = notOnDisk > 0 ? "المحفوظ منها على الجهاز يُرسل" : "محفوظة على الجهاز وتُرسل";
    lines.push(kept(`${noRegister} من المبيعات لم يؤكدها السيرفر بعد؛ لا يوجد في سيرفر المتجر صندوق بيع لهذه المحطة، و${saved} عند إضافة صندوق`));
  }
  if (here > 0) {
    // The session has ended: nothing goes at the next start until someone signs in again.
    const when = signInNeeded && storeName ? afterSigningInTo(storeName) : "تلقائياً عند تشغيل المحطة من جديد";
    lines.push(
      kept(notOnDisk > 0
        ? `${here} من المبيعات لم يؤكدها السيرفر بعد؛ المحفوظ منها على الجهاز يُرسل ${when}`
        : `${here} من المبيعات لم يؤكدها السيرفر بعد؛ محفوظة على الجهاز وتُرسل ${when}`),
    );
  }
  return [...lines, ...elsewhereLines(atRisk)];
}

function signOutLines(atRisk: AtRisk): LeaveLine[] {
  const { notOnDisk, heldCarts = 0, openCart = 0 } = atRisk;
  const here = waitingHere(atRisk);
  const lines: LeaveLine[] = [];
  if (notOnDisk > 0) {
    lines.push(lost(`${notOnDisk} من المبيعات غير محفوظة على الجهاز — لا تُرسل قبل تسجيل الدخول من جديد، وتُفقد إذا أُغلقت المحطة قبل ذلك`));
  }
  if (here > 0) lines.push(kept(`${here} من المبيعات لم يؤكدها السيرفر بعد؛ تُرسل تلقائياً بعد تسجيل الدخول من جديد إلى المتجر نفسه`));
  lines.push(...elsewhereLines(atRisk));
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
