// What the outbox holds, in the workstation's frame whichever view is shown: the waiting
// and refused counts as buttons in the top bar, a red warning while any sale is kept in
// memory only, and the list of the sales that both open.
import { Dialog, useViewKeysHeldBack } from "../../shared/Dialog";
import type { OutboxCounts, SalesOutbox } from "../sales-outbox";
import { OutboxList } from "../sales-outbox/OutboxList";

export function OutboxButtons({ counts, onOpen }: { counts: OutboxCounts; onOpen: () => void }) {
  const waitingTitle = counts.waitingForSignIn
    ? `${counts.waiting} من المبيعات لم يؤكدها السيرفر بعد؛ تُرسل بعد تسجيل الدخول من جديد`
    : counts.noRegister > 0
      ? `${counts.waiting} من المبيعات لم يؤكدها السيرفر بعد؛ لا يوجد في سيرفر المتجر صندوق بيع لهذه المحطة`
      : `${counts.waiting} من المبيعات لم يؤكدها السيرفر بعد؛ تُرسل تلقائياً عند الاتصال`;
  return (
    <>
      {counts.waiting > 0 && (
        <button type="button" className="workstation__badge workstation__outbox workstation__outbox--waiting" data-outbox="waiting" title={waitingTitle} onClick={onOpen}>
          ⏳ {counts.waiting}
          <span className="workstation__outbox-label"> بانتظار الإرسال</span>
        </button>
      )}
      {counts.refused > 0 && (
        <button
          type="button"
          className="workstation__badge workstation__outbox workstation__outbox--refused"
          data-outbox="refused"
          title={`${counts.refused} من المبيعات رفضها السيرفر؛ محفوظة ويمكن إعادة إرسالها`}
          onClick={onOpen}
        >
          ⚠ {counts.refused}
          <span className="workstation__outbox-label"> مرفوضة</span>
        </button>
      )}
    </>
  );
}

/** Shown while any sale lives in memory only: that many sales are lost if the workstation stops now. */
export function NotOnDiskWarning({ count, onOpen }: { count: number; onOpen: () => void }) {
  if (count === 0) return null;
  return (
    <div className="workstation__alert" role="alert" data-outbox="not-on-disk">
      <span>
        تحذير: مبيعات غير محفوظة على الجهاز: <strong>{count}</strong> — تُفقد إذا توقفت المحطة الآن
      </span>
      <button type="button" className="workstation__alert-button" onClick={onOpen}>
        عرض المبيعات
      </button>
    </div>
  );
}

/** The list of the sales in the outbox, over whichever view is shown. */
export function OutboxDialog({ outbox, onClose }: { outbox: SalesOutbox; onClose: () => void }) {
  // The view behind is inert while the list is open: its shortcuts must not act behind it.
  useViewKeysHeldBack();
  return (
    <Dialog
      name="outbox"
      title="المبيعات التي لم تصل إلى السيرفر"
      onClose={onClose}
      escapeCloses
      footer={
        <button type="button" className="boot__button pos-btn-cancel" onClick={onClose}>
          إغلاق
        </button>
      }
    >
      <OutboxList outbox={outbox} />
    </Dialog>
  );
}
