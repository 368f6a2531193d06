// The purchasing and reports views of the built web application in Debian's Chromium,
// on the browser fallback platform: right-to-left pages with their sample rows, the
// local operations, and the report files as the engine downloads them.
//
//   node --test tests/browser/backoffice.test.mjs

import assert from "node:assert/strict";
import { readFileSync } from "node:fs";
import { after, before, describe, test } from "node:test";
import { newPage, startServedApp } from "./support.mjs";

let app;

before(async () => {
  app = await startServedApp();
});

after(() => app?.close());

/** The workstation of the fallback platform's demo session, on the given tab. */
async function openTab(label) {
  const { context, page, problems } = await newPage(app.browser, { locale: "ar-SA", viewport: { width: 1280, height: 820 }, acceptDownloads: true });
  await page.goto(`${app.url}/`);
  await page.fill("#server-url-input", "https://pos.example.com");
  await page.press("#server-url-input", "Enter");
  await page.click(`.workstation__nav-item >> text=${label}`);
  return { context, page, problems };
}

const tableRows = (page, root) =>
  page.$$eval(`${root} tbody tr`, (rows) => rows.map((row) => [...row.querySelectorAll("td")].map((td) => td.textContent)));

describe("purchasing", () => {
  test("orders and suppliers right to left, a new order, a payment, one search for both", async () => {
    const { context, page, problems } = await openTab("المشتريات والموردون");
    try {
      const view = "[data-view=purchasing]";
      await page.waitForSelector(`${view} tbody tr`);
      assert.equal(await page.$eval(view, (v) => getComputedStyle(v).direction), "rtl");
      const rows = await tableRows(page, view);
      assert.deepEqual(rows.map((r) => [r[0], r[2], r[3], r[5]]), [
        ["PO-2026-001", "2026-11-18", "300 قطعة (2 أصناف)", "تم الاستلام"],
        ["PO-2026-002", "2026-11-20", "40 قطعة (1 أصناف)", "بانتظار الاستلام"],
      ]);
      // The first column stands on the right.
      const [first, last] = await page.$$eval(`${view} thead th`, (ths) => [ths[0], ths.at(-1)].map((th) => th.getBoundingClientRect().left));
      assert.ok(first > last);

      await page.click(`${view} >> text=+ إنشاء أمر شراء جديد`);
      await page.fill("[name=po-item]", "ساعة يد كلاسيك");
      await page.fill("[name=po-quantity]", "7");
      await page.fill("[name=po-cost]", "0.15");
      await page.click("text=حفظ أمر الشراء");
      const after = await tableRows(page, view);
      assert.deepEqual([after[0][0], after[0][1], after[0][5], after.length], ["PO-2026-003", "شركة النسيج الذهبي للملابس الجاهزة", "بانتظار الاستلام", 3]);
      assert.match(after[0][4], /١٫٠٥/);

      await page.fill(`${view} input[type=search]`, "0569");
      assert.equal((await tableRows(page, view)).length, 0);
      await page.click(`${view} >> text=🏢 قاعدة الموردين (3)`);
      assert.deepEqual((await tableRows(page, view)).map((r) => r[0]), ["مؤسسة الأناقة للأحذية والجلود"]);
      await page.click(`${view} >> text=سداد دفعة`);
      // Three decimals are refused beside the field; two are paid.
      await page.fill("[name=payment-amount]", "2500.555");
      await page.waitForSelector("[data-refusal=payment-amount]");
      await page.fill("[name=payment-amount]", "2500.55");
      await page.click("text=تأكيد السداد وتحديث الحساب");
      assert.match((await tableRows(page, view))[0][3], /٤٬٢٩٩٫٤٥/);
      assert.deepEqual(problems, []);
    } finally {
      await context.close();
    }
  });
});

describe("reports", () => {
  const expected = {
    sales: {
      file: "sales_report_today.csv",
      first: '"INV-2026-0891","2026-11-22 14:30","فهد العتيبي","بطاقة","345.00","4"',
      lines: 6,
    },
    inventory: {
      file: "inventory_valuation_week.csv",
      first: '"قميص أكسفورد كلاسيك أبيض","6281001001","145","90.00","145.00","21025.00","سريع الحركة"',
      lines: 6,
    },
    shifts: {
      file: "shifts_zreport_all.csv",
      first: '"SH-2026-112","فهد العتيبي","الفرع الرئيسي","2026-11-22 08:00","2026-11-22 16:00","500.00","4620.00","4620.00","0.00"',
      lines: 4,
    },
  };

  test("each report right to left with its rows, exported as the engine's download", async () => {
    const { context, page, problems } = await openTab("التقارير والتحليلات");
    try {
      const view = "[data-view=reports]";
      await page.waitForSelector(`${view} tbody tr`);
      assert.equal(await page.$eval(view, (v) => getComputedStyle(v).direction), "rtl");
      for (const [tab, range] of [["sales", "today"], ["inventory", "week"], ["shifts", "all"]]) {
        await page.selectOption("select[name=date-range]", range);
        await page.click(`[data-report=${tab}]`);
        assert.equal((await tableRows(page, view)).length, expected[tab].lines - 1);
        const [download] = await Promise.all([page.waitForEvent("download"), page.click("text=📥 تصدير Excel (CSV)")]);
        assert.equal(download.suggestedFilename(), expected[tab].file);
        const bytes = readFileSync(await download.path());
        assert.deepEqual([...bytes.subarray(0, 3)], [0xef, 0xbb, 0xbf]);
        assert.equal(bytes.includes(0x0d), false);
        const lines = bytes.subarray(3).toString("utf8").split("\n");
        assert.equal(lines.length, expected[tab].lines);
        assert.equal(lines[1], expected[tab].first);
      }
      const variance = await page.$$eval(`${view} [data-badge]`, (badges) => badges.map((b) => [b.textContent, getComputedStyle(b).backgroundColor]));
      assert.deepEqual(variance, [
        ["مطابق", "rgb(220, 252, 231)"],
        ["10.00 ر.س", "rgb(254, 249, 195)"],
        ["-10.00 ر.س", "rgb(254, 226, 226)"],
      ]);
      assert.deepEqual(problems, []);
    } finally {
      await context.close();
    }
  });
});
