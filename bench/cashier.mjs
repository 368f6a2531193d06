// Cashier screen figures in the real workstation against the store-server fixture:
//   1. scan to screen: from a scanner burst's closing Enter (a real key through the X
//      server) to the frame that shows the new cart line, with the store server's scan
//      call in between; median of 50 scans;
//   2. one quantity change in a cart of 1,000 lines: from the "+" press to the frame that
//      shows it; median of 30 presses.
//   node bench/cashier.mjs

import { startStoreServer, DEMO_DATA } from "../tests/fixtures/store-server/server.mjs";
import { freshHome, sleep, startDisplay, windowId, x11 } from "../tests/e2e/harness.mjs";
import { signInHome, startCashier } from "../tests/e2e/pos-support.mjs";

const SCANS = 50;
const PRESSES = 30;
const LINES = 1000;

const median = (values) => {
  const sorted = [...values].sort((a, b) => a - b);
  const middle = Math.floor(sorted.length / 2);
  return sorted.length % 2 ? sorted[middle] : (sorted[middle - 1] + sorted[middle]) / 2;
};
const figure = (values) => `median ${median(values).toFixed(1)} ms (min ${Math.min(...values).toFixed(1)}, max ${Math.max(...values).toFixed(1)}, n=${values.length})`;

// A store with 1,000 products, each with its own barcode.
const stock = Array.from({ length: LINES }, (_, i) => ({
  id: `stk_b${i}`,
  variant_id: `var_b${i}`,
  name: `صنف ${i}`,
  product_title: `صنف ${i}`,
  sku: `BENCH-${i}`,
  barcode: `629${String(i).padStart(10, "0")}`,
  category: "قياس",
  price: `${(i % 90) + 10}.${String(i % 100).padStart(2, "0")}`,
}));

// In the page: the time of the last closing Enter, and a promise of the next frame
// painted after the cart changed.
const INSTRUMENT = `(() => {
  window.__bench = { enterAt: 0 };
  addEventListener("keydown", (e) => { if (e.key === "Enter") __bench.enterAt = e.timeStamp; }, true);
  window.__nextCartPaint = () => new Promise((resolve) => {
    const cart = document.querySelector(".pos-cart__items");
    const observer = new MutationObserver(() => {
      observer.disconnect();
      // The frame after the one that rendered the change has been painted.
      requestAnimationFrame(() => requestAnimationFrame(() => resolve(performance.now())));
    });
    observer.observe(cart, { childList: true, subtree: true, characterData: true });
  });
  return true;
})()`;

async function main() {
  const display = await startDisplay();
  const store = await startStoreServer({ data: { ...DEMO_DATA, stock } });
  const home = freshHome();
  let driver;
  try {
    await signInHome(store, home.home);
    driver = await startCashier({ display: display.display, home: home.home, store });
    await driver.waitFor(`document.querySelectorAll('.pos-product-card').length === ${LINES}`, { timeoutMs: 30000 });
    await driver.eval(INSTRUMENT);
    await driver.eval("(document.activeElement?.blur(), true)");
    await x11(display.display, "xdotool", ["windowfocus", "--sync", await windowId(display.display, "Quellor")]);

    const scans = [];
    let attempts = 0;
    while (scans.length < SCANS && attempts < SCANS * 3) {
      attempts += 1;
      const lines = await driver.eval("document.querySelectorAll('.pos-cart__item').length");
      const code = stock[lines].barcode;
      await driver.eval("(window.__painted = __nextCartPaint(), __bench.enterAt = 0, true)");
      await x11(display.display, "xdotool", ["type", "--delay", "10", code]);
      await x11(display.display, "xdotool", ["key", "Return"]);
      const result = await driver
        .eval("Promise.race([__painted.then((at) => at - __bench.enterAt), new Promise((r) => setTimeout(() => r(null), 3000))])")
        .catch(() => null);
      // A burst that a loaded machine stretched past the bridge's pace is no scan: type again.
      if (result !== null && result >= 0) scans.push(result);
      await sleep(50);
    }
    console.log(`scan to painted cart line (${scans.length} scans): ${figure(scans)}`);

    // Fill the cart to 1,000 lines through the product cards.
    await driver.eval(`(() => {
      const have = new Set([...document.querySelectorAll('.pos-cart__item')].map((l) => l.dataset.line));
      for (const card of document.querySelectorAll('.pos-product-card')) if (!have.has(card.dataset.product)) card.click();
      return true;
    })()`);
    await driver.waitFor(`document.querySelectorAll('.pos-cart__item').length === ${LINES}`, { timeoutMs: 60000 });
    await sleep(300);
    const presses = [];
    for (let i = 0; i < PRESSES; i += 1) {
      const spent = await driver.eval(`(() => {
        const painted = __nextCartPaint();
        const plus = document.querySelector('.pos-cart__item:nth-child(${1 + ((i * 37) % LINES)}) [aria-label="زيادة"]');
        const start = performance.now();
        plus.click();
        return painted.then((at) => at - start);
      })()`);
      presses.push(spent);
    }
    console.log(`one quantity change in a cart of ${LINES} lines, press to painted: ${figure(presses)}`);
  } finally {
    await driver?.stop();
    await store.close();
    home.remove();
    await display.stop();
  }
}

await main();
