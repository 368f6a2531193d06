import { useEffect, useState } from "react";
import {
  DEFAULT_STATE,
  DISPLAY_STORE_NAME,
  REQUEST_CURRENT_STATE,
  isDisplayState,
  openDisplayChannel,
  type CurrentStateRequest,
  type CustomerDisplayState,
} from "./channel";
import { ItemsTable, shown } from "./ItemsTable";

export { DEFAULT_STATE };

const CLOCK_TICK_MS = 1000;

const clockFormat = new Intl.DateTimeFormat("ar-SA", { hour: "2-digit", minute: "2-digit", second: "2-digit" });

/** The badge keeps the first letter of the fixed store name, whatever name arrives. */
const BADGE_LETTER = Array.from(DISPLAY_STORE_NAME)[0] ?? "";

/** A fixed e-invoice QR placeholder: it encodes nothing and never changes. */
function QrPlaceholder() {
  return (
    <svg className="customer-display__qr" viewBox="0 0 100 100" role="img" aria-label="رمز الفاتورة الإلكترونية">
      <rect x="10" y="10" width="24" height="24" rx="2" />
      <rect x="66" y="10" width="24" height="24" rx="2" />
      <rect x="10" y="66" width="24" height="24" rx="2" />
      <rect x="16" y="16" width="12" height="12" fill="#fff" />
      <rect x="72" y="16" width="12" height="12" fill="#fff" />
      <rect x="16" y="72" width="12" height="12" fill="#fff" />
      <rect x="20" y="20" width="4" height="4" />
      <rect x="76" y="20" width="4" height="4" />
      <rect x="20" y="76" width="4" height="4" />
      <circle cx="50" cy="50" r="6" />
      <rect x="44" y="20" width="12" height="6" />
      <rect x="44" y="74" width="12" height="6" />
      <rect x="74" y="44" width="6" height="12" />
      <rect x="20" y="44" width="6" height="12" />
    </svg>
  );
}

/** The wall clock, ticking on its own so that the rest of the page renders only when the cart changes. */
function Clock() {
  const [now, setNow] = useState(() => new Date());
  useEffect(() => {
    const timer = setInterval(() => setNow(new Date()), CLOCK_TICK_MS);
    return () => clearInterval(timer);
  }, []);
  return (
    <time className="customer-display__clock" dateTime={now.toISOString()}>
      {clockFormat.format(now)}
    </time>
  );
}

/**
 * The customer-facing window's page: a read-only mirror of the cashier's cart. It calls no
 * command and no server; its only message is one request for the current state at start.
 */
export function CustomerDisplayView() {
  const [state, setState] = useState<CustomerDisplayState>(DEFAULT_STATE);
  useEffect(() => {
    const channel = openDisplayChannel();
    if (!channel) return undefined;
    channel.onmessage = (event: MessageEvent) => {
      if (isDisplayState(event.data)) setState(event.data);
    };
    const request: CurrentStateRequest = { type: REQUEST_CURRENT_STATE };
    channel.postMessage(request);
    return () => channel.close();
  }, []);

  const { items } = state;

  return (
    <main className="customer-display" dir="rtl" data-view="customer-display">
      <header className="customer-display__header">
        <div className="customer-display__brand">
          <span className="customer-display__badge" aria-hidden="true">
            {BADGE_LETTER}
          </span>
          <div>
            <h1 className="customer-display__store">{shown(state.storeName)}</h1>
            <p className="customer-display__subtitle">شاشة العميل — مرحباً بك</p>
          </div>
        </div>
        <div className="customer-display__status">
          <span className="customer-display__live">● مباشر</span>
          <Clock />
        </div>
      </header>

      <div className="customer-display__body">
        <section className="customer-display__items">
          <h2 className="customer-display__heading">قائمة الأصناف الممسوحة</h2>
          {items.length === 0 ? (
            <div className="customer-display__greeting">
              <div className="customer-display__greeting-icon" aria-hidden="true">
                🛒
              </div>
              <p className="customer-display__greeting-title">مرحباً بكم في متجرنا</p>
              <p className="customer-display__greeting-line">يتم عرض المشتريات هنا مباشرة أثناء المسح</p>
            </div>
          ) : (
            <ItemsTable items={items} />
          )}
        </section>

        <aside className="customer-display__summary">
          <h2 className="customer-display__heading">ملخص الحساب</h2>
          <div className="customer-display__totals">
            <div className="customer-display__total-row" data-total="subtotal">
              <span>المجموع الفرعي:</span>
              <span className="customer-display__figure">{amountText(state.subtotalSar)}</span>
            </div>
            <div className="customer-display__total-row" data-total="vat">
              <span>ضريبة القيمة المضافة (15%):</span>
              <span className="customer-display__figure">{amountText(state.vatSar)}</span>
            </div>
            <hr className="customer-display__rule" />
            <div className="customer-display__due" data-total="total">
              <span>المبلغ المطلوب:</span>
              <span className="customer-display__due-figure">
                {shown(state.totalSar)}
                {isPlainDecimal(state.totalSar) && <span className="customer-display__currency"> ر.س</span>}
              </span>
            </div>
          </div>
          <div className="customer-display__invoice">
            <div className="customer-display__qr-tile">
              <QrPlaceholder />
            </div>
            <div>
              <p className="customer-display__invoice-title">الفاتورة الإلكترونية والمدفوعات</p>
              <p className="customer-display__invoice-line">متوافق مع هيئة الزكاة والضريبة والجمارك (ZATCA)</p>
            </div>
          </div>
          <p className="customer-display__thanks">✨ سعداء بخدمتكم دائماً</p>
        </aside>
      </div>
    </main>
  );
}

/** A plain decimal text such as "0.00" carries no sign of its own. */
function isPlainDecimal(value: unknown): boolean {
  return typeof value === "string" && /^-?\d+(?:\.\d+)?$/.test(value);
}

/**
 * Each amount shows one currency sign: the cashier's texts already carry the riyal sign,
 * a plain decimal (the waiting state's "0.00") is followed by the currency word.
 */
function amountText(value: unknown): string {
  return isPlainDecimal(value) ? `${shown(value)} ر.س` : shown(value);
}
