// @vitest-environment jsdom
import { cleanup, fireEvent, render, screen, within } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { afterEach, describe, expect, it } from "vitest";
import { formatSar } from "../../shared/money";
import { InventoryView } from "./InventoryView";

afterEach(cleanup);

const LOW = "نقص مخزون";
const OK = "متوفر";

function rows(): string[][] {
  return [...document.querySelectorAll("tbody tr")].map((row) => {
    const cells = [...row.querySelectorAll("td")];
    return [row.getAttribute("data-item") ?? "", cells[5]?.textContent ?? "", cells[6]?.textContent ?? ""];
  });
}

const search = () => screen.getByPlaceholderText("بحث في المخزون بالاسم، SKU، الباركود، التصنيف...") as HTMLInputElement;
const dialog = () => screen.queryByRole("dialog");
const amountField = () => document.getElementById("stock-adjustment-amount") as HTMLInputElement;
const reasonField = () => document.getElementById("stock-adjustment-reason") as HTMLSelectElement;
const stockAfter = () => document.querySelector("[data-part=stock-after]")?.textContent;

async function openDialog(user: ReturnType<typeof userEvent.setup>, id: string) {
  const row = document.querySelector(`tr[data-item="${id}"]`) as HTMLElement;
  await user.click(within(row).getByRole("button", { name: "تسوية رصيد" }));
}

describe("first view", () => {
  it("shows the six sample items with their figures and marks", () => {
    render(<InventoryView />);
    expect([...document.querySelectorAll("th")].map((th) => th.textContent)).toStrictEqual([
      "المنتج",
      "التصنيف",
      "SKU / Barcode",
      "سعر التكلفة",
      "سعر البيع",
      "الرصيد الحالي",
      "الحالة",
      "إجراءات",
    ]);
    expect(rows()).toStrictEqual([
      ["i1", "24", OK],
      ["i2", "8", LOW],
      ["i3", "42", OK],
      ["i4", "3", LOW],
      ["i5", "19", OK],
      ["i6", "31", OK],
    ]);
    const first = [...(document.querySelector("tr[data-item=i1]")?.querySelectorAll("td") ?? [])];
    expect(first.slice(0, 5).map((cell) => cell.textContent)).toStrictEqual([
      "قميص أكسفورد كلاسيك أبيض",
      "ملابس",
      "SHIRT-OX-WHT628100100101",
      formatSar("90.00"),
      formatSar("185.00"),
    ]);
    const badges = (id: string) => document.querySelector(`tr[data-item=${id}] .workstation__badge`) as HTMLElement;
    expect([badges("i1").className, badges("i2").className, badges("i2").style.background, badges("i2").style.color]).toStrictEqual([
      "workstation__badge workstation__badge--online",
      "workstation__badge",
      "rgb(254, 242, 242)",
      "rgb(185, 28, 28)",
    ]);
    expect(document.querySelector("[data-view=inventory]")?.getAttribute("dir")).toBe("rtl");
  });

  it("the import and add buttons change nothing", async () => {
    const user = userEvent.setup();
    render(<InventoryView />);
    const before = document.querySelector("[data-view=inventory]")?.innerHTML;
    await user.click(screen.getByRole("button", { name: "+ استيراد منتجات (CSV)" }));
    await user.click(screen.getByRole("button", { name: "+ إضافة منتج جديد" }));
    expect(document.querySelector("[data-view=inventory]")?.innerHTML).toBe(before);
  });
});

describe("search field", () => {
  it.each<[string, string[]]>([
    ["JEAN", ["i2"]],
    ["1001", ["i1", "i2", "i3", "i4", "i5", "i6"]],
    ["عطور", ["i5"]],
    ["  ", ["i1", "i2", "i3", "i4", "i5", "i6"]],
  ])("%j filters the rows as typed", async (text, shown) => {
    const user = userEvent.setup();
    render(<InventoryView />);
    await user.type(search(), text);
    expect(rows().map((row) => row[0])).toStrictEqual(shown);
  });
});

