import { BRIDGE_NAME } from "./bridge-name";
import { createNoopPlatform } from "./noop";
import type { NativeBridgeInternals, NoopPlatformOptions, Platform } from "./port";

export type * from "./port";
export { createNoopPlatform };

/** True when the shell's bridge object is on the page with a callable `invoke`. */
export function hasNativeBridge(): boolean {
  const bridge = (globalThis as Record<string, unknown>)[BRIDGE_NAME] as NativeBridgeInternals | null | undefined;
  return bridge != null && typeof bridge.invoke === "function";
}

/**
 * Picks the platform once per page, before the first render. The native adapter is a
 * chunk of its own and is only fetched inside the shell; `options` shape the browser
 * fallback platform only.
 */
export async function resolvePlatform(options: NoopPlatformOptions = {}): Promise<Platform> {
  if (!hasNativeBridge()) return createNoopPlatform(options);
  const { createNativePlatform } = await import("./native/index");
  return createNativePlatform();
}
