// @vitest-environment jsdom
import { act, cleanup, render, screen, waitFor } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { afterEach, describe, expect, it, vi } from "vitest";
import { createNoopPlatform, type AppInfo, type Platform, type PrintBytes, type PrinterDevice, type UpdateCheckResult } from "../../platform";
import { deferred } from "../../testing/fake-platform";
import { SERVER_URL_PLACEHOLDER, SettingsView } from "./SettingsView";
import { testPrintBytes } from "./test-print";

afterEach(cleanup);

const TEXT = {
  printOk: "تم إرسال أمر طباعة الإيصال التجريبي بنجاح.",
  drawerOk: "تم إرسال نبضة فتح درج النقدية بنجاح.",
  upToDate: "أنت تستخدم أحدث إصدار معتمد من تطبيق كويلوري.",
  offline: "تعذر التحقق من التحديثات في وضع عدم الاتصال.",
  installing: "جارٍ تنزيل وتثبيت التحديث...",
  installFailed: "حدث خطأ أثناء تثبيت التحديث.",
  defaultPrinter: "(طابعة النظام الافتراضية)",
};

interface Ports {
  appInfo?: () => Promise<AppInfo>;
  printers?: PrinterDevice[];
  printRaw?: () => Promise<void>;
  openCashDrawer?: () => Promise<void>;
  check?: () => Promise<UpdateCheckResult>;
  install?: () => Promise<void>;
}

/** A platform whose shell, printer and updater ports are spies with the given answers. */
function portsPlatform(ports: Ports = {}) {
  const base = createNoopPlatform({ initialSession: null });
  const shell = {
    appInfo: vi.fn(ports.appInfo ?? (() => Promise.reject(new Error("no identifier")))),
    openCustomerDisplay: vi.fn(async () => true),
  };
  const printer = {
    listPrinters: vi.fn(async () => ports.printers ?? []),
    printRaw: vi.fn<(data: PrintBytes) => Promise<void>>(ports.printRaw ?? (async () => undefined)),
    openCashDrawer: vi.fn<(printerName?: string) => Promise<void>>(ports.openCashDrawer ?? (async () => undefined)),
  };
  const updater = {
    check: vi.fn(ports.check ?? (async () => ({ available: false }))),
    downloadAndInstall: vi.fn(ports.install ?? (async () => undefined)),
  };
  const platform: Platform = { ...base, shell, printer, updater };
  return { platform, shell, printer, updater };
}

function setup(ports: Ports = {}, currentApiUrl: string | null = "https://pos.example.com") {
  const user = userEvent.setup();
  const fake = portsPlatform(ports);
  const onSaveUrl = vi.fn();
  const view = render(<SettingsView platform={fake.platform} currentApiUrl={currentApiUrl} onSaveUrl={onSaveUrl} />);
  return { user, onSaveUrl, view, ...fake };
}

const select = () => document.getElementById("settings-printer") as HTMLSelectElement;
const addressField = () => document.getElementById("settings-server-url") as HTMLInputElement;
const options = () => [...select().options].map((o) => [o.value, o.textContent]);
const part = (name: string) => document.querySelector<HTMLElement>(`[data-part="${name}"]`);
const button = (action: string) => document.querySelector<HTMLButtonElement>(`[data-action="${action}"]`) as HTMLButtonElement;
const settle = () => act(async () => undefined);

describe("the screen", () => {
  it("has its heading, cards, labels and the address placeholder", async () => {
    setup();
    await settle();
    const root = document.querySelector("[data-view=settings]") as HTMLElement;
    expect([root.className, root.dir, (root.firstElementChild as HTMLElement).style.maxInlineSize]).toStrictEqual(["workstation__content", "rtl", "720px"]);
    expect(screen.getByRole("heading", { level: 2 }).textContent).toBe("إعدادات المنظومة ومحطة العمل");
    expect(screen.getAllByRole("heading", { level: 3 }).map((h) => [h.textContent, h.style.color])).toStrictEqual([
      ["🖨️ إدارة الطابعات الحرارية ودرج النقدية", "var(--ql-accent)"],
      ["🌐 ربط خادم المنصة (Backend API)", "var(--ql-accent)"],
      ["🔄 إصدار النظام والتحديث التلقائي (Auto-Updater)", "var(--ql-accent)"],
    ]);
    expect([...document.querySelectorAll("label")].map((l) => l.textContent)).toStrictEqual([
      "طابعة الفواتير الافتراضية (58mm / 80mm ESC/POS)",
      "عنوان الخادم الموحد",
    ]);
    expect([select().className, addressField().className]).toStrictEqual(["pos-search-input", "pos-search-input"]);
    expect(SERVER_URL_PLACEHOLDER).toMatch(/^https:\/\/[a-z0-9.-]+\/api\/v1$/);
    expect(addressField().placeholder).toBe(SERVER_URL_PLACEHOLDER);
    expect([...document.querySelectorAll("button")].map((b) => [b.textContent, b.className, b.style.background])).toStrictEqual([
      ["طباعة إيصال فحص تجريبي", "boot__button", ""],
      ["فتح درج النقدية الكهروميكانيكي", "boot__button", "rgb(2, 132, 199)"],
      ["حفظ إعدادات الخادم", "boot__button", ""],
      ["فحص التحديثات الآن", "boot__button", ""],
    ]);
    expect([part("hardware-status"), part("update-message")]).toStrictEqual([null, null]);
  });
});

