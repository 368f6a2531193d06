// The cashier screen's state and every change to it, as plain data and a reducer, so
// that each rule can be checked without rendering.
import { addLine, changeQuantity, type PosCartLine } from "./cart";
import { DEMO_PRODUCTS, keepIdentity, type PosProduct } from "./catalog";
import { removePaidLines } from "./checkout";
import { makeHeldCart } from "./held-carts";
import { initialPosSessionState, type PosSessionState } from "./session-state";
import { openedShift, shiftClosedStatus, shiftOpenedStatus, withSale, type ShiftClosingFailure, type ShiftOpenFailure } from "./shift";

/** One parked cart. */
export interface HeldCart {
  readonly id: string;
  readonly note: string;
  readonly cart: readonly PosCartLine[];
  readonly timestamp: string;
  readonly totalCents: bigint;
}

export type CashierDialog = "payment" | "shift" | "heldCarts" | "returns";

/** A scan waiting for its product, and the cart it was made for. */
export interface ScanLookingUp {
  readonly id: number;
  readonly code: string;
  readonly cartRound: number;
}

/**
 * "ready": the grid shows a catalogue; "loading": none has come from the store's server yet;
 * "unavailable": none has come and the last query failed (it is asked for again).
 */
export type CatalogueStatus = "ready" | "loading" | "unavailable";

/** What the screen alone holds: it starts afresh each time the cashier tab is shown. */
export interface CashierViewState {
  readonly search: string;
  readonly products: readonly PosProduct[];
  /** The last whole catalogue (the empty search's); what a cleared search shows at once. */
  readonly wholeCatalogue: readonly PosProduct[] | null;
  readonly catalogueStatus: CatalogueStatus;
  /** Text of the status banner; it stays until the next status replaces it. */
  readonly paymentSuccess: string | null;
  readonly isPaymentOpen: boolean;
  readonly isShiftModalOpen: boolean;
  readonly isHeldCartsModalOpen: boolean;
  readonly isReturnsModalOpen: boolean;
  /** The open dialogs in the order they opened: the last one is on top, and Escape closes it. */
  readonly openDialogs: readonly CashierDialog[];
  readonly openingFloatInput: string;
  readonly countedCashInput: string;
  readonly returnReceiptInput: string;
  readonly returnFound: boolean;
  /**
   * Which cart the cart is: a new round begins when the cart is paid, held, emptied or
   * swapped for a held one. A scan's product goes only into the round it was made in.
   */
  readonly cartRound: number;
  /** Scans whose product is still being looked up, oldest first. */
  readonly scansLookingUp: readonly ScanLookingUp[];
  /** The banner text that is a warning (drawn red) when the banner shows it. */
  readonly warningStatus: string | null;
}

/** The cashier screen's whole state: its own, and the signed-in session's shift, cart and held carts. */
export type CashierState = CashierViewState & PosSessionState;

/** The screen's state at mount, with the last whole catalogue known (none: the grid waits for one). */
export function initialCashierViewState(wholeCatalogue: readonly PosProduct[] | null = DEMO_PRODUCTS): CashierViewState {
  return {
    search: "",
    products: wholeCatalogue ?? [],
    wholeCatalogue,
    catalogueStatus: wholeCatalogue ? "ready" : "loading",
    paymentSuccess: null,
    isPaymentOpen: false,
    isShiftModalOpen: false,
    isHeldCartsModalOpen: false,
    isReturnsModalOpen: false,
    openDialogs: [],
    openingFloatInput: "500.00",
    countedCashInput: "",
    returnReceiptInput: "",
    returnFound: false,
    cartRound: 0,
    scansLookingUp: [],
    warningStatus: null,
  };
}

/** A screen on a till without a store server: the built-in sample shift. */
export function initialCashierState(wholeCatalogue: readonly PosProduct[] | null = DEMO_PRODUCTS): CashierState {
  return { ...initialCashierViewState(wholeCatalogue), ...initialPosSessionState("noop", null, new Date()) };
}

/** The screen's part and the session's part of a state. */
export function splitCashierState(state: CashierState): [CashierViewState, PosSessionState] {
  const { cart, heldCarts, shift, activeRegisterId, activeSessionId, checkoutRunning, ...view } = state;
  return [view, { cart, heldCarts, shift, activeRegisterId, activeSessionId, checkoutRunning }];
}

