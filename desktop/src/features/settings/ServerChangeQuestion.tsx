// Saving another store-server address while sales wait for the current one asks first and
// names them: they are not sent to the new address, and stay listed and on the device
// until the till is signed in to their own server and store again.
import { useContext, useState, type ReactNode } from "react";
import { LeaveQuestionDialog, afterSigningInTo, type LeaveQuestion } from "../../app/leave/LeaveQuestion";
import { SalesOutboxContext, sameServer, shownServerAddress, type OutboxEntry } from "../../app/sales-outbox";
import { madeAt } from "../../app/sales-outbox/OutboxList";
import { parseRuntimeConfig } from "../../platform/runtime";
import { formatSar } from "../../shared/money";

function amountOf(sale: OutboxEntry): string {
  const amount = sale.body.payments[0]?.amount;
  if (amount === undefined) return "—";
  try {
    return formatSar(amount);
  } catch {
    return String(amount);
  }
}

/** The question, naming each sale kept for the address in force; null when none is. */
export function serverChangeQuestion(waiting: readonly OutboxEntry[], from: string, to: string): LeaveQuestion | null {
  if (waiting.length === 0) return null;
  const storeName = waiting[0]?.storeName ?? "";
  return {
    title: "تغيير عنوان الخادم؟",
    lines: [
      {
        text: `${waiting.length} من المبيعات لم تصل بعد إلى الخادم ${from}: لا تُرسل إلى ${to}، وتبقى محفوظة في قائمة المبيعات وتُرسل ${afterSigningInTo(storeName, from)}`,
        warning: true,
      },
      ...waiting.map((sale) => ({ text: `${madeAt(sale.createdAt)} — ${amountOf(sale)} — ${sale.storeName} — ${sale.key}`, warning: false })),
      { text: "يُسجَّل الخروج من المتجر الحالي، ثم يُطلب تسجيل الدخول إلى الخادم الجديد", warning: false },
    ],
    leaveLabel: "تغيير العنوان",
    stayLabel: "إلغاء",
  };
}

/**
 * The address form's save: at once when the address stays the same one or no sale waits
 * for it; otherwise after the question. Without an outbox (a view shown on its own) it saves.
 */
export function useServerChange(currentApiUrl: string | null | undefined, onSaveUrl: (url: string) => void): { request: (typed: string) => void; dialog: ReactNode } {
  const outbox = useContext(SalesOutboxContext);
  const [asking, setAsking] = useState<{ typed: string; question: LeaveQuestion } | null>(null);
  const request = (typed: string) => {
    const from = shownServerAddress(currentApiUrl);
    const checked = parseRuntimeConfig(typed);
    if (!outbox || !from || !checked.ok || sameServer(checked.apiBaseUrl, from)) {
      onSaveUrl(typed);
      return;
    }
    void outbox.entries().then((entries) => {
      const question = serverChangeQuestion(
        entries.filter((sale) => !sale.elsewhere && (sale.server === undefined || sameServer(sale.server, from))),
        from,
        checked.apiBaseUrl,
      );
      if (question) setAsking({ typed, question });
      else onSaveUrl(typed);
    });
  };
  const dialog = asking ? (
    <LeaveQuestionDialog
      question={asking.question}
      onStay={() => setAsking(null)}
      onLeave={() => {
        setAsking(null);
        onSaveUrl(asking.typed);
      }}
    />
  ) : null;
  return { request, dialog };
}