describe("adjustment dialog", () => {
  it("shows the item, its stock and the stock after the amount as it is typed", async () => {
    const user = userEvent.setup();
    render(<InventoryView />);
    await openDialog(user, "i4");
    expect(screen.getByRole("heading", { level: 3 }).textContent).toBe("تسوية رصيد مخزون: حذاء كاجوال جلد بني");
    expect(dialog()?.querySelector(".modal-body > div")?.textContent).toBe("الرصيد الحالي بالمخزن: 3 قطعة");
    expect([amountField().value, stockAfter()]).toStrictEqual(["0", "الرصيد بعد التسوية: 3 قطعة"]);
    expect([...reasonField().options].map((o) => [o.value, o.textContent])).toStrictEqual([
      ["جرد دوري (Stocktake)", "جرد دوري (Stocktake)"],
      ["بضاعة تالفة (Damaged)", "بضاعة تالفة (Damaged)"],
      ["عجز غير مبرر (Variance)", "عجز غير مبرر (Variance)"],
      ["استلام غير مسجل (Unrecorded receipt)", "استلام غير مسجل (Unrecorded receipt)"],
    ]);

    const cases: Array<[string, string]> = [
      ["-5", "0"],
      ["2.7", "5"],
      ["", "3"],
      ["40", "43"],
    ];
    const seen = cases.map(([typed]) => {
      fireEvent.input(amountField(), { target: { value: typed } });
      return stockAfter();
    });
    expect(seen).toStrictEqual(cases.map(([, after]) => `الرصيد بعد التسوية: ${after} قطعة`));
  });

  it("a negative amount can be typed from its sign on", async () => {
    const user = userEvent.setup();
    render(<InventoryView />);
    await openDialog(user, "i3");
    await user.clear(amountField());
    await user.type(amountField(), "-2");
    expect(stockAfter()).toBe("الرصيد بعد التسوية: 40 قطعة");
  });

  it.each<[string, string, string, string, string]>([
    ["i4 by -5 stores 0", "i4", "-5", "0", LOW],
    ["i1 by -14 stores 10, at its limit, so low", "i1", "-14", "10", LOW],
    ["i2 by 2.7 stores 10", "i2", "2.7", "10", LOW],
    ["i2 by 7 stores 15", "i2", "7", "15", LOW],
    ["i2 by 8 stores 16, above its limit", "i2", "8", "16", OK],
  ])("saving %s", async (_case, id, typed, stock, mark) => {
    const user = userEvent.setup();
    render(<InventoryView />);
    await openDialog(user, id);
    fireEvent.input(amountField(), { target: { value: typed } });
    await user.click(screen.getByRole("button", { name: "حفظ التسوية" }));
    expect(dialog()).toBeNull();
    const row = rows().find((entry) => entry[0] === id);
    expect(row).toStrictEqual([id, stock, mark]);
    expect(rows().filter((entry) => entry[0] !== id).map((entry) => entry[1])).toStrictEqual(
      ["24", "8", "42", "3", "19", "31"].filter((_s, index) => `i${index + 1}` !== id),
    );
    // The next dialog starts at 0 again.
    await openDialog(user, id);
    expect(amountField().value).toBe("0");
  });

  it.each([["✕"], ["إلغاء"]])("%s closes without change; the reason stays as chosen", async (close) => {
    const user = userEvent.setup();
    render(<InventoryView />);
    await openDialog(user, "i1");
    fireEvent.input(amountField(), { target: { value: "-20" } });
    await user.selectOptions(reasonField(), "بضاعة تالفة (Damaged)");
    await user.click(close === "✕" ? screen.getByRole("button", { name: "إغلاق" }) : screen.getByRole("button", { name: close }));
    expect(dialog()).toBeNull();
    expect(rows()[0]).toStrictEqual(["i1", "24", OK]);
    await openDialog(user, "i2");
    expect([amountField().value, reasonField().value]).toStrictEqual(["0", "بضاعة تالفة (Damaged)"]);
  });

  it("a click on the dim ground or the Escape key does not close it", async () => {
    const user = userEvent.setup();
    render(<InventoryView />);
    await openDialog(user, "i1");
    await user.click(document.querySelector(".modal-overlay") as HTMLElement);
    await user.keyboard("{Escape}");
    expect(dialog()).not.toBeNull();
  });
});

describe("a new visit", () => {
  it("shows the sample stock again", async () => {
    const user = userEvent.setup();
    const first = render(<InventoryView />);
    await openDialog(user, "i3");
    fireEvent.input(amountField(), { target: { value: "-40" } });
    await user.click(screen.getByRole("button", { name: "حفظ التسوية" }));
    expect(rows()[2]).toStrictEqual(["i3", "2", LOW]);
    first.unmount();
    render(<InventoryView />);
    expect(rows()[2]).toStrictEqual(["i3", "42", OK]);
  });
});
