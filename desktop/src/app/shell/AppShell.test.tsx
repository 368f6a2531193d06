// @vitest-environment jsdom
import { act, cleanup, render, screen, waitFor, within } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { afterEach, describe, expect, it, vi } from "vitest";
import type { AuthSession } from "../../platform";
import { SESSION, fakePlatform } from "../../testing/fake-platform";
import { renderWithOutbox } from "../../testing/outbox";
import { AppShell } from "./AppShell";

afterEach(cleanup);

const LABELS = {
  cashier: "نقطة البيع (الكاشير)",
  dashboard: "لوحة التحكم",
  inventory: "إدارة المخزون",
  purchasing: "المشتريات والموردون",
  reports: "التقارير والتحليلات",
  team: "الموظفون والصلاحيات",
  inbox: "صندوق الوارد (Omnichannel)",
  settings: "الإعدادات والأجهزة",
} as const;
type Tab = keyof typeof LABELS;
const ALL: Tab[] = ["cashier", "dashboard", "inventory", "purchasing", "reports", "team", "inbox", "settings"];

function withUser(role: string, permissions: string[] | undefined): AuthSession {
  return { ...SESSION, user: { ...SESSION.user, role, permissions: permissions as string[] } };
}

function renderShell(session: AuthSession | null | undefined, onLogout?: () => void) {
  const { platform } = fakePlatform();
  return renderWithOutbox(
    <AppShell platform={platform} session={session} onLogout={onLogout} apiBaseUrl="https://pos.example.com" onSaveUrl={() => undefined} />,
  );
}

function navButtons(): HTMLButtonElement[] {
  return [...document.querySelectorAll<HTMLButtonElement>(".workstation__nav-item")];
}

function shownTabs(): string[] {
  return navButtons().map((button) => button.querySelectorAll("span")[1]?.textContent ?? "");
}

describe("tabs by role and permission", () => {
  it.each<[string, AuthSession | null | undefined, Tab[]]>([
    ["an owner without permissions", withUser("owner", []), ALL],
    ["an admin without permissions", withUser("admin", []), ALL],
    ["an Owner with a capital O", withUser("Owner", []), ["cashier", "settings"]],
    ["an ADMIN in capitals", withUser("ADMIN", ["inventory:read"]), ["cashier", "inventory", "settings"]],
    ["a cashier holding *", withUser("cashier", ["*"]), ALL],
    ["a cashier as sign-in makes it", withUser("cashier", ["pos:read", "pos:write", "inventory:read"]), ["cashier", "inventory", "settings"]],
    ["a cashier without permissions", withUser("cashier", []), ["cashier", "settings"]],
    ["a manager with reports and team", withUser("manager", ["team:manage", "reports:read"]), ["cashier", "reports", "team", "settings"]],
    [
      "a clerk with the other read rights",
      withUser("clerk", ["inbox:read", "purchasing:read", "dashboard:read"]),
      ["cashier", "dashboard", "purchasing", "inbox", "settings"],
    ],
    ["a permission that only looks alike", withUser("cashier", ["reports:write", "team:read", "Inventory:read"]), ["cashier", "settings"]],
    ["a session without a permission list", withUser("cashier", undefined), ALL],
    ["a session without a user", { ...SESSION, user: undefined } as unknown as AuthSession, ALL],
    ["no session", null, ALL],
  ])("%s sees the right tabs, in order", (_name, session, tabs) => {
    renderShell(session);
    expect(shownTabs()).toStrictEqual(tabs.map((tab) => LABELS[tab]));
  });

  it("every button shows its icon and label; settings stands apart at the foot", () => {
    renderShell(withUser("owner", []));
    const icons = navButtons().map((button) => button.querySelector("span")?.textContent);
    expect(icons).toStrictEqual(["🛒", "📊", "📦", "🚚", "📈", "👥", "💬", "\u2699\uFE0F"]);
    const settings = navButtons().at(-1);
    expect(settings?.parentElement?.parentElement?.className).toBe("workstation__nav");
    expect(settings?.parentElement?.style.marginBlockStart).toBe("auto");
    expect(navButtons().slice(0, -1).every((button) => button.parentElement?.className === "workstation__nav")).toBe(true);
  });
});

