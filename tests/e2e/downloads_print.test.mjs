// Report files and printing in the real workstation under a virtual display: a CSV
// export lands in the user's download folder with the page's exact bytes and never
// over an earlier file, and window.print() opens the print dialog while the page
// keeps running.
//
//   node --test --test-concurrency=1 tests/e2e/downloads_print.test.mjs

import assert from "node:assert/strict";
import { existsSync, mkdirSync, readFileSync, readdirSync, statSync, writeFileSync } from "node:fs";
import path from "node:path";
import { after, before, test } from "node:test";
import { Driver, click, freshHome, sleep, startDisplay, until, writeSignedIn, x11 } from "./harness.mjs";


// The sales report as the page builds it, byte for byte.
const SALES_CSV = Buffer.from(
  [
    '\uFEFF"رقم الفاتورة","التاريخ والوقت","اسم الكاشير","طريقة الدفع","الإجمالي (ر.س)","عدد الأصناف"',
    '"INV-2026-0891","2026-11-22 14:30","فهد العتيبي","بطاقة","345.00","4"',
    '"INV-2026-0892","2026-11-22 14:45","فهد العتيبي","نقدي","120.00","2"',
    '"INV-2026-0893","2026-11-22 15:10","نورة القحطاني","بطاقة","680.50","7"',
    '"INV-2026-0894","2026-11-22 15:35","فهد العتيبي","مقسم","450.00","3"',
    '"INV-2026-0895","2026-11-22 16:00","نورة القحطاني","بطاقة","920.00","5"',
  ].join("\n"),
  "utf8",
);

// A signed-in owner, as the shell's own files hold it: every tab is shown and nothing
// calls the store server.
const SESSION = {
  token: "access-1",
  refreshToken: "refresh-1",
  user: { id: "usr_owner", name: "سارة المالكي", email: "owner@quellor.test", role: "owner", permissions: ["pos:read", "pos:write", "inventory:read"] },
  tenant: { id: "t_north", name: "متجر الشمال", subdomain: "north", currency: "SAR" },
  branch: { id: "br_main", name: "الفرع الرئيسي" },
  register: { id: "reg_1", name: "كاشير 1" },
};

let display;
const homes = [];

before(async () => {
  display = await startDisplay();
});

after(async () => {
  await display?.stop();
  for (const home of homes) home.remove();
});

function signedInHome() {
  const home = freshHome();
  homes.push(home);
  writeSignedIn(home.home, { address: "https://pos.example.com", session: SESSION });
  return home.home;
}

const clickText = (driver, selector, label) =>
  driver.eval(`([...document.querySelectorAll(${JSON.stringify(selector)})].find((b) => b.textContent.includes(${JSON.stringify(label)})).click(), true)`);

async function openReports(driver) {
  await driver.waitFor("document.querySelector('.workstation')");
  await clickText(driver, ".workstation__nav-item", "التقارير والتحليلات");
  await driver.waitFor("document.querySelector('[data-view=reports] tbody tr')");
}

async function waitForFile(file, driver) {
  await until(() => driver.stderr.includes(`download saved to ${file}`), { what: `a download saved to ${file}` }).catch((error) => {
    throw new Error(`${error.message}\n${driver.stderr}`);
  });
}

/** The colour of one screen pixel, as "r,g,b". `import` rather than `convert x:root`: the
 * latter leaves out the print dialog, whose window has a visual of its own. */
