// @vitest-environment jsdom
import { act, cleanup, fireEvent, render } from "@testing-library/react";
import { useState } from "react";
import { afterEach, describe, expect, it, vi } from "vitest";
import { Dialog, ModalDialog } from "./Dialog";

afterEach(cleanup);

const pressEscape = (target: Element) => {
  const event = new KeyboardEvent("keydown", { key: "Escape", bubbles: true, cancelable: true });
  act(() => void target.dispatchEvent(event));
  return event.defaultPrevented;
};

/** A page with a button that opens `dialog`, and the dialog while it is open. */
function Page({ dialog }: { dialog: (close: () => void) => React.ReactNode }) {
  const [open, setOpen] = useState(false);
  return (
    <>
      <button type="button" data-testid="opener" onClick={() => setOpen(true)}>
        open
      </button>
      {open && dialog(() => setOpen(false))}
    </>
  );
}

function openFrom(ui: React.ReactElement) {
  render(ui);
  const opener = document.querySelector<HTMLButtonElement>("[data-testid=opener]")!;
  opener.focus();
  fireEvent.click(opener);
  return opener;
}

const openDialogs = () => [...document.querySelectorAll("dialog")].filter((d) => d.open);

describe("shared dialog", () => {
  it.each<[string, React.ReactNode, string]>([
    ["a field before a button", <><button type="button">b</button><input data-first /></>, "INPUT"],
    ["a select", <><select data-first /><input /></>, "SELECT"],
    ["a disabled field is passed over", <><input disabled /><textarea data-first /></>, "TEXTAREA"],
    ["no field: the close button, its first button", <p>text</p>, "BUTTON"],
    ["an element marked for it, before any field", <><input /><div tabIndex={-1} data-initial-focus data-first /></>, "DIV"],
  ])("takes the focus when it opens: %s", (_case, body, tag) => {
    openFrom(<Page dialog={(close) => <Dialog title="t" onClose={close} escapeCloses>{body}</Dialog>} />);
    expect(openDialogs()).toHaveLength(1);
    expect(document.activeElement?.tagName).toBe(tag);
    if (tag !== "BUTTON") expect(document.activeElement?.hasAttribute("data-first")).toBe(true);
    else expect(document.activeElement?.getAttribute("aria-label")).toBe("إغلاق");
  });

  it("gives the focus back to where it was when it closes", () => {
    const opener = openFrom(<Page dialog={(close) => <Dialog title="t" onClose={close} escapeCloses><input /></Dialog>} />);
    expect(document.activeElement?.tagName).toBe("INPUT");
    fireEvent.click(document.querySelector("[aria-label=إغلاق]")!);
    expect(openDialogs()).toHaveLength(0);
    expect(document.activeElement).toBe(opener);
  });

  it.each([true, false])("Escape closes it only where allowed (escapeCloses %s), and is always taken", (escapeCloses) => {
    const onClose = vi.fn();
    render(<Dialog title="t" onClose={onClose} escapeCloses={escapeCloses}><input /></Dialog>);
    expect(pressEscape(document.activeElement!)).toBe(true);
    expect(onClose).toHaveBeenCalledTimes(escapeCloses ? 1 : 0);
    // The engine's own close request is refused the same way.
    const cancel = new Event("cancel", { cancelable: true });
    act(() => void document.querySelector("dialog")!.dispatchEvent(cancel));
    expect(cancel.defaultPrevented).toBe(true);
    expect(onClose).toHaveBeenCalledTimes(escapeCloses ? 2 : 0);
  });

  it("an Escape already taken by someone else is left alone", () => {
    const onClose = vi.fn();
    render(<Dialog title="t" onClose={onClose} escapeCloses><input onKeyDown={(event) => event.preventDefault()} /></Dialog>);
    pressEscape(document.activeElement!);
    expect(onClose).not.toHaveBeenCalled();
  });

  it("a dialog the engine closed on its own opens again unless Escape may close it", () => {
    const onClose = vi.fn();
    render(<Dialog title="t" onClose={onClose} escapeCloses={false}><input /></Dialog>);
    act(() => document.querySelector("dialog")!.close());
    expect(document.querySelector("dialog")!.open).toBe(true);
    expect(onClose).not.toHaveBeenCalled();
  });

  it("a dialog opened from another hands the focus on when the one under it closes first", () => {
    function Stack() {
      const [lower, setLower] = useState(true);
      const [upper, setUpper] = useState(false);
      return (
        <>
          {lower && (
            <ModalDialog onClose={() => setLower(false)} escapeCloses name="lower">
              <button type="button" data-testid="raise" onClick={() => setUpper(true)}>raise</button>
              <button type="button" data-testid="drop" onClick={() => setLower(false)}>drop</button>
            </ModalDialog>
          )}
          {upper && (
            <ModalDialog onClose={() => setUpper(false)} escapeCloses name="upper">
              <input data-testid="upper-field" />
            </ModalDialog>
          )}
        </>
      );
    }
    // The lower dialog opens from the page's button: the focus comes back there in the end.
    const opener = openFrom(<Page dialog={() => <Stack />} />);
    const raise = document.querySelector<HTMLButtonElement>("[data-testid=raise]")!;
    raise.focus();
    fireEvent.click(raise);
    expect(document.activeElement?.getAttribute("data-testid")).toBe("upper-field");
    // The lower one goes while the upper one is open: the focus stays in the upper one…
    fireEvent.click(document.querySelector<HTMLButtonElement>("[data-testid=drop]")!);
    expect(document.activeElement?.getAttribute("data-testid")).toBe("upper-field");
    // …and returns to the page when the upper one closes.
    expect(pressEscape(document.activeElement!)).toBe(true);
    expect(openDialogs()).toHaveLength(0);
    expect(document.activeElement).toBe(opener);
  });
});
