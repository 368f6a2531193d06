// The cashier screen's state: its own part lives with the screen, the session's part (shift,
// cart, held carts, register, working session) in the signed-in session's till. One reducer
// changes both, so a checkout or a closing that ends after the screen has gone still lands
// in the till.
import { useCallback, useMemo, useRef, useState } from "react";
import { usePosSessionState, type PosSession } from "../../app/pos-session";
import { cashierReducer, initialCashierViewState, splitCashierState, type CashierAction, type CashierState, type CashierViewState } from "./state";

function sameView(a: CashierViewState, b: CashierViewState): boolean {
  return (Object.keys(a) as (keyof CashierViewState)[]).every((key) => a[key] === b[key]);
}

/** The screen's state starts from `initialView` at mount; the till's is the till's. */
export function useCashierState(
  till: PosSession,
  initialView: () => CashierViewState = initialCashierViewState,
): [CashierState, (action: CashierAction) => void] {
  const session = usePosSessionState(till);
  const [view, setView] = useState(initialView);
  // The screen's part of the moment, for actions that come before the next render.
  const viewNow = useRef(view);

  const dispatch = useCallback(
    (action: CashierAction) => {
      const before: CashierState = { ...viewNow.current, ...till.current() };
      const after = cashierReducer(before, action);
      if (after === before) return;
      const [nextView, nextSession] = splitCashierState(after);
      till.replace(nextSession);
      if (sameView(viewNow.current, nextView)) return;
      viewNow.current = nextView;
      setView(nextView);
    },
    [till],
  );

  const state = useMemo<CashierState>(() => ({ ...view, ...session }), [view, session]);
  return [state, dispatch];
}
