import { useCallback, useEffect, useLayoutEffect, useMemo, useRef, useState, type CSSProperties } from "react";
import { usePosSession } from "../../app/pos-session";
import { useSalesOutbox, type SubmitResult } from "../../app/sales-outbox";
import type { Platform } from "../../platform";
import { asciiDigits } from "../../shared/digits";
import { WholeCodes } from "../../shared/WholeCodes";
import { isStateRequest, openDisplayChannel } from "../customer-display/channel";
import { cartTotals, itemCount } from "./cart";
import { CartLines } from "./CartLines";
import { CatalogueNotice } from "./CatalogueNotice";
import { CheckoutBanner, type EndedCheckout } from "./CheckoutBanner";
import { buildSaleRequest, FIRST_SEND_WAIT_MS, isCashMethod, newIdempotencyKey, saleStatus, serverNumber } from "./checkout";
import { filterProducts, type PosProduct } from "./catalog";
import { formatCents } from "./cents";
import { buildDisplayState } from "./display-state";
import { HeldCartsDialog } from "./HeldCartsDialog";
import { CashierKeys, type KeyEffect } from "./keys";
import { PaymentDialog } from "./PaymentDialog";
import { ProductGrid } from "./ProductGrid";
import { ReturnsDialog } from "./ReturnsDialog";
import { printBytes, receiptText, zReport } from "./printing";
import { NoReturnsHere, ReturnLookup } from "./ReturnsDialogContent";
import { ScansLookingUp } from "./ScansLookingUp";
import { closeWorkingSession, lookUpScan, usesSampleCatalogue } from "./server";
import { clockTime, expectedCashCents, readAmount, shiftClosedStatus, shiftOpenedStatus, type ShiftClosingFailure } from "./shift";
import { ShiftDialog } from "./ShiftDialog";
import { CloseShiftBody, OpenShiftBody } from "./ShiftDialogContent";
import { canPay, initialCashierViewState, type CashierState, type HeldCart } from "./state";
import { storeCatalogue, type CatalogueSource } from "./store-catalogue";
import { useCashierState } from "./use-cashier-state";
import { useCatalogueQuery } from "./use-catalogue-query";

export { formatCents };
export { CATALOGUE_DELAY_MS } from "./use-catalogue-query";

export interface CashierViewProps {
  platform: Platform;
  /** Where the catalogue comes from; by default the platform's own (see `storeCatalogue`). */
  catalogue?: CatalogueSource;
}

/** The scan bridge's window event; its detail carries the code in `value`. */
export const SCAN_EVENT = "quellor:scan";

const bannerStyle: CSSProperties = {
  background: "#dcfce7",
  color: "#166534",
  fontWeight: 600,
  padding: "0.65rem 1rem",
  borderRadius: "var(--ql-radius)",
};

/** A sale refused by the server, or kept in memory only: the cashier must notice. */
const warningBannerStyle: CSSProperties = { ...bannerStyle, background: "#fee2e2", color: "#991b1b" };

const toolbarButtonStyle: CSSProperties = { whiteSpace: "nowrap" };

/** Printing and the drawer never hold up a checkout: their failures are ignored. */
const ignore = () => undefined;