async function pixel(display, x, y) {
  // A grab of the whole screen: slow on a loaded machine, hence the wide limit.
  const text = await x11(display, "import", ["-window", "root", "-crop", `1x1+${x}+${y}`, "-depth", "8", "txt:-"], { timeoutMs: 60000 });
  return /\((\d+,\d+,\d+)/.exec(text.split("\n")[1] ?? "")?.[1] ?? null;
}

test("a sales export lands in ~/Downloads with the page's bytes; a second one gets a new name", async () => {
  const home = signedInHome();
  const driver = await Driver.start({ display: display.display, home });
  const folder = path.join(home, "Downloads");
  try {
    await openReports(driver);
    assert.equal(await driver.eval("document.querySelector('[data-view=reports]').dir"), "rtl");
    const first = path.join(folder, "sales_report_today.csv");
    await clickText(driver, "[data-view=reports] button", "تصدير Excel (CSV)");
    await waitForFile(first, driver);
    assert.deepEqual(readFileSync(first), SALES_CSV);
    // The window says where the file went, in a native notice over the page.
    await until(async () => (await driver.notice()) === `تم حفظ الملف \u2068sales_report_today.csv\u2069 في \u2068${folder}\u2069`, {
      what: "the notice naming the saved file and its folder",
    });
    assert.match(driver.stderr, new RegExp(`^\\[INFO\\] fw::download download saved to ${first.replace(/[.()]/g, "\\$&")}$`, "m"));
    const firstStat = statSync(first);

    const second = path.join(folder, "sales_report_today (1).csv");
    await clickText(driver, "[data-view=reports] button", "تصدير Excel (CSV)");
    await waitForFile(second, driver);
    assert.deepEqual(readFileSync(second), SALES_CSV);
    await until(async () => (await driver.notice()) === `تم حفظ الملف \u2068sales_report_today (1).csv\u2069 في \u2068${folder}\u2069`, {
      what: "the notice naming the second file",
    });
    assert.deepEqual(readFileSync(first), SALES_CSV);
    assert.equal(statSync(first).mtimeMs, firstStat.mtimeMs);
    assert.equal(statSync(first).ino, firstStat.ino);
    assert.deepEqual(readdirSync(folder).sort(), ["sales_report_today (1).csv", "sales_report_today.csv"]);

    // Another report under another range keeps its own name.
    await driver.eval(`(() => {
      const select = document.querySelector("select[name=date-range]");
      Object.getOwnPropertyDescriptor(HTMLSelectElement.prototype, "value").set.call(select, "all");
      select.dispatchEvent(new Event("change", { bubbles: true }));
      return true;
    })()`);
    await click(driver, "[data-report=shifts]");
    const shifts = path.join(folder, "shifts_zreport_all.csv");
    await clickText(driver, "[data-view=reports] button", "تصدير Excel (CSV)");
    await waitForFile(shifts, driver);
    assert.match(readFileSync(shifts, "utf8"), /^\uFEFF"رقم الوردية",[^\r]*"SH-2026-110","فهد العتيبي","الفرع الرئيسي","2026-11-21 08:00","2026-11-21 16:00","500.00","5120.00","5110.00","-10.00"$/s);
  } finally {
    assert.equal(await driver.stop(), 0);
  }
});

test("the download folder named in the user's XDG settings is used", async () => {
  const home = signedInHome();
  mkdirSync(path.join(home, ".config"), { recursive: true });
  writeFileSync(path.join(home, ".config/user-dirs.dirs"), 'XDG_DOWNLOAD_DIR="$HOME/تنزيلات"\n');
  const driver = await Driver.start({ display: display.display, home });
  try {
    await openReports(driver);
    await clickText(driver, "[data-view=reports] button", "تصدير Excel (CSV)");
    const file = path.join(home, "تنزيلات", "sales_report_today.csv");
    await waitForFile(file, driver);
    assert.deepEqual(readFileSync(file), SALES_CSV);
  } finally {
    assert.equal(await driver.stop(), 0);
  }
});

test("printing opens the print dialog, the workstation keeps running, and the page prints to a file", async () => {
  const home = signedInHome();
  const driver = await Driver.start({ display: display.display, home });
  try {
    await openReports(driver);
    const before = (await x11(display.display, "xdotool", ["search", "--onlyvisible", "--name", ".*"]).catch(() => "")).split("\n");
    await clickText(driver, "[data-view=reports] button", "طباعة التقرير");
    // The page goes on at once: its scripts answer and its tabs still switch.
    await click(driver, "[data-report=inventory]");
    assert.equal(await driver.eval("document.querySelector('[role=tab][aria-selected=true]').textContent"), "📦 تقييم وحركة المخزون");

    const dialog = await until(
      async () => {
        const now = (await x11(display.display, "xdotool", ["search", "--onlyvisible", "--name", ".*"]).catch(() => "")).split("\n");
        const opened = now.filter((id) => id && !before.includes(id));
        return opened.length > 0 && opened;
      },
      { what: "a new window for printing" },
    );
    const names = await Promise.all(dialog.map((id) => x11(display.display, "xdotool", ["getwindowname", id])));
    assert.ok(names.includes("Print"), JSON.stringify(names));
    // Still answering while the dialog is open; asking again brings up no second dialog.
    assert.equal(await driver.eval("(window.print(), 1 + 1)"), 2);
    // Fixed wait: room for a second dialog that must not come.
    await sleep(300);
    const printWindows = await x11(display.display, "xdotool", ["search", "--onlyvisible", "--name", "^Print$"]);
    assert.equal(printWindows.split("\n").length, 1, printWindows);

    // Choosing "Print to File" (the first printer row) and "Print" prints the page into a PDF.
    const id = dialog[names.indexOf("Print")];
    const geometry = Object.fromEntries(
      (await x11(display.display, "xdotool", ["getwindowgeometry", "--shell", id])).split("\n").map((line) => line.split("=")),
    );
    const [x, y, width, height] = ["X", "Y", "WIDTH", "HEIGHT"].map((key) => Number(geometry[key]));
    const row = [x + 80, y + 75];
    const unselected = await pixel(display.display, ...row);
    await x11(display.display, "xdotool", ["mousemove", ...row.map(String), "click", "1"]);
    // The row is chosen once it is drawn highlighted.
    await until(async () => (await pixel(display.display, ...row)) !== unselected, { what: "the printer row drawn as chosen" });
    await x11(display.display, "xdotool", ["mousemove", String(x + width - 55), String(y + height - 30), "click", "1"]);
    const pdf = path.join(home, "output.pdf");
    await until(() => existsSync(pdf) && readFileSync(pdf).includes("%%EOF"), { what: `a whole PDF in ${pdf}` });
    const printed = readFileSync(pdf);
    assert.equal(printed.subarray(0, 5).toString(), "%PDF-");
    assert.match(printed.toString("latin1"), /\/Type\s*\/Page\b/);
  } finally {
    assert.equal(await driver.stop(), 0);
  }
});