describe("application card", () => {
  it.each<[string, Ports["appInfo"], [string, string]]>([
    ["an answer that fails the check keeps the defaults", () => Promise.reject(new Error("invalid")), ["Quellor Desktop", "الإصدار الحالي: v0.1.0 (windows)"]],
    [
      "a checked answer shows its own values",
      async () => ({ productName: "Quellor", version: "0.2.0", identifier: "com.quellor.desktop", os: "linux" }),
      ["Quellor", "الإصدار الحالي: v0.2.0 (linux)"],
    ],
  ])("%s", async (_case, appInfo, shown) => {
    setup({ appInfo });
    await settle();
    expect([part("product-name")?.textContent, part("version-line")?.textContent]).toStrictEqual(shown);
  });
});

describe("printers", () => {
  it("an empty list offers only the system's default printer", async () => {
    const { printer, shell } = setup();
    await settle();
    expect(options()).toStrictEqual([["", TEXT.defaultPrinter]]);
    expect([printer.listPrinters.mock.calls.length, shell.appInfo.mock.calls.length]).toStrictEqual([1, 1]);
  });

  it("selects the first of two printers at once, names it, and asks again when the choice changes", async () => {
    const { user, printer, shell } = setup({ printers: [{ name: "Kitchen" }, { name: "طابعة الكاشير" }] });
    await waitFor(() => expect(select().value).toBe("Kitchen"));
    expect(options()).toStrictEqual([
      ["Kitchen", "Kitchen"],
      ["طابعة الكاشير", "طابعة الكاشير"],
    ]);
    await user.click(button("test-print"));
    expect(printer.printRaw).toHaveBeenLastCalledWith(testPrintBytes("Kitchen"));

    const asked = () => [printer.listPrinters.mock.calls.length, shell.appInfo.mock.calls.length];
    const before = asked();
    await user.selectOptions(select(), "طابعة الكاشير");
    await settle();
    expect(asked()).toStrictEqual([before[0]! + 1, before[1]! + 1]);
    expect(select().value).toBe("طابعة الكاشير");

    await user.click(button("test-drawer"));
    expect(printer.openCashDrawer).toHaveBeenLastCalledWith("طابعة الكاشير");
  });

  it("a list entry without a text name shows as an empty entry instead of breaking the screen", async () => {
    setup({ printers: [{ name: 42 } as unknown as PrinterDevice, null as unknown as PrinterDevice] });
    await settle();
    expect(options()).toStrictEqual([
      ["", ""],
      ["", ""],
    ]);
  });
});

describe("hardware tests", () => {
  it.each<[string, "test-print" | "test-drawer", Ports, string]>([
    ["test print sent", "test-print", {}, TEXT.printOk],
    ["test print refused by the shell", "test-print", { printRaw: () => Promise.reject("invalid args `data` for command print_raw: too long") }, "تعذر إرسال أمر الطباعة: invalid args `data` for command print_raw: too long"],
    ["test print failing with an error object", "test-print", { printRaw: () => Promise.reject(new Error("offline")) }, "تعذر إرسال أمر الطباعة: Error: offline"],
    ["drawer pulse sent", "test-drawer", {}, TEXT.drawerOk],
    ["drawer refused by the shell", "test-drawer", { openCashDrawer: () => Promise.reject("Command open_cash_drawer not found") }, "تعذر فتح درج النقدية: Command open_cash_drawer not found"],
  ])("%s", async (_case, action, ports, status) => {
    const { user } = setup(ports);
    await settle();
    await user.click(button(action));
    const line = part("hardware-status");
    expect([line?.textContent, line?.style.background, line?.style.color, line?.style.fontWeight]).toStrictEqual([
      status,
      "rgb(220, 252, 231)",
      "rgb(22, 101, 52)",
      "700",
    ]);
  });

  it("with no printer chosen, prints to Default and opens the drawer without a name", async () => {
    const { user, printer } = setup();
    await settle();
    await user.click(button("test-print"));
    await user.click(button("test-drawer"));
    const sent = printer.printRaw.mock.calls[0]?.[0] as Uint8Array;
    expect([sent.length, new TextDecoder().decode(sent).includes("Printer: Default\n")]).toStrictEqual([164, true]);
    expect(printer.openCashDrawer.mock.calls).toStrictEqual([[undefined]]);
    expect(part("hardware-status")?.textContent).toBe(TEXT.drawerOk);
  });
});

