// Where the cashier's catalogue comes from: the signed-in store's server, whose last whole
// catalogue is kept in memory for the page's life (one per store: server address and
// tenant), or, on the browser fallback platform, the built-in sample products.
import type { AuthSession, Platform } from "../../platform";
import { DEMO_PRODUCTS, type PosProduct } from "./catalog";
import { queryCatalogue, requestCatalogue, usesSampleCatalogue } from "./server";

export interface CatalogueSource {
  /** The last whole catalogue (the empty search's) that came; null before the first. */
  whole(): readonly PosProduct[] | null;
  /**
   * The catalogue for a trimmed search term; null when none came (the call failed, or
   * its reply could not be read).
   */
  query(term: string): Promise<readonly PosProduct[] | null>;
}

/** A store: the server's address as the boot check gives it, and the tenant. */
interface Store {
  readonly apiBaseUrl: string;
  readonly tenantId: string;
}

/** The built-in products, filtered by the term, wherever the server gives none. */
class SampleCatalogue implements CatalogueSource {
  constructor(private readonly platform: Platform) {}

  whole(): readonly PosProduct[] {
    return DEMO_PRODUCTS;
  }

  query(term: string): Promise<readonly PosProduct[]> {
    return queryCatalogue(this.platform, term);
  }
}

/** One store's catalogue as its server sends it; nothing else stands in. */
class StoreCatalogue implements CatalogueSource {
  private last: readonly PosProduct[] | null = null;
  /** The whole-catalogue query started before the cashier screen, until the screen takes it. */
  private early: Promise<readonly PosProduct[] | null> | null = null;

  /** `store` null: a store not known by name, whose replies are neither checked nor kept. */
  constructor(
    private readonly platform: Platform,
    private readonly store: Store | null,
  ) {}

  whole(): readonly PosProduct[] | null {
    return this.last;
  }

  /** Starts the whole-catalogue query now, for the screen that shows it next. */
  prime(): void {
    this.early ??= this.ask("");
  }

  query(term: string): Promise<readonly PosProduct[] | null> {
    if (term === "" && this.early) {
      const early = this.early;
      this.early = null;
      return early;
    }
    return this.ask(term);
  }

  private async ask(term: string): Promise<readonly PosProduct[] | null> {
    const { platform, store } = this;
    if (!store) return requestCatalogue(platform, term);
    // Asked of this store's own server (whatever address is stored by now), under the session
    // of the moment, which the HTTP port reads too: a reply under another store's session, or
    // none (a 401 ended it), is no reply of this store's.
    const session = platform.auth.getSession().catch(() => null);
    const products = await requestCatalogue(platform, term, store.apiBaseUrl);
    if (products === null || (await session)?.tenant.id !== store.tenantId) return null;
    if (term === "") this.last = products;
    return products;
  }
}

interface PlatformCatalogues {
  samples?: SampleCatalogue;
  /** For a screen that was not told its store. */
  unnamed?: StoreCatalogue;
  readonly stores: Map<string, StoreCatalogue>;
}

const byPlatform = new WeakMap<Platform, PlatformCatalogues>();

function cataloguesOf(platform: Platform): PlatformCatalogues {
  let catalogues = byPlatform.get(platform);
  if (!catalogues) {
    catalogues = { stores: new Map() };
    byPlatform.set(platform, catalogues);
  }
  return catalogues;
}

function storeOf(platform: Platform, apiBaseUrl: string, session: AuthSession): StoreCatalogue {
  const { stores } = cataloguesOf(platform);
  const key = JSON.stringify([apiBaseUrl, session.tenant.id]);
  let catalogue = stores.get(key);
  if (!catalogue) {
    catalogue = new StoreCatalogue(platform, { apiBaseUrl, tenantId: session.tenant.id });
    stores.set(key, catalogue);
  }
  return catalogue;
}

/**
 * The catalogue source of the cashier screen: the built-in products on the browser fallback
 * platform; else the store's server, the store named by the address and the session (the
 * same object for the same store, all the page's life). Without them, a source that keeps
 * nothing beyond the screen.
 */
export function storeCatalogue(platform: Platform, apiBaseUrl?: string | null, session?: AuthSession | null): CatalogueSource {
  const catalogues = cataloguesOf(platform);
  if (usesSampleCatalogue(platform)) return (catalogues.samples ??= new SampleCatalogue(platform));
  if (apiBaseUrl && session) return storeOf(platform, apiBaseUrl, session);
  return (catalogues.unnamed ??= new StoreCatalogue(platform, null));
}

/**
 * Asks the store's server for its whole catalogue as soon as the session is known, so that
 * the cashier screen, which takes this query as its first, can show the products on its
 * first frames. Nothing on the browser fallback platform.
 */
export function primeStoreCatalogue(platform: Platform, apiBaseUrl: string, session: AuthSession): void {
  if (usesSampleCatalogue(platform)) return;
  storeOf(platform, apiBaseUrl, session).prime();
}
