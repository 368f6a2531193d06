// @vitest-environment jsdom
import { act, cleanup, fireEvent, render } from "@testing-library/react";
import { afterEach, describe, expect, it, vi } from "vitest";
import { SESSION, fakePlatform } from "../../testing/fake-platform";
import { SCAN_EVENT } from "../cashier/CashierView";
import { SignInAgainDialog } from "./SignInAgainDialog";

afterEach(cleanup);

function setup(onSignOut?: () => void) {
  const { platform } = fakePlatform({ address: "https://pos.example.com" });
  // The cashier's listeners, registered before the form opened.
  const scans = vi.fn();
  const keys = vi.fn();
  window.addEventListener(SCAN_EVENT, scans);
  window.addEventListener("keydown", keys);
  render(<SignInAgainDialog platform={platform} store={SESSION.tenant} onAuthenticated={vi.fn()} onSignOut={onSignOut} />);
  return {
    scans,
    keys,
    done: () => {
      window.removeEventListener(SCAN_EVENT, scans);
      window.removeEventListener("keydown", keys);
    },
  };
}

describe("the sign-in-again form", () => {
  it("offers sign-out, which asks the workstation's sign-out question", () => {
    const onSignOut = vi.fn();
    const { done } = setup(onSignOut);
    fireEvent.click(document.querySelector('[data-action="sign-out"]')!);
    expect(onSignOut).toHaveBeenCalledTimes(1);
    done();
  });

  it("without a way to sign out it shows no sign-out button", () => {
    const { done } = setup();
    expect(document.querySelector('[data-action="sign-out"]')).toBeNull();
    done();
  });

  it("a scan read while it is up reaches nothing behind it; Tab, also a real Shift+Tab, is left to the dialog", () => {
    const { scans, keys, done } = setup(vi.fn());
    act(() => void window.dispatchEvent(new CustomEvent(SCAN_EVENT, { detail: { value: "6281000000017", durationMs: 20 } })));
    expect(scans).not.toHaveBeenCalled();
    const email = document.getElementById("email")!;
    fireEvent.keyDown(email, { key: "F1", code: "F1" });
    expect(keys).not.toHaveBeenCalled();
    fireEvent.keyDown(email, { key: "Unidentified", code: "Tab", shiftKey: true });
    expect(keys).toHaveBeenCalledTimes(1);
    done();
  });
});