export type CashierAction =
  | { type: "search"; text: string }
  | { type: "catalogue"; term: string; products: readonly PosProduct[] }
  | { type: "catalogueFailed" }
  | { type: "add"; product: PosProduct }
  | { type: "quantity"; productId: string; delta: number }
  | { type: "clearCart" }
  | { type: "open"; dialog: CashierDialog }
  | { type: "close"; dialog: CashierDialog }
  | { type: "toggle"; dialog: CashierDialog }
  | { type: "input"; field: "openingFloatInput" | "countedCashInput" | "returnReceiptInput"; value: string }
  | { type: "hold"; at: Date }
  | { type: "resume"; held: HeldCart }
  | { type: "checkoutStarted" }
  | { type: "checkoutEnded"; paid: readonly PosCartLine[]; totalCents: bigint; cash: boolean; status: string }
  /** `float`: a checked amount text; `failure`: the store server did not take the opening, done locally all the same. */
  | { type: "shiftOpened"; float: string; at: Date; sessionId: string | null; failure?: ShiftOpenFailure }
  /** `failure`: the store server did not take the close, which was done locally all the same. */
  | { type: "shiftClosed"; failure?: ShiftClosingFailure }
  | { type: "scanStarted"; id: number; code: string }
  /** `product`: what the scan found, if anything. */
  | { type: "scanAnswered"; id: number; product?: PosProduct }
  | { type: "returnLookedUp" }
  | { type: "refunded" };

const DIALOG_FLAG = {
  payment: "isPaymentOpen",
  shift: "isShiftModalOpen",
  heldCarts: "isHeldCartsModalOpen",
  returns: "isReturnsModalOpen",
} as const satisfies Record<CashierDialog, keyof CashierState>;

export function isDialogOpen(state: CashierState, dialog: CashierDialog): boolean {
  return state[DIALOG_FLAG[dialog]];
}

/** The dialog on top, the one that has the keyboard and that Escape closes, if any. */
export function topDialog(state: CashierState): CashierDialog | undefined {
  return state.openDialogs.at(-1);
}

function setDialog(state: CashierState, dialog: CashierDialog, open: boolean): CashierState {
  if (isDialogOpen(state, dialog) === open) return state;
  const openDialogs = open ? [...state.openDialogs, dialog] : state.openDialogs.filter((entry) => entry !== dialog);
  const next = { ...state, [DIALOG_FLAG[dialog]]: open, openDialogs };
  // Every closing of the returns dialog forgets what was looked up in it.
  return dialog === "returns" && !open ? { ...next, returnReceiptInput: "", returnFound: false } : next;
}

/** Whether the payment dialog may open: an open shift and something to pay for. */
export function canPay(state: CashierState): boolean {
  return state.shift.isOpen && state.cart.length > 0;
}

/** The banner when a scan's product came after its cart had gone: it is not put in the next one. */
export function scanDroppedStatus(code: string): string {
  return `لم يُضف الصنف ذو الرمز ${code}: وصل بعد أن دُفعت السلة التي مُسح لها أو عُلّقت أو فُرّغت. امسحه من جديد إن كان للعميل الحالي`;
}

/** The next cart: scans made for the one before no longer land in it. */
function nextRound(state: CashierState): CashierState {
  return { ...state, cartRound: state.cartRound + 1 };
}

function addProduct(state: CashierState, product: PosProduct): CashierState {
  // A closed shift sells nothing: the cashier is asked to open one instead.
  if (!state.shift.isOpen) return setDialog(state, "shift", true);
  return { ...state, cart: addLine(state.cart, product) };
}

