// Leaving the workstation while sales have not reached the store server: closing the main
// window and signing out ask first, in the real shell, and the cashier can still leave. A
// close that the page cannot answer (a frozen page) still closes the window.
//
// The close is asked for through the driver's `close`, which hands the window the same
// delete event a window manager's close button does.

import assert from "node:assert/strict";
import { mkdirSync, writeFileSync } from "node:fs";
import path from "node:path";
import { after, before, test } from "node:test";
import { DATA_DIR, Driver, click, descendants, freshHome, processEnded, tearDown, until, windowId, x11 } from "./harness.mjs";
import { signInHome, startCashier, startStoreRig } from "./pos-support.mjs";

const SALES = "/api/v1/pos/registers/reg_south_1/sales";

let display;
let store;
let home;

before(async () => {
  ({ display, store, home } = await startStoreRig());
});

after(() => tearDown({ display, store, home }));

/** Makes the engine's storage folders files in the home `own`: its web storage refuses every sale. */
function blockWebStorage(own) {
  const web = path.join(own, DATA_DIR, "webview");
  mkdirSync(web, { recursive: true });
  for (const folder of ["databases", "storage"]) writeFileSync(path.join(web, folder), "not a folder\n");
}

/** A real mouse click, through the X server, on the middle of the element `selector` of the main window. */
async function xClick(driver, selector) {
  const point = await driver.eval(`(() => {
    const r = document.querySelector(${JSON.stringify(selector)}).getBoundingClientRect();
    return { x: (r.left + r.width / 2) * devicePixelRatio, y: (r.top + r.height / 2) * devicePixelRatio };
  })()`);
  const id = await windowId(display.display, "Quellor");
  await x11(display.display, "xdotool", ["mousemove", "--window", id, String(Math.round(point.x)), String(Math.round(point.y)), "click", "1"]);
}

async function xKey(key) {
  await x11(display.display, "xdotool", ["windowfocus", "--sync", await windowId(display.display, "Quellor")]);
  await x11(display.display, "xdotool", ["key", key]);
}

const question = (driver) =>
  driver.eval(`(() => {
    const dialog = document.querySelector('[data-dialog="leave"]');
    if (!dialog) return null;
    return { title: dialog.querySelector("h3").textContent, lines: [...dialog.querySelectorAll("[data-leave-line]")].map((p) => p.textContent) };
  })()`);
/** A checkout has ended: its banner is up and the payment dialog has closed. */
const checkoutEnded = (driver) => driver.waitFor("document.querySelector('[role=status]') && !document.querySelector('[data-dialog=\"payment\"]')");
const questionShown = (driver) => driver.waitFor("document.querySelector('[data-dialog=\"leave\"]')");
const questionGone = (driver) => driver.waitFor("!document.querySelector('[data-dialog=\"leave\"]')");

/** Ends within `timeoutMs`: resolves with the driver's exit status. */
async function endsWithin(driver, timeoutMs) {
  await until(() => driver.ended(), { what: "the workstation to end", timeoutMs });
  return driver.child.exitCode;
}

test("with a sale kept in memory only, signing out and closing the window ask first; Escape stays, the question's own button leaves", async () => {
  const own = freshHome();
  let driver;
  try {
    await signInHome(store, own.home);
    blockWebStorage(own.home);
    // The store server never takes this sale: it stays waiting, in memory only.
    store.fail({ path: SALES, method: "POST", sameKey: true, drop: true });
    driver = await startCashier({ display: display.display, home: own.home, store });
    await driver.waitFor("document.querySelector('[data-product=\"var_water_12\"]')");
    await click(driver, '[data-product="var_water_12"]');
    await click(driver, ".pos-btn-checkout");
    await click(driver, '[data-method="1"]');
    // The warning shows while the checkout still runs, under the payment dialog that covers the
    // whole window and would take the click below: wait for the checkout's end.
    await checkoutEnded(driver);
    await driver.waitFor("document.querySelector('[role=alert][data-outbox=\"not-on-disk\"] strong')?.textContent === '1'");

    await xClick(driver, ".workstation__topbar-actions button[title='تسجيل الخروج من المحطة']");
    await questionShown(driver);
    assert.deepEqual(await question(driver), {
      title: "تسجيل الخروج؟",
      lines: [
        "تحذير: 1 من المبيعات غير محفوظة على الجهاز — لا تُرسل قبل تسجيل الدخول من جديد، وتُفقد إذا أُغلقت المحطة قبل ذلك",
        "1 من المبيعات لم يؤكدها السيرفر بعد؛ تُرسل تلقائياً بعد تسجيل الدخول من جديد إلى المتجر نفسه",
      ],
    });
    await xKey("Escape");
    await questionGone(driver);
    assert.equal(await driver.eval("!!document.querySelector('.workstation')"), true, "still signed in");

    await driver.request({ window: "main", close: true });
    await questionShown(driver);
    assert.deepEqual(await question(driver), {
      title: "إغلاق المحطة؟",
      lines: [
        "تحذير: 1 من المبيعات غير محفوظة على الجهاز — تُفقد إذا أُغلقت المحطة الآن",
        "1 من المبيعات لم يؤكدها السيرفر بعد؛ المحفوظ منها على الجهاز يُرسل تلقائياً عند تشغيل المحطة من جديد",
      ],
    });
    await xKey("Escape");
    await questionGone(driver);
    assert.deepEqual(await driver.windows(), ["main"]);
    assert.equal(await driver.eval("document.querySelector('[role=alert][data-outbox=\"not-on-disk\"] strong')?.textContent"), "1");

    // Asked again, the cashier leaves: the window closes and, the last one, ends the workstation.
    await driver.request({ window: "main", close: true });
    await questionShown(driver);
    await xClick(driver, '[data-dialog="leave"] [data-leave="leave"]');
    assert.equal(await endsWithin(driver, 15000), 0);
    assert.doesNotMatch(driver.stderr, /did not answer the close request/);
  } finally {
    await driver?.stop();
    own.remove();
  }
});

test("with nothing at risk the window closes at once, without a question", async () => {
  const own = freshHome();
  let driver;
  try {
    await signInHome(store, own.home);
    driver = await startCashier({ display: display.display, home: own.home, store });
    await driver.waitFor("!document.querySelector('[data-outbox]')");
    await driver.request({ window: "main", close: true });
    assert.equal(await endsWithin(driver, 15000), 0);
    assert.doesNotMatch(driver.stderr, /did not answer the close request/);
  } finally {
    await driver?.stop();
    own.remove();
  }
});

test("a frozen page does not keep its window open: it closes once the page has had a few seconds to answer", async () => {
  const own = freshHome();
  const driver = await Driver.start({ display: display.display, home: own.home });
  const family = descendants(driver.child.pid);
  try {
    // A page that would ask, but freezes when it is asked.
    await driver.eval(`(addEventListener("beforeunload", (event) => { event.preventDefault(); for (;;); }), true)`);
    await driver.request({ window: "main", close: true });
    assert.equal(await endsWithin(driver, 20000), 0);
    assert.match(driver.stderr, /\[WARN\] fw::window window `main`: the page did not answer the close request within 3000 ms; closed without it/);
  } finally {
    await driver.stop();
    // The frozen engine process ends on its own once it notices the workstation has gone; the
    // home goes only after it, which might still write into it.
    await until(() => family.every(processEnded), { what: "the workstation's processes to end", timeoutMs: 60000 });
    own.remove();
  }
});
