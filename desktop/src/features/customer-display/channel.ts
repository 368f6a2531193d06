// The broadcast channel between the cashier screen and the customer display, and the two
// messages that travel on it. Both windows show built-in pages of one origin, which is
// what lets them share the channel.

export const CUSTOMER_DISPLAY_CHANNEL = "quellor-customer-display";

/** The fixed store name on the display; the tenant's own name is not shown there. */
export const DISPLAY_STORE_NAME = "كويلوري للأعمال التجارية";

export interface CustomerCartItem {
  id: string;
  name: string;
  quantity: number;
  /** The price text exactly as the catalogue holds it. */
  priceSar: string;
  /** Price read as a number times the quantity, with two decimals. */
  totalSar: string;
}

/** A full snapshot of the cart: the cashier's message and the display's whole state. */
export interface CustomerDisplayState {
  items: CustomerCartItem[];
  subtotalSar: string;
  vatSar: string;
  totalSar: string;
  storeName: string;
}

export const REQUEST_CURRENT_STATE = "REQUEST_CURRENT_STATE";

export interface CurrentStateRequest {
  type: typeof REQUEST_CURRENT_STATE;
}

/** What the display shows before any state has arrived. */
export const DEFAULT_STATE: CustomerDisplayState = {
  items: [],
  subtotalSar: "0.00",
  vatSar: "0.00",
  totalSar: "0.00",
  storeName: DISPLAY_STORE_NAME,
};

/** The display's receive rule: any non-list object whose `items` is a list is a state. */
export function isDisplayState(data: unknown): data is CustomerDisplayState {
  return typeof data === "object" && data !== null && !Array.isArray(data) && Array.isArray((data as { items?: unknown }).items);
}

/** The cashier's side: a message asking for the current state. */
export function isStateRequest(data: unknown): data is CurrentStateRequest {
  return typeof data === "object" && data !== null && (data as { type?: unknown }).type === REQUEST_CURRENT_STATE;
}

/** Opens the channel where the web engine offers one; null where it does not. */
export function openDisplayChannel(): BroadcastChannel | null {
  return typeof BroadcastChannel === "function" ? new BroadcastChannel(CUSTOMER_DISPLAY_CHANNEL) : null;
}
