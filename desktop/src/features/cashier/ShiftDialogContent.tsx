// What the shift dialog shows: the open shift's cash summary with the counted-cash field,
// or the form that opens a new shift.
import type { CSSProperties } from "react";
import { onEnterKey } from "../../shared/enter-key";
import { formatCents } from "./cents";
import { AMOUNT_REFUSED, expectedCashCents, type ShiftState } from "./shift";

const summaryStyle: CSSProperties = {
  display: "flex",
  flexDirection: "column",
  gap: "0.4rem",
  padding: "0.9rem 1rem",
  background: "#00000008",
  border: "1px solid var(--ql-line)",
  borderRadius: "var(--ql-radius)",
};

const fieldStyle: CSSProperties = {
  inlineSize: "100%",
  boxSizing: "border-box",
  padding: "0.6rem 0.75rem",
  font: "inherit",
  fontSize: "1.1rem",
  border: "1px solid var(--ql-line)",
  borderRadius: "var(--ql-radius)",
};

const captionStyle: CSSProperties = { display: "block", margin: "1rem 0 0.4rem", fontWeight: 600 };

const refusedStyle: CSSProperties = { margin: "0.4rem 0 0", color: "#b91c1c", fontWeight: 600 };

/** Said under a field whose text was refused as an amount. */
function AmountRefused({ id }: { id: string }) {
  return (
    <p id={id} role="alert" data-refused="" style={refusedStyle}>
      {AMOUNT_REFUSED}
    </p>
  );
}

function SummaryRow({ caption, value, name }: { caption: string; value: string; name: string }) {
  return (
    <div data-summary={name}>
      <strong>{caption}</strong> <span>{value}</span>
    </div>
  );
}

export function CloseShiftBody({
  shift,
  countedCash,
  onCountedCash,
  onConfirm,
  refused = false,
}: {
  shift: ShiftState;
  countedCash: string;
  onCountedCash: (text: string) => void;
  /** Enter in the field: closes the shift, as the footer's button does. */
  onConfirm: () => void;
  /** The counted cash was refused as no amount: said beside the field. */
  refused?: boolean;
}) {
  return (
    <>
      <div style={summaryStyle}>
        <SummaryRow name="cashier" caption="الكاشير:" value={shift.cashierName} />
        <SummaryRow name="opened" caption="وقت الفتح:" value={shift.openedAt} />
        <SummaryRow name="float" caption="العهدة الافتتاحية:" value={`${shift.openingFloatSar} ر.س`} />
        <SummaryRow name="cash" caption="مبيعات نقدية:" value={formatCents(shift.cashSalesCents)} />
        <SummaryRow name="card" caption="مبيعات بطاقة وشبكة:" value={formatCents(shift.cardSalesCents)} />
        <hr style={{ border: "none", borderBlockStart: "1px solid var(--ql-line)", margin: "0.4rem 0", inlineSize: "100%" }} />
        <div data-summary="expected" style={{ fontWeight: 700, color: "var(--ql-accent)" }}>
          النقد المفترض وجوده في الدرج: {formatCents(expectedCashCents(shift))}
        </div>
      </div>
      <label style={captionStyle} htmlFor="counted-cash">
        أدخل النقد الفعلي بعد العد في الدرج (ر.س)
      </label>
      <input
        id="counted-cash"
        type="text"
        inputMode="decimal"
        style={fieldStyle}
        placeholder="المبلغ الفعلي في الدرج"
        value={countedCash}
        aria-invalid={refused}
        aria-describedby={refused ? "counted-cash-refused" : undefined}
        onChange={(event) => onCountedCash(event.target.value)}
        onKeyDown={onEnterKey(onConfirm)}
      />
      {refused && <AmountRefused id="counted-cash-refused" />}
    </>
  );
}

export function OpenShiftBody({
  openingFloat,
  onOpeningFloat,
  onConfirm,
  refused = false,
}: {
  openingFloat: string;
  onOpeningFloat: (text: string) => void;
  /** Enter in the field: opens the shift, as the footer's button does. */
  onConfirm: () => void;
  /** The float was refused as no amount: said beside the field. */
  refused?: boolean;
}) {
  return (
    <>
      <p style={{ margin: 0 }}>الوردية الحالية مغلقة. أدخل الرصيد الافتتاحي للعهدة النقدية لبدء عمليات البيع والكاشير.</p>
      <label style={captionStyle} htmlFor="opening-float">
        العهدة النقدية الافتتاحية (ر.س)
      </label>
      <input
        id="opening-float"
        type="text"
        inputMode="decimal"
        style={fieldStyle}
        value={openingFloat}
        aria-invalid={refused}
        aria-describedby={refused ? "opening-float-refused" : undefined}
        // The dialog opens with the focus here: the float shown is selected, so what the
        // cashier types replaces it.
        data-initial-focus=""
        onFocus={(event) => event.currentTarget.select()}
        onChange={(event) => onOpeningFloat(event.target.value)}
        onKeyDown={onEnterKey(onConfirm)}
      />
      {refused && <AmountRefused id="opening-float-refused" />}
    </>
  );
}