describe("choosing a tab", () => {
  it.each<[Tab, string]>([
    ["cashier", "نقطة البيع والكاشير"],
    ["dashboard", "لوحة التحكم والمؤشرات"],
    ["inventory", "المخزون والجرد الدوري"],
    ["purchasing", "المشتريات وإدارة الموردين"],
    ["reports", "التقارير المالية والتحليلات"],
    ["team", "إدارة الموظفين وفريق العمل"],
    ["inbox", "صندوق الوارد وخدمة العملاء"],
    ["settings", "إعدادات المنظومة والمحطة"],
  ])("%s shows its title and only its own view", async (tab, title) => {
    const user = userEvent.setup();
    renderShell(withUser("owner", []));
    await user.click(screen.getByRole("button", { name: new RegExp(LABELS[tab].replace(/[()]/g, "\\$&")) }));

    const heading = screen.getByRole("heading", { level: 1 });
    expect([heading.textContent, heading.className]).toStrictEqual([title, "workstation__topbar-title"]);
    // Views other than the cashier's arrive as chunks of their own.
    const views = () => [...document.querySelectorAll("[data-view]")].map((view) => view.getAttribute("data-view"));
    await waitFor(() => expect(views()).toStrictEqual([tab]));
    const active = navButtons().filter((button) => button.classList.contains("workstation__nav-item--active"));
    expect(active.map((button) => button.querySelectorAll("span")[1]?.textContent)).toStrictEqual([LABELS[tab]]);
    expect(active[0]?.getAttribute("aria-current")).toBe("page");
  });

  it("starts on the cashier tab", () => {
    renderShell(withUser("cashier", []));
    expect(screen.getByRole("heading", { level: 1 }).textContent).toBe("نقطة البيع والكاشير");
    expect(document.querySelector(".workstation__nav-item--active")?.textContent).toContain(LABELS.cashier);
  });
});

describe("top bar", () => {
  it("names the store, branch and cashier from the session", () => {
    renderShell(SESSION);
    const line = screen.getByRole("heading", { level: 1 }).nextElementSibling;
    expect(line?.textContent).toBe("المتجر: متجر الجنوب | الفرع: الفرع الرئيسي | الكاشير: ليلى الحربي");
    expect([...(line?.querySelectorAll("strong") ?? [])].map((s) => s.textContent)).toStrictEqual(["متجر الجنوب", "الفرع الرئيسي", "ليلى الحربي"]);
  });

  it("falls back to sample names without a session", () => {
    renderShell(null);
    const names = [...(screen.getByRole("heading", { level: 1 }).nextElementSibling?.querySelectorAll("strong") ?? [])].map((s) => s.textContent);
    expect(names.slice(0, 2)).toStrictEqual(["متجر كويلور التجريبي", "الفرع الرئيسي"]);
    expect(names[2]).toMatch(/\S/);
  });

  it("shows the shift badge, the connection badge once the server answered, and the sign-out button only with a handler", async () => {
    const user = userEvent.setup();
    const onLogout = vi.fn();
    const { unmount } = renderShell(SESSION, onLogout);
    const actions = document.querySelector(".workstation__topbar-actions") as HTMLElement;
    const children = () => [...actions.children].map((child) => [child.className, child.textContent]);
    // The cashier screen's first calls are answered: connected.
    await waitFor(() =>
      expect(children()).toStrictEqual([
        ["workstation__badge workstation__badge--shift", "الوردية: #42 مفتوحة"],
        ["workstation__badge workstation__badge--connection workstation__badge--online", "● متصل: https://pos.example.com"],
        ["boot__button", "تسجيل الخروج"],
      ]),
    );
    const signOut = within(actions).getByRole("button");
    expect(signOut.getAttribute("title")).toBe("تسجيل الخروج من المحطة");
    await user.click(signOut);
    expect(onLogout).toHaveBeenCalledTimes(1);

    unmount();
    renderShell(SESSION);
    expect(screen.queryByRole("button", { name: "تسجيل الخروج" })).toBeNull();
  });

  it("asks before signing out while the till holds carts, and names them", async () => {
    const user = userEvent.setup();
    const onLogout = vi.fn();
    const { posSession } = renderShell(SESSION, onLogout);
    const held = { id: "h1", note: "عميل #1", cart: [], timestamp: "10:00", totalCents: 18500n };
    act(() => posSession.update((state) => ({ ...state, heldCarts: [held] })));
    await user.click(screen.getByRole("button", { name: "تسجيل الخروج" }));
    const dialog = await waitFor(() => {
      const found = document.querySelector<HTMLElement>('[data-dialog="leave"]');
      expect(found).toBeTruthy();
      return found as HTMLElement;
    });
    expect([...dialog.querySelectorAll<HTMLElement>("[data-leave-line]")].map((line) => line.textContent)).toStrictEqual([
      "تحذير: 1 من الفواتير المعلقة في الانتظار — تُحذف عند تسجيل الخروج",
    ]);
    expect(onLogout).not.toHaveBeenCalled();
    await user.click(dialog.querySelector<HTMLElement>('[data-leave="leave"]') as HTMLElement);
    expect(onLogout).toHaveBeenCalledTimes(1);
  });

  it("is laid out right to left with the brand in the sidebar", () => {
    renderShell(SESSION);
    const root = document.querySelector(".workstation");
    expect(root?.getAttribute("dir")).toBe("rtl");
    expect(root?.firstElementChild?.className).toBe("workstation__sidebar");
    expect(document.querySelector(".workstation__brand-title")?.textContent).toBe("كويلور QUELLOR");
    expect(document.querySelector(".workstation__brand")?.textContent).toBe("كويلور QUELLORDesktop");
  });
});
