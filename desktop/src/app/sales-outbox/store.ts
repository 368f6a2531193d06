// Where waiting sales are kept: the page's IndexedDB, which the shell keeps under the
// application data directory, so that a sale survives a crash, a kill or a restart.

/** The body of a sale, sent unchanged on every attempt. */
export interface SaleRequest {
  items: { variant_id: string; quantity: number }[];
  payments: { method: "cash" | "card"; amount: string }[];
}

/** "pending": still to be sent. "refused": the server refused it; kept, sent again only by hand. */
export type StoredSaleStatus = "pending" | "refused";

export interface StoredSale {
  /** The sale's Idempotency-Key; the same on every send. */
  readonly key: string;
  /** The store the sale belongs to; it is sent only under a session of this store. */
  readonly tenantId: string;
  /** The store's name when the sale was made, for the cashier; absent in older records. */
  readonly tenantName?: string;
  /**
   * The store-server address the sale was made for; it is sent only there. Absent in
   * records of older builds: such a sale belongs to the address in force when it is read.
   */
  readonly server?: string;
  /** The register it was rung up on; null when none was known at the time. */
  readonly registerId: string | null;
  readonly body: SaleRequest;
  /** Milliseconds since 1970 when the sale was made; sales are sent oldest first. */
  readonly createdAt: number;
  readonly status: StoredSaleStatus;
  /** Sends that did not end in a sale result or a refusal. */
  readonly attempts: number;
  /** What the last failed send ended with. */
  readonly lastError: string | null;
  /** The server's error code of the last failure, when its reply was the server's own error. */
  readonly lastErrorCode?: string | null;
  /** The HTTP status of the last failure; null when there was no reply. */
  readonly lastStatus?: number | null;
  /** The last try found no register for this till on the store server. */
  readonly noRegister?: boolean;
}

export interface SaleStore {
  /** Resolves once the record is on disk. */
  put(sale: StoredSale): Promise<void>;
  get(key: string): Promise<StoredSale | undefined>;
  all(): Promise<StoredSale[]>;
  /** Resolves once the removal is on disk. */
  delete(key: string): Promise<void>;
  /** True once the connection to the disk is gone: nothing more can be done through this store. */
  isClosed(): boolean;
  /**
   * Resolves when the connection is lost (the engine's storage process went away, another
   * page upgraded the database); never, for a store that cannot lose it. What was written
   * stays on disk and is read again through a new store.
   */
  readonly closed: Promise<void>;
}

const DB_NAME = "quellor-sales";
const DB_VERSION = 1;
const STORE = "outbox";

function requestResult<T>(request: IDBRequest<T>): Promise<T> {
  return new Promise((resolve, reject) => {
    request.onsuccess = () => resolve(request.result);
    request.onerror = () => reject(request.error ?? new Error("IndexedDB request failed"));
  });
}

/**
 * Runs one transaction and resolves with the value of `work` only when the
 * transaction has completed: a completed read-write transaction is durable.
 */
function transact<T>(
  db: IDBDatabase,
  mode: IDBTransactionMode,
  work: (store: IDBObjectStore) => IDBRequest<T> | undefined,
  onClosed: () => void,
): Promise<T | undefined> {
  return new Promise((resolve, reject) => {
    let tx: IDBTransaction;
    try {
      // "strict" asks the engine to flush to disk before reporting completion; engines
      // that do not know the option ignore it.
      tx = db.transaction(STORE, mode, { durability: "strict" });
    } catch (error) {
      // A connection that is closing or closed takes no transaction: it will never work again.
      if ((error as { name?: unknown } | null)?.name === "InvalidStateError") onClosed();
      throw error;
    }
    let value: T | undefined;
    const request = work(tx.objectStore(STORE));
    if (request) request.onsuccess = () => (value = request.result);
    tx.oncomplete = () => resolve(value);
    tx.onerror = () => reject(tx.error ?? new Error("IndexedDB transaction failed"));
    tx.onabort = () => reject(tx.error ?? new Error("IndexedDB transaction aborted"));
  });
}

/** Opens (and on first use creates) the outbox database of `factory`. */
export async function openIndexedDbSaleStore(factory: IDBFactory): Promise<SaleStore> {
  const open = factory.open(DB_NAME, DB_VERSION);
  open.onupgradeneeded = () => {
    if (!open.result.objectStoreNames.contains(STORE)) open.result.createObjectStore(STORE, { keyPath: "key" });
  };
  const db = await requestResult(open);
  let isClosed = false;
  let markClosed = () => {};
  const closed = new Promise<void>((resolve) => {
    markClosed = () => {
      isClosed = true;
      resolve();
    };
  });
  // The engine closes the connection itself when its storage goes away (its network
  // process restarted or was killed); what is on disk is still there for a new connection.
  db.onclose = () => markClosed();
  // Another page asking for a newer version gets it; this one stops using the database.
  db.onversionchange = () => {
    db.close();
    markClosed();
  };
  return {
    async put(sale) {
      await transact(db, "readwrite", (store) => store.put(sale), markClosed);
    },
    async get(key) {
      return (await transact<StoredSale | undefined>(db, "readonly", (store) => store.get(key), markClosed)) ?? undefined;
    },
    async all() {
      return (await transact<StoredSale[]>(db, "readonly", (store) => store.getAll(), markClosed)) ?? [];
    },
    async delete(key) {
      await transact(db, "readwrite", (store) => store.delete(key), markClosed);
    },
    isClosed: () => isClosed,
    closed,
  };
}

/**
 * A store that lives as long as the page, for tests. The page itself never uses one: a
 * sale the disk does not take is kept by the outbox and counted as not on disk.
 */
export function createMemorySaleStore(): SaleStore {
  const sales = new Map<string, StoredSale>();
  return {
    async put(sale) {
      sales.set(sale.key, structuredClone(sale));
    },
    async get(key) {
      const sale = sales.get(key);
      return sale && structuredClone(sale);
    },
    async all() {
      return [...sales.values()].map((sale) => structuredClone(sale));
    },
    async delete(key) {
      sales.delete(key);
    },
    isClosed: () => false,
    closed: new Promise<void>(() => undefined),
  };
}

/** Where the page's IndexedDB comes from: its own document's, or a new document's of the same origin. */
export interface IndexedDbSources {
  /** The page's own; undefined when the engine has none. */
  page: () => IDBFactory | undefined;
  /**
   * A new document's, made for the purpose (the one made before it may go); undefined when
   * none can be made.
   */
  freshDocument: () => IDBFactory | undefined;
}

/**
 * Opens the outbox database of the page, again whenever it is asked. Once a connection has
 * been lost, it is opened through a new document: WebKit cuts a document off its IndexedDB
 * for good when its storage process goes away ("Refresh the page to try again"), while a
 * new document of the same origin gets a working connection to the same data.
 */
export function pageSaleStoreOpener(sources: IndexedDbSources): () => Promise<SaleStore> {
  let lost = false;
  let last: SaleStore | null = null;
  return async () => {
    if (last?.isClosed()) lost = true;
    const factory = lost ? (sources.freshDocument() ?? sources.page()) : sources.page();
    if (!factory) throw new Error("this engine has no IndexedDB");
    const store = await openIndexedDbSaleStore(factory);
    last = store;
    return store;
  };
}