/** The point-of-sale screen: catalogue and search, cart and totals, scans and shortcuts. */
export function CashierView({ platform, catalogue }: CashierViewProps) {
  const source = useMemo(() => catalogue ?? storeCatalogue(platform), [catalogue, platform]);
  // Shift, cart and held carts belong to the signed-in session: they outlive this screen. The
  // grid opens on the last whole catalogue known, so that it shows no old one meanwhile.
  const posSession = usePosSession();
  const [state, dispatch] = useCashierState(posSession, () => initialCashierViewState(source.whole()));
  const searchRef = useRef<HTMLInputElement>(null);
  // The window listeners read the state of the moment through this.
  const stateRef = useRef<CashierState>(state);
  useLayoutEffect(() => {
    stateRef.current = state;
  });

  /** One more of a product; with the shift closed the shift dialog opens instead. */
  const addToCart = useCallback((product: PosProduct) => dispatch({ type: "add", product }), []);
  /** A line's quantity changes by `delta`; at 0 or less the line goes. */
  const updateQuantity = useCallback((productId: string, delta: number) => dispatch({ type: "quantity", productId, delta }), []);

  const { search, products, cart, shift } = state;
  const filteredProducts = useMemo(() => filterProducts(products, search), [products, search]);
  const totals = useMemo(() => cartTotals(cart), [cart]);
  const { totalCents, vatCents, subtotalCents } = totals;

  useEffect(() => {
    searchRef.current?.focus();
  }, []);

  const retryCatalogue = useCatalogueQuery(source, search, state.catalogueStatus, dispatch);

  const salesOutbox = useSalesOutbox();
  // The text of the banner when it is a warning that is not a checkout's; drawn red while it shows.
  const warningText = useRef<string | null>(null);
  // The last checkout, while its status is the banner's: the banner then follows its sale.
  const lastCheckout = useRef<{ status: string; checkout: EndedCheckout } | null>(null);

  const handleHoldCart = useCallback(() => dispatch({ type: "hold", at: new Date() }), []);
  const handleResumeCart = useCallback((held: HeldCart) => dispatch({ type: "resume", held }), []);

  // One checkout at a time: a second payment choice while one runs would post the sale twice.
  // Opening and closing each run once at a time, and never while a checkout runs. Both hold
  // across a visit to another tab, as the checkout or closing they guard goes on.
  const { checkoutRunning, shiftBusy } = posSession.guards;
  const handleCheckout = useCallback(
    async (label: string) => {
      // A shift being opened or closed, or a closed one, takes no sale: it would land in no Z-report.
      if (checkoutRunning.current || shiftBusy.current) return;
      // The checkout works on the cart, shift and register of the moment of the choice.
      const { cart: paid, shift: atChoice, activeRegisterId } = stateRef.current;
      if (paid.length === 0 || !atChoice.isOpen) return;
      checkoutRunning.current = true;
      dispatch({ type: "checkoutStarted" });
      const { totalCents: paidCents, vatCents: paidVat } = cartTotals(paid);
      const cash = isCashMethod(label);
      let result: SubmitResult = { kind: "waiting", onDisk: true };
      let receiptNumber: string | null = null;
      const key = newIdempotencyKey(Date.now());
      try {
        // Kept on disk first, then sent; unconfirmed, it is sent again in the background.
        result = await salesOutbox.submit({ key, registerId: activeRegisterId, body: buildSaleRequest(paid, paidCents, cash) }, { answerWithinMs: FIRST_SEND_WAIT_MS });
        receiptNumber = serverNumber(result);
        if (cash) await platform.printer.openCashDrawer().catch(ignore);
        const receipt = receiptText({
          shiftNumber: atChoice.number,
          cashierName: atChoice.cashierName,
          receiptNumber: receiptNumber ?? `LOCAL-${Date.now()}`,
          methodLabel: label,
          totalCents: paidCents,
          vatCents: paidVat,
        });
        await platform.printer.printRaw(printBytes(receipt)).catch(ignore);
      } finally {
        checkoutRunning.current = false;
        const status = saleStatus(result, paidCents, label);
        lastCheckout.current = { status, checkout: { key, result, totalCents: paidCents, methodLabel: label } };
        dispatch({ type: "checkoutEnded", paid, totalCents: paidCents, cash, status });
      }
    },
    [platform, salesOutbox],
  );

  // Which cash field's text was last refused as no amount; typing in it again clears the word.
  const [refusedField, setRefusedField] = useState<"openingFloatInput" | "countedCashInput" | null>(null);
  useEffect(() => {
    if (!state.isShiftModalOpen) setRefusedField(null);
  }, [state.isShiftModalOpen]);

  const handleOpenShift = useCallback(async () => {
    const { openingFloatInput } = stateRef.current;
    // The till's own state of this moment, which a late working session may just have changed.
    const { shift: current, activeRegisterId } = posSession.current();
    if (shiftBusy.current || checkoutRunning.current || current.isOpen) return;
    const float = readAmount(openingFloatInput);
    if (float === null) {
      setRefusedField("openingFloatInput");
      return;
    }
    shiftBusy.current = true;
    try {
      const outcome = activeRegisterId ? await posSession.openDay(activeRegisterId, float) : null;
      const sessionId = outcome && "sessionId" in outcome ? outcome.sessionId : null;
      const failure = outcome && "failure" in outcome ? outcome.failure : undefined;
      // An opening the server did not take is said in red, as a refused close is.
      warningText.current = failure ? shiftOpenedStatus(current.number + 1, float, failure) : null;
      dispatch(failure ? { type: "shiftOpened", float, at: new Date(), sessionId, failure } : { type: "shiftOpened", float, at: new Date(), sessionId });
    } finally {
      shiftBusy.current = false;
    }
  }, [platform]);

  const handleCloseShift = useCallback(async () => {
    const { countedCashInput } = stateRef.current;
    // The till's own state of this moment: every sale counted so far goes on the Z-report.
    const { shift: closing, activeSessionId } = posSession.current();
    if (shiftBusy.current || checkoutRunning.current || !closing.isOpen || countedCashInput.trim() === "") return;
    if (readAmount(countedCashInput) === null) {
      setRefusedField("countedCashInput");
      return;
    }
    shiftBusy.current = true;
    try {
      // Counted on an Arabic layout, the figure is sent and printed in ASCII digits.
      const counted = asciiDigits(countedCashInput);
      // A shift the server never heard of has nothing to close there; its report says so.
      const unknown = !closing.serverKnows && !usesSampleCatalogue(platform);
      const failure: ShiftClosingFailure | null = unknown
        ? { kind: "unknownToServer" }
        : activeSessionId
          ? await closeWorkingSession(platform, activeSessionId, counted.trim())
          : null;
      const report = zReport({
        shiftNumber: closing.number,
        cashierName: closing.cashierName,
        openedAt: closing.openedAtClock,
        closedAt: clockTime(new Date()),
        openingFloatSar: closing.openingFloatSar,
        cashSalesCents: closing.cashSalesCents,
        cardSalesCents: closing.cardSalesCents,
        totalSalesCents: closing.totalSalesCents,
        expectedCashCents: expectedCashCents(closing),
        countedCash: counted,
        serverKnows: !unknown,
      });
      await platform.printer.printRaw(printBytes(report)).catch(ignore);
      // A close the server did not take is said in red: the Z-report is only the till's.
      warningText.current = failure ? shiftClosedStatus(closing.number, failure) : null;
      dispatch(failure ? { type: "shiftClosed", failure } : { type: "shiftClosed" });
    } finally {
      shiftBusy.current = false;
    }
  }, [platform]);

  // Only the browser fallback platform shows the sample invoice and its refund: a real till
  // would pay out cash that nothing records.
  const sampleReturns = usesSampleCatalogue(platform);
  const handleRefund = useCallback(async () => {
    if (!usesSampleCatalogue(platform)) return;
    await platform.printer.openCashDrawer().catch(ignore);
    dispatch({ type: "refunded" });
  }, [platform]);

  // Scans from the scan bridge. Each shows while it is looked up, and its product goes only
  // into the cart it was made for (the reducer tells).
  const scanSeq = useRef(0);
  useEffect(() => {
    let alive = true;
    const handleScan = (event: Event) => {
      const detail = (event as CustomEvent<unknown>).detail;
      const raw = typeof detail === "object" && detail !== null ? (detail as { value?: unknown }).value : undefined;
      const code = typeof raw === "string" ? raw.trim() : "";
      if (code === "") return;
      const { activeSessionId, products: catalogue } = stateRef.current;
      const id = ++scanSeq.current;
      dispatch({ type: "scanStarted", id, code });
      void lookUpScan(platform, activeSessionId, code, catalogue, source.whole())
        .catch(() => undefined)
        .then((product) => {
          if (alive) dispatch(product ? { type: "scanAnswered", id, product } : { type: "scanAnswered", id });
        });
    };
    window.addEventListener(SCAN_EVENT, handleScan);
    return () => {
      alive = false;
      window.removeEventListener(SCAN_EVENT, handleScan);
    };
  }, [platform, source]);

  // Keyboard shortcuts.
  useEffect(() => {
    const run = (effect: KeyEffect) => {
      switch (effect.kind) {
        case "close":
          dispatch({ type: "close", dialog: effect.dialog });
          break;
        case "pay":
          dispatch({ type: "open", dialog: "payment" });
          break;
        case "hold":
          handleHoldCart();
          break;
        case "toggleHeldCarts":
          dispatch({ type: "toggle", dialog: "heldCarts" });
          break;
        case "openReturns":
          dispatch({ type: "open", dialog: "returns" });
          break;
        case "focusSearch":
          searchRef.current?.focus();
          searchRef.current?.select();
          break;
        case "openShift":
          dispatch({ type: "open", dialog: "shift" });
          break;
        case "checkout":
          void handleCheckout(effect.label);
          break;
      }
    };
    const keys = new CashierKeys(() => stateRef.current, run);
    const handleKeyDown = (event: KeyboardEvent) => keys.keyDown(event);
    window.addEventListener("keydown", handleKeyDown);
    return () => {
      window.removeEventListener("keydown", handleKeyDown);
      keys.dispose();
    };
  }, [handleHoldCart, handleCheckout]);

  // The customer display follows every cart: a fresh channel object per state, which
  // posts it at once and again for every display that asks.
  useEffect(() => {
    const channel = openDisplayChannel();
    if (!channel) return undefined;
    const snapshot = buildDisplayState(cart, totals);
    const broadcast = () => channel.postMessage(snapshot);
    channel.onmessage = (event: MessageEvent) => {
      if (isStateRequest(event.data)) broadcast();
    };
    broadcast();
    return () => channel.close();
  }, [cart, totals]);

  const canCheckout = canPay(state);
  const count = itemCount(cart);

  return (
    <div className="pos-layout" dir="rtl" data-view="cashier">
      <section className="pos-catalog">
        <div className="pos-search-bar">
          <input
            ref={searchRef}
            className="pos-search-input"
            type="text"
            value={search}
            placeholder="امسح الباركود أو ابحث بالاسم، الكود، SKU... [F4]"
            onChange={(event) => dispatch({ type: "search", text: event.target.value })}
          />
          {search !== "" && (
            <button type="button" className="boot__button" style={toolbarButtonStyle} onClick={() => dispatch({ type: "search", text: "" })}>
              مسح
            </button>
          )}
          <button
            type="button"
            className="boot__button"
            data-action="shift"
            title="إدارة الوردية ومطابقة النقدية (F9)"
            style={{ ...toolbarButtonStyle, background: shift.isOpen ? "#0f766e" : "#b91c1c" }}
            onClick={() => dispatch({ type: "open", dialog: "shift" })}
          >
            {shift.isOpen ? `الوردية #${shift.number} [F9]` : "فتح وردية جديدة [F9]"}
          </button>
          <button
            type="button"
            className="boot__button"
            data-action="held"
            title="الفواتير المعلقة في الانتظار (F2)"
            style={toolbarButtonStyle}
            onClick={() => dispatch({ type: "open", dialog: "heldCarts" })}
          >
            📋 المعلقة ({state.heldCarts.length}) [F2]
          </button>
          <button
            type="button"
            className="boot__button"
            data-action="returns"
            title="استرجاع واستبدال فاتورة (F3)"
            style={toolbarButtonStyle}
            onClick={() => dispatch({ type: "open", dialog: "returns" })}
          >
            ↩ مرتجع [F3]
          </button>
          <button
            type="button"
            className="boot__button"
            data-action="customer-display"
            title="فتح نافذة شاشة العميل على شاشة ثانوية"
            style={toolbarButtonStyle}
            onClick={() => void platform.shell.openCustomerDisplay().catch(() => undefined)}
          >
            🖥️ شاشة العميل
          </button>
        </div>
        {state.paymentSuccess !== null &&
          (state.paymentSuccess === lastCheckout.current?.status ? (
            <CheckoutBanner outbox={salesOutbox} checkout={lastCheckout.current.checkout} style={bannerStyle} warningStyle={warningBannerStyle} />
          ) : (
            <div role="status" style={state.paymentSuccess === warningText.current || state.paymentSuccess === state.warningStatus ? warningBannerStyle : bannerStyle}>
              <WholeCodes text={state.paymentSuccess} />
            </div>
          ))}
        <ScansLookingUp scans={state.scansLookingUp} />
        {state.catalogueStatus === "ready" ? (
          <ProductGrid products={filteredProducts} onAdd={addToCart} scrollResetKey={search} />
        ) : (
          <CatalogueNotice unavailable={state.catalogueStatus === "unavailable"} onRetry={retryCatalogue} />
        )}
      </section>

      <aside className="pos-cart">
        <div className="pos-cart__header">
          <span>سلة المبيعات ({count})</span>
          {cart.length > 0 && (
            <div style={{ display: "flex", gap: "0.5rem" }}>
              <button type="button" className="pos-text-button" title="تعليق الفاتورة لحين خدمة عميل آخر" onClick={handleHoldCart}>
                تعليق
              </button>
              <button type="button" className="pos-text-button pos-text-button--danger" onClick={() => dispatch({ type: "clearCart" })}>
                تفريغ
              </button>
            </div>
          )}
        </div>
        <CartLines cart={cart} onQuantity={updateQuantity} />
        <div className="pos-cart__totals">
          <div className="pos-cart__row" data-total="subtotal">
            <span>المجموع الفرعي (غير شامل الضريبة)</span>
            <span>{formatCents(subtotalCents)}</span>
          </div>
          <div className="pos-cart__row" data-total="vat">
            <span>ضريبة القيمة المضافة (15%)</span>
            <span>{formatCents(vatCents)}</span>
          </div>
          <div className="pos-cart__row pos-cart__row--total" data-total="total">
            <span>الإجمالي النهائي</span>
            <span>{formatCents(totalCents)}</span>
          </div>
          <button
            type="button"
            className="pos-btn-checkout"
            title="إتمام الدفع واختيار الطريقة (F1)"
            disabled={!canCheckout}
            style={canCheckout ? undefined : { opacity: 0.5, cursor: "not-allowed" }}
            onClick={() => dispatch({ type: "open", dialog: "payment" })}
          >
            {shift.isOpen ? `دفع [F1] (${formatCents(totalCents)})` : "الوردية مغلقة - افتح الوردية أولاً"}
          </button>
        </div>
      </aside>

      {state.isPaymentOpen && (
        <PaymentDialog
          totalCents={totalCents}
          busy={state.checkoutRunning}
          payable={canCheckout}
          onClose={() => dispatch({ type: "close", dialog: "payment" })}
          onChoose={(label) => void handleCheckout(label)}
        />
      )}
      {state.isShiftModalOpen && (
        <ShiftDialog
          shift={shift}
          onClose={() => dispatch({ type: "close", dialog: "shift" })}
          action={
            shift.isOpen ? (
              <button
                type="button"
                className="boot__button"
                data-action="close-shift"
                disabled={state.countedCashInput.trim() === ""}
                style={{ background: "#b91c1c", ...(state.countedCashInput.trim() === "" ? { opacity: 0.5, cursor: "not-allowed" } : {}) }}
                onClick={() => void handleCloseShift()}
              >
                إقفال الوردية وطباعة Z-Report
              </button>
            ) : (
              <button type="button" className="boot__button" data-action="open-shift" onClick={() => void handleOpenShift()}>
                فتح الوردية
              </button>
            )
          }
        >
          {shift.isOpen ? (
            <CloseShiftBody
              shift={shift}
              countedCash={state.countedCashInput}
              refused={refusedField === "countedCashInput"}
              onCountedCash={(value) => {
                setRefusedField(null);
                dispatch({ type: "input", field: "countedCashInput", value });
              }}
              onConfirm={() => void handleCloseShift()}
            />
          ) : (
            <OpenShiftBody
              openingFloat={state.openingFloatInput}
              refused={refusedField === "openingFloatInput"}
              onOpeningFloat={(value) => {
                setRefusedField(null);
                dispatch({ type: "input", field: "openingFloatInput", value });
              }}
              onConfirm={() => void handleOpenShift()}
            />
          )}
        </ShiftDialog>
      )}
      {state.isHeldCartsModalOpen && (
        <HeldCartsDialog
          heldCarts={state.heldCarts}
          onClose={() => dispatch({ type: "close", dialog: "heldCarts" })}
          onResume={handleResumeCart}
        />
      )}
      {state.isReturnsModalOpen && (
        <ReturnsDialog onClose={() => dispatch({ type: "close", dialog: "returns" })}>
          {sampleReturns ? (
            <ReturnLookup
              receipt={state.returnReceiptInput}
              found={state.returnFound}
              onReceipt={(value) => dispatch({ type: "input", field: "returnReceiptInput", value })}
              onSearch={() => dispatch({ type: "returnLookedUp" })}
              onRefund={() => void handleRefund()}
            />
          ) : (
            <NoReturnsHere />
          )}
        </ReturnsDialog>
      )}
    </div>
  );
}
