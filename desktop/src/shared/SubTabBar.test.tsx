// @vitest-environment jsdom
import { cleanup, render, screen } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { afterEach, describe, expect, it, vi } from "vitest";
import { SubTabBar } from "./SubTabBar";

afterEach(cleanup);

const TABS = [
  { tab: "one", label: "الأول" },
  { tab: "two", label: "الثاني" },
] as const;

describe("sub-tab bar", () => {
  it("marks only the active tab selected and names each tab in its data attribute", () => {
    render(<SubTabBar tabs={TABS} active="two" onSelect={() => {}} dataName="part" as="nav" style={{}} />);
    expect(screen.getByRole("tablist").tagName).toBe("NAV");
    const tabs = screen.getAllByRole("tab");
    expect(tabs.map((tab) => [tab.textContent, tab.getAttribute("aria-selected"), tab.getAttribute("data-part")])).toEqual([
      ["الأول", "false", "one"],
      ["الثاني", "true", "two"],
    ]);
    expect(tabs[1]?.style.fontWeight).toBe("700");
    expect(tabs[0]?.style.fontWeight).toBe("500");
  });

  it("reports the chosen tab and lets the page add to the tabs' look", async () => {
    const onSelect = vi.fn();
    render(<SubTabBar tabs={TABS} active="one" onSelect={onSelect} dataName="part" style={{}} tabStyle={{ padding: "0.6rem 1rem" }} />);
    expect(screen.getByRole("tablist").tagName).toBe("DIV");
    await userEvent.setup().click(screen.getByRole("tab", { name: "الثاني" }));
    expect(onSelect).toHaveBeenCalledExactlyOnceWith("two");
    expect(screen.getByRole("tab", { name: "الأول" }).style.padding).toBe("0.6rem 1rem");
  });
});
