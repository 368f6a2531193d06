// Test files against the store-server fixture: the display, fixture and home they run on,
// and a workstation that starts signed in to the fixture, on the cashier screen.

import { startStoreServer } from "../fixtures/store-server/server.mjs";
import { Driver, freshHome, startDisplay, until, windowId, writeSignedIn, x11 } from "./harness.mjs";

/** What a test file against the store-server fixture runs on: a private display, the
 * fixture and a fresh home, which `tearDown` ends. A display started before a failure is stopped. */
export async function startStoreRig() {
  const display = await startDisplay();
  try {
    return { display, store: await startStoreServer(), home: freshHome() };
  } catch (error) {
    await display.stop();
    throw error;
  }
}

/** Signs in to the fixture over HTTP and writes the address and session files into `home`. */
export async function signInHome(store, home, { email = "layla@quellor.test", subdomain = "south" } = {}) {
  const reply = await fetch(`${store.url}/api/v1/auth/login`, {
    method: "POST",
    headers: { "Content-Type": "application/json", "X-Tenant-Subdomain": subdomain },
    body: JSON.stringify({ email, password: "quellor-demo" }),
  });
  if (!reply.ok) throw new Error(`fixture sign-in failed: ${reply.status}`);
  const pair = await reply.json();
  const user = store.data.users.find((u) => u.email === email);
  const membership = store.data.tenants.find((t) => t.slug === subdomain);
  const register = store.data.registers.find((r) => r.tenant_id === membership.id);
  const session = {
    token: pair.access_token,
    refreshToken: pair.refresh_token,
    user: { id: user.id, name: user.full_name ?? email, email, role: "cashier", permissions: ["pos:read", "pos:write"] },
    tenant: { id: membership.id, name: membership.name, subdomain, currency: "SAR" },
    branch: { id: "br_main", name: "الفرع الرئيسي" },
    ...(register ? { register: { id: register.id, name: register.name } } : {}),
  };
  writeSignedIn(home, { address: store.url, session });
  return session;
}

/**
 * Signs the store owner in to the north store over HTTP and writes the address and a session
 * without a register into `home`: an owner sees every tab. The token is a real one, because
 * the cashier screen that opens first calls the server and a refused token would end the session.
 */
export async function signInOwnerHome(store, home, { permissions = [] } = {}) {
  const email = "layla@quellor.test";
  const reply = await fetch(`${store.url}/api/v1/auth/login`, {
    method: "POST",
    headers: { "Content-Type": "application/json", "X-Tenant-Subdomain": "north" },
    body: JSON.stringify({ email, password: "quellor-demo" }),
  });
  if (!reply.ok) throw new Error(`fixture sign-in failed: ${reply.status}`);
  const session = {
    token: (await reply.json()).access_token,
    user: { id: "usr_owner", name: "ليلى الحربي", email, role: "owner", permissions },
    tenant: { id: "t_north", name: "متجر الشمال", subdomain: "north", currency: "SAR" },
    branch: { id: "br_main", name: "الفرع الرئيسي" },
  };
  writeSignedIn(home, { address: store.url, session });
  return session;
}

/** Waits until the page has handled what it has received: two frames and a turn after them. */
export const drained = (driver) => driver.eval("new Promise((resolve) => requestAnimationFrame(() => requestAnimationFrame(() => setTimeout(() => resolve(true), 0))))");

/** Starts the driver on a signed-in home and waits for the cashier screen and its working session. */
export async function startCashier({ display, home, store }) {
  const driver = await Driver.start({ display, home });
  await driver.waitFor("document.querySelector('.pos-layout')");
  await until(() => store.requests().some((r) => /\/working-session$/.test(r.path)), { what: "the cashier's working-session request" });
  // The request reaches the server before the page has its reply, which gives the till its
  // working session (a scan goes to the server only with one): its fetch has ended, and the
  // page has handled what followed.
  await driver.waitFor("performance.getEntriesByType('resource').some((e) => e.name.endsWith('/working-session'))");
  await drained(driver);
  return driver;
}

/** The state of the cart as the screen shows it: "id x quantity" per line. */
export const CART_LINES = `[...document.querySelectorAll('.pos-cart__item')].map((l) => l.dataset.line + 'x' + l.querySelector('[data-quantity]').textContent)`;

/**
 * Types `code` and Enter into the main window as a keyboard-wedge scanner does, through the
 * X server; resolves with the number of scan events of the whole code the page's scan bridge
 * raised (0 when a loaded machine stretched the keys past the bridge's pace, and they arrived
 * as typed keys or as a scan of the code's tail). The bridge decides on the Enter, before the
 * page's own listeners see it, so once the page has seen the Enter the count is final. The
 * caller waits for the results it expects.
 */
export async function typeScannerBurst(driver, display, code) {
  await x11(display, "xdotool", ["windowfocus", "--sync", await windowId(display, "Quellor")]);
  await driver.eval(`(() => {
    window.__scanValues = [];
    window.__burstEnterSeen = false;
    if (!window.__burstWatch) {
      window.__burstWatch = true;
      addEventListener("quellor:scan", (event) => window.__scanValues.push(event.detail.value));
      addEventListener("keydown", (event) => { if (event.key === "Enter") window.__burstEnterSeen = true; });
    }
    return true;
  })()`);
  // The code's keys and the Return in one run: a second xdotool process may start too late.
  // No pause between the keys: the page reads their X server times, and a pause that xdotool
  // sleeps is what a loaded machine stretches.
  await x11(display, "xdotool", ["key", "--delay", "0", ...code.split(""), "Return"]);
  await until(() => driver.eval("window.__burstEnterSeen"), { what: "the burst's Enter in the page" });
  return (await driver.eval("window.__scanValues")).filter((value) => value === code).length;
}