describe("server address", () => {
  it.each([" https://pos.example.com/api/v1/ ", "", "http://pos.example.com"])("hands %j to the save exactly as typed and keeps it in the field", async (typed) => {
    const { user, onSaveUrl } = setup({}, "https://old.example.com");
    await settle();
    expect(addressField().value).toBe("https://old.example.com");
    await user.clear(addressField());
    if (typed) await user.type(addressField(), typed);
    await user.click(button("save-server"));
    expect(onSaveUrl.mock.calls).toStrictEqual([[typed]]);
    expect(addressField().value).toBe(typed);
    expect([part("hardware-status"), part("update-message")]).toStrictEqual([null, null]);
  });

  it("starts empty without a current address", async () => {
    setup({}, null);
    await settle();
    expect(addressField().value).toBe("");
  });
});

describe("updates", () => {
  it.each<[string, UpdateCheckResult, string, boolean]>([
    ["no update", { available: false }, TEXT.upToDate, false],
    ["an update without a version", { available: true }, "يتوفر إصدار جديد: vأحدث!", true],
    ["an update with its version", { available: true, version: "0.3.0", date: null }, "يتوفر إصدار جديد: v0.3.0!", true],
    ["an available member that is not true", { available: "yes" as unknown as boolean, version: "9" }, TEXT.upToDate, false],
  ])("%s", async (_case, answer, message, installOffered) => {
    const { user } = setup({ check: async () => answer });
    await settle();
    await user.click(button("check-update"));
    const box = part("update-message");
    expect(box?.querySelector("span")?.textContent).toBe(message);
    expect(box?.style.background).toBe(installOffered ? "rgb(254, 243, 199)" : "rgb(241, 245, 249)");
    expect(box?.style.color).toBe(installOffered ? "rgb(146, 64, 14)" : "var(--ql-ink)");
    const install = button("install-update");
    expect(install ? [install.textContent, install.style.background] : null).toStrictEqual(
      installOffered ? ["تنزيل وتثبيت التحديث الآن", "rgb(5, 150, 105)"] : null,
    );
  });

  it("the button reads as busy and is disabled while a check runs, and the old message goes", async () => {
    const pending = deferred<UpdateCheckResult>();
    const answers = [Promise.resolve<UpdateCheckResult>({ available: false }), pending.promise];
    const { user } = setup({ check: () => answers.shift() as Promise<UpdateCheckResult> });
    await settle();
    await user.click(button("check-update"));
    expect(part("update-message")?.textContent).toBe(TEXT.upToDate);

    await user.click(button("check-update"));
    expect([button("check-update").textContent, button("check-update").disabled, part("update-message")]).toStrictEqual([
      "جارٍ الفحص...",
      true,
      null,
    ]);
    await act(async () => pending.resolve({ available: false }));
    expect([button("check-update").textContent, button("check-update").disabled]).toStrictEqual(["فحص التحديثات الآن", false]);
  });

  it("a failing check shows the offline message and keeps the last result", async () => {
    const answers: Array<() => Promise<UpdateCheckResult>> = [async () => ({ available: true, version: "1.0.0" }), () => Promise.reject(new Error("down"))];
    const { user } = setup({ check: () => (answers.shift() as () => Promise<UpdateCheckResult>)() });
    await settle();
    await user.click(button("check-update"));
    await user.click(button("check-update"));
    // The last result that arrived still says available: yellow, with the install button.
    expect([part("update-message")?.querySelector("span")?.textContent, !!button("install-update")]).toStrictEqual([TEXT.offline, true]);
  });

  it.each<[string, Ports["install"], string]>([
    ["a started install keeps its progress text and the button", async () => undefined, TEXT.installing],
    ["a failed install says so", () => Promise.reject(new Error("disk full")), TEXT.installFailed],
  ])("%s", async (_case, install, message) => {
    const { user, updater } = setup({ check: async () => ({ available: true, version: "0.3.0" }), install });
    await settle();
    await user.click(button("check-update"));
    await user.click(button("install-update"));
    expect(updater.downloadAndInstall).toHaveBeenCalledTimes(1);
    expect([part("update-message")?.querySelector("span")?.textContent, !!button("install-update")]).toStrictEqual([message, true]);
  });
});

describe("a new visit", () => {
  it("starts with no status lines and the field filled from the current address", async () => {
    const first = setup({}, "https://one.example.com");
    await settle();
    await first.user.click(button("test-print"));
    await first.user.click(button("check-update"));
    await first.user.type(addressField(), "/typed");
    first.view.unmount();

    setup({}, "https://two.example.com");
    await settle();
    expect([part("hardware-status"), part("update-message"), addressField().value]).toStrictEqual([null, null, "https://two.example.com"]);
  });
});
