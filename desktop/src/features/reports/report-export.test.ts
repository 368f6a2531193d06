// @vitest-environment jsdom
import { afterEach, describe, expect, it, vi } from "vitest";
import { CSV_MIME_TYPE, csvText, exportCsv } from "./csv";
import { reportExport } from "./report-export";

const SALES_FILE = [
  '\uFEFF"رقم الفاتورة","التاريخ والوقت","اسم الكاشير","طريقة الدفع","الإجمالي (ر.س)","عدد الأصناف"',
  '"INV-2026-0891","2026-11-22 14:30","فهد العتيبي","بطاقة","345.00","4"',
  '"INV-2026-0892","2026-11-22 14:45","فهد العتيبي","نقدي","120.00","2"',
  '"INV-2026-0893","2026-11-22 15:10","نورة القحطاني","بطاقة","680.50","7"',
  '"INV-2026-0894","2026-11-22 15:35","فهد العتيبي","مقسم","450.00","3"',
  '"INV-2026-0895","2026-11-22 16:00","نورة القحطاني","بطاقة","920.00","5"',
].join("\n");

const INVENTORY_FILE = [
  '\uFEFF"اسم المنتج","الباركود","الكمية المتوفرة","سعر التكلفة","سعر البيع","القيمة الإجمالية (ر.س)","الحالة"',
  '"قميص أكسفورد كلاسيك أبيض","6281001001","145","90.00","145.00","21025.00","سريع الحركة"',
  '"بنطال جينز كلاسيك مريح","6281001002","80","120.00","185.00","14800.00","طبيعي"',
  '"تي شيرت قطن مصري أسود","6281001003","3","45.00","75.00","225.00","منخفض"',
  '"حذاء كاجوال جلد بني","6281001004","42","170.00","280.00","11760.00","طبيعي"',
  '"محفظة جلد طبيعي رجالي","6281001005","95","65.00","110.00","10450.00","راكد"',
].join("\n");

const SHIFTS_FILE = [
  '\uFEFF"رقم الوردية","الكاشير","الفرع","تاريخ الفتح","تاريخ الإغلاق","الافتتاحي","إجمالي النظام","النقدي الفعلي","الفارق"',
  '"SH-2026-112","فهد العتيبي","الفرع الرئيسي","2026-11-22 08:00","2026-11-22 16:00","500.00","4620.00","4620.00","0.00"',
  '"SH-2026-111","نورة القحطاني","الفرع الرئيسي","2026-11-21 16:00","2026-11-21 23:30","500.00","6840.00","6850.00","10.00"',
  '"SH-2026-110","فهد العتيبي","الفرع الرئيسي","2026-11-21 08:00","2026-11-21 16:00","500.00","5120.00","5110.00","-10.00"',
].join("\n");

describe("report files", () => {
  it.each([
    ["sales", "today", "sales_report_today.csv", SALES_FILE],
    ["inventory", "week", "inventory_valuation_week.csv", INVENTORY_FILE],
    ["shifts", "all", "shifts_zreport_all.csv", SHIFTS_FILE],
    ["sales", "month", "sales_report_month.csv", SALES_FILE],
  ] as const)("%s over %s is %s with its fixed text", (tab, range, fileName, text) => {
    const file = reportExport(tab, range);
    expect(file.fileName).toBe(fileName);
    expect(csvText(file.rows)).toBe(text);
  });

  it("encodes as UTF-8 with the mark first and no carriage return", () => {
    const bytes = new TextEncoder().encode(csvText(reportExport("sales", "today").rows));
    expect([...bytes.slice(0, 3)]).toEqual([0xef, 0xbb, 0xbf]);
    expect(bytes.includes(0x0d)).toBe(false);
    expect(bytes.at(-1)).toBe(0x22); // the closing quote of the last cell: no final line end
    expect(bytes.filter((b) => b === 0x0a)).toHaveLength(5);
  });
});

describe("csvText", () => {
  it.each<[string[][], string]>([
    [[["a"]], '\uFEFF"a"'],
    [[[""]], '\uFEFF""'],
    [[["he said \"hi\""]], '\uFEFF"he said ""hi"""'],
    [[['"']], '\uFEFF""""'],
    [[["a,b", "line\nbreak", "cr\r\nlf"]], '\uFEFF"a,b","line\nbreak","cr\r\nlf"'],
    [[[" padded "], ["٣٤٥"]], '\uFEFF" padded "\n"٣٤٥"'],
    [[], "\uFEFF"],
  ])("%j", (rows, text) => {
    expect(csvText(rows)).toBe(text);
  });
});

// jsdom's Blob has no arrayBuffer(); its FileReader reads the bytes.
function blobBytes(blob: Blob): Promise<Uint8Array> {
  return new Promise((resolve, reject) => {
    const reader = new FileReader();
    reader.onload = () => resolve(new Uint8Array(reader.result as ArrayBuffer));
    reader.onerror = () => reject(reader.error);
    reader.readAsArrayBuffer(blob);
  });
}

describe("exportCsv", () => {
  afterEach(() => {
    vi.restoreAllMocks();
    document.body.innerHTML = "";
  });

  it("clicks a temporary link to the Blob's URL, then removes it and revokes the URL", async () => {
    const steps: string[] = [];
    let blob: Blob | undefined;
    URL.createObjectURL = vi.fn((made: Blob) => {
      blob = made;
      steps.push("create");
      return "blob:app://localhost/1";
    });
    URL.revokeObjectURL = vi.fn((url: string) => void steps.push(`revoke ${url} linked=${document.querySelectorAll("a").length}`));
    vi.spyOn(HTMLAnchorElement.prototype, "click").mockImplementation(function (this: HTMLAnchorElement) {
      steps.push(`click ${this.getAttribute("href")} ${this.download} attached=${this.isConnected}`);
    });

    exportCsv("sales_report_today.csv", [["a", 'b"c'], ["1", ""]]);

    expect(steps).toEqual([
      "create",
      "click blob:app://localhost/1 sales_report_today.csv attached=true",
      "revoke blob:app://localhost/1 linked=0",
    ]);
    expect(blob?.type).toBe(CSV_MIME_TYPE);
    const bytes = await blobBytes(blob!);
    expect(new TextDecoder("utf-8", { ignoreBOM: true }).decode(bytes)).toBe('\uFEFF"a","b""c"\n"1",""');
    expect([...bytes.slice(0, 3)]).toEqual([0xef, 0xbb, 0xbf]);
  });
});