export function cashierReducer(state: CashierState, action: CashierAction): CashierState {
  switch (action.type) {
    case "search": {
      // A cleared search shows the last whole catalogue at once, not the old search's
      // results; its query still goes out, and the reply replaces it as any reply does.
      const whole = action.text.trim() === "" ? state.wholeCatalogue : null;
      return whole ? { ...state, search: action.text, products: whole } : { ...state, search: action.text };
    }
    case "catalogue": {
      // Products that came back unchanged stay the same objects, so nothing renders again for them.
      const products = keepIdentity(state.products, action.products);
      const wholeCatalogue = action.term === "" ? products : state.wholeCatalogue;
      if (products === state.products && wholeCatalogue === state.wholeCatalogue && state.catalogueStatus === "ready") return state;
      return { ...state, products, wholeCatalogue, catalogueStatus: "ready" };
    }
    case "catalogueFailed":
      // What the store's server last sent stays: the whole catalogue where there is one, which
      // the grid filters by the search. With nothing yet, the grid says so.
      if (state.catalogueStatus !== "ready") return state.catalogueStatus === "unavailable" ? state : { ...state, catalogueStatus: "unavailable" };
      return state.wholeCatalogue && state.products !== state.wholeCatalogue ? { ...state, products: state.wholeCatalogue } : state;
    case "add":
      return addProduct(state, action.product);
    case "scanStarted":
      return { ...state, scansLookingUp: [...state.scansLookingUp, { id: action.id, code: action.code, cartRound: state.cartRound }] };
    case "scanAnswered": {
      const scan = state.scansLookingUp.find((entry) => entry.id === action.id);
      if (!scan) return state;
      const rest = { ...state, scansLookingUp: state.scansLookingUp.filter((entry) => entry !== scan) };
      if (!action.product) return rest;
      if (scan.cartRound !== state.cartRound) {
        const status = scanDroppedStatus(scan.code);
        return { ...rest, paymentSuccess: status, warningStatus: status };
      }
      return addProduct(rest, action.product);
    }
    case "quantity":
      return { ...state, cart: changeQuantity(state.cart, action.productId, action.delta) };
    case "clearCart":
      return { ...nextRound(state), cart: [] };
    case "open":
      if (action.dialog === "payment" && !canPay(state)) return state;
      if (action.dialog === "shift" && state.checkoutRunning) return state;
      return setDialog(state, action.dialog, true);
    case "close":
      // The sale is on its way: the payment dialog stays until the checkout ends.
      if (action.dialog === "payment" && state.checkoutRunning) return state;
      return setDialog(state, action.dialog, false);
    case "toggle":
      if (action.dialog === "shift" && state.checkoutRunning) return state;
      return setDialog(state, action.dialog, !isDialogOpen(state, action.dialog));
    case "input":
      return { ...state, [action.field]: action.value };
    case "hold":
      // Holding looks at neither the shift nor the dialogs; a cart being paid for stays put.
      if (state.cart.length === 0 || state.checkoutRunning) return state;
      return {
        ...nextRound(state),
        heldCarts: [makeHeldCart(state.cart, state.heldCarts.length, action.at), ...state.heldCarts],
        cart: [],
        paymentSuccess: "تم تعليق الفاتورة بنجاح وحفظها في قائمة الانتظار",
      };
    case "resume":
      // A cart being paid for is not swapped for another.
      if (state.checkoutRunning) return state;
      // Only the entry taken leaves the list, even if another shares its id.
      return {
        ...setDialog(nextRound(state), "heldCarts", false),
        cart: [...action.held.cart],
        heldCarts: state.heldCarts.filter((held) => held !== action.held),
        paymentSuccess: `تم استرجاع سلة: ${action.held.note}`,
      };
    case "checkoutStarted":
      // From the payment choice on, the cart is the paid one: a scan made for it comes too late.
      return { ...nextRound(state), checkoutRunning: true };
    case "checkoutEnded":
      return {
        ...setDialog(state, "payment", false),
        checkoutRunning: false,
        shift: withSale(state.shift, action.totalCents, action.cash),
        paymentSuccess: action.status,
        cart: removePaidLines(state.cart, action.paid),
      };
    case "shiftOpened": {
      const shift = openedShift(state.shift, action.float, action.at, action.sessionId);
      return {
        ...setDialog(state, "shift", false),
        shift,
        activeSessionId: action.sessionId,
        paymentSuccess: shiftOpenedStatus(shift.number, shift.openingFloatSar, action.failure),
      };
    }
    case "shiftClosed":
      return {
        ...setDialog(state, "shift", false),
        activeSessionId: null,
        shift: { ...state.shift, isOpen: false },
        countedCashInput: "",
        paymentSuccess: shiftClosedStatus(state.shift.number, action.failure),
      };
    case "returnLookedUp":
      return { ...state, returnFound: true };
    case "refunded":
      return {
        ...setDialog(state, "returns", false),
        paymentSuccess: "تم إرجاع الصنف بنجاح وصرف 185.00 ر.س نقداً للعميل وفتح الدرج",
      };
  }
}
