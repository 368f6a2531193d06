// @vitest-environment jsdom
import { cleanup, render } from "@testing-library/react";
import { afterEach, describe, expect, it } from "vitest";
import { formatSar } from "../../shared/money";
import { DEMO_CASHIER_NAME, DEMO_CUSTOMER_NAME, DashboardView } from "./DashboardView";

afterEach(cleanup);

const MUTED = "var(--ql-ink-muted)";

function cards(): string[][] {
  return [...document.querySelectorAll<HTMLElement>("[data-part=figure-card]")].map((card) => {
    const [label, figure, note] = [...card.children] as HTMLElement[];
    return [label!.textContent!, figure!.textContent!, figure!.style.color, note!.textContent!, note!.style.color];
  });
}

function table(): string[][] {
  return [...document.querySelectorAll("tr")].map((row) => [...row.querySelectorAll("th, td")].map((cell) => cell.textContent ?? ""));
}

describe("dashboard", () => {
  it("shows the four sample figures in their colours", () => {
    render(<DashboardView />);
    expect(cards()).toStrictEqual([
      ["مبيعات اليوم", formatSar("4850.00"), "var(--ql-accent)", "+12% عن الأمس", "rgb(19, 115, 51)"],
      ["عدد الفواتير", "38 فاتورة", "", `متوسط السلة: ${formatSar("127.63")}`, MUTED],
      ["تنبيهات المخزون", "4 منتجات", "rgb(220, 38, 38)", "تحت حد إعادة الطلب", "rgb(220, 38, 38)"],
      ["الوردية الحالية", "مفتوحة", "rgb(2, 132, 199)", `الكاشير: ${DEMO_CASHIER_NAME} (درج رقم 1)`, MUTED],
    ]);
    const figure = document.querySelector<HTMLElement>("[data-part=figure-card] > :nth-child(2)");
    expect([figure?.style.fontSize, figure?.style.fontWeight]).toStrictEqual(["1.75rem", "700"]);
  });

  it("lists the three latest receipts, all completed", () => {
    render(<DashboardView />);
    expect(document.querySelector("h3")?.textContent).toBe("أحدث فواتير الكاشير اليوم");
    expect(table()).toStrictEqual([
      ["رقم الفاتورة", "الوقت", "العميل", "طريقة الدفع", "الإجمالي", "الحالة"],
      ["#POS-2026-0042", "14:32", "عميل نقدي", "مدى / شبكة", formatSar("145.00"), "مكتملة"],
      ["#POS-2026-0041", "14:15", DEMO_CUSTOMER_NAME, "نقدي", formatSar("280.50"), "مكتملة"],
      ["#POS-2026-0040", "13:50", "عميل نقدي", "Apple Pay", formatSar("89.00"), "مكتملة"],
    ]);
    const badges = [...document.querySelectorAll("tbody .workstation__badge")].map((b) => b.className);
    expect(badges).toStrictEqual(Array(3).fill("workstation__badge workstation__badge--online"));
    const number = document.querySelector<HTMLElement>("tbody td");
    expect([number?.style.direction, number?.style.textAlign]).toStrictEqual(["ltr", "right"]);
  });

  it("the demo names are Arabic personal names, not the fixed cash-customer text", () => {
    for (const name of [DEMO_CASHIER_NAME, DEMO_CUSTOMER_NAME]) expect(name).toMatch(/^[\u0621-\u064A]+( [\u0621-\u064A]+)+$/);
    expect(DEMO_CUSTOMER_NAME).not.toBe("عميل نقدي");
  });
});
