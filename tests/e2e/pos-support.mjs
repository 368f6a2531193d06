// A workstation that starts signed in to the store-server fixture, on the cashier screen.

import { mkdirSync, writeFileSync } from "node:fs";
import path from "node:path";
import { Driver, x11 } from "./harness.mjs";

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
  const dir = path.join(home, ".local/share/com.quellor.desktop");
  mkdirSync(dir, { recursive: true });
  writeFileSync(path.join(dir, "quellor-desktop.json"), JSON.stringify({ web_app_url: store.url }));
  writeFileSync(path.join(dir, "quellor-session.json"), JSON.stringify(session));
  return session;
}

/** Starts the driver on a signed-in home and waits for the cashier screen and its working session. */
export async function startCashier({ display, home, store }) {
  const driver = await Driver.start({ display, home });
  await driver.waitFor("document.querySelector('.pos-layout')");
  const opened = () => store.requests().some((r) => /\/working-session$/.test(r.path));
  for (let i = 0; i < 100 && !opened(); i += 1) await new Promise((r) => setTimeout(r, 50));
  return driver;
}

/** The X window id of the window titled `name`. */
export async function windowId(display, name) {
  const ids = (await x11(display, "xdotool", ["search", "--name", `^${name}$`])).split("\n").filter(Boolean);
  if (ids.length !== 1) throw new Error(`windows named ${name}: ${ids}`);
  return ids[0];
}

/** The state of the cart as the screen shows it: "id x quantity" per line. */
export const CART_LINES = `[...document.querySelectorAll('.pos-cart__item')].map((l) => l.dataset.line + 'x' + l.querySelector('[data-quantity]').textContent)`;
