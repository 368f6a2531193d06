// Where each till's shift record is kept: the page's IndexedDB, which the shell keeps under the
// application data directory, so that the shift survives a sign-out, a restart or a crash.
import { readStoredTill, storedForm, type TillRecord } from "./shift-record";

export interface ShiftRecordStore {
  /** The till's record; undefined when it has none (or none that reads). */
  get(key: string): Promise<TillRecord | undefined>;
  /** Resolves once the record is on disk. */
  put(record: TillRecord): Promise<void>;
}

const DB_NAME = "quellor-shifts";
const DB_VERSION = 1;
const STORE = "tills";

/**
 * Runs one transaction on the tills' store and resolves with the request's result only once the
 * transaction has completed: a completed read-write transaction is durable.
 */
function transact<T>(db: IDBDatabase, mode: IDBTransactionMode, work: (store: IDBObjectStore) => IDBRequest<T>): Promise<T | undefined> {
  return new Promise((resolve, reject) => {
    // "strict" asks the engine to flush to disk before reporting completion.
    const tx = db.transaction(STORE, mode, { durability: "strict" });
    let value: T | undefined;
    const request = work(tx.objectStore(STORE));
    request.onsuccess = () => (value = request.result);
    tx.oncomplete = () => resolve(value);
    tx.onerror = () => reject(tx.error ?? new Error("IndexedDB transaction failed"));
    tx.onabort = () => reject(tx.error ?? new Error("IndexedDB transaction aborted"));
  });
}

function openDatabase(factory: IDBFactory): Promise<IDBDatabase> {
  return new Promise((resolve, reject) => {
    const open = factory.open(DB_NAME, DB_VERSION);
    open.onupgradeneeded = () => {
      if (!open.result.objectStoreNames.contains(STORE)) open.result.createObjectStore(STORE, { keyPath: "key" });
    };
    open.onsuccess = () => resolve(open.result);
    open.onerror = () => reject(open.error ?? new Error("IndexedDB open failed"));
  });
}

/**
 * The shift records of `factory`'s database. One connection serves every till of the page, so
 * a record written by a till that was just dropped is read by the next one: its transaction was
 * created first. A connection the engine closed (its storage process went away) is opened again.
 */
export function indexedDbShiftStore(factory: IDBFactory): ShiftRecordStore {
  let connection: Promise<IDBDatabase> | null = null;
  const database = () => {
    if (!connection) {
      const opening = openDatabase(factory);
      connection = opening;
      opening.then(
        (db) => {
          const forget = () => {
            if (connection === opening) connection = null;
          };
          db.onclose = forget;
          db.onversionchange = () => {
            db.close();
            forget();
          };
        },
        () => {
          if (connection === opening) connection = null;
        },
      );
    }
    return connection;
  };
  return {
    async get(key) {
      return readStoredTill(await transact(await database(), "readonly", (store) => store.get(key)));
    },
    async put(record) {
      await transact(await database(), "readwrite", (store) => store.put(storedForm(record)));
    },
  };
}

/** A store that keeps nothing: where the engine has no IndexedDB, the shift lives as long as the page. */
export const NO_SHIFT_STORE: ShiftRecordStore = {
  get: async () => undefined,
  put: async () => undefined,
};

/** A store in memory, for tests: records go through the disk form as they would on disk. */
export function memoryShiftStore(): ShiftRecordStore & { readonly records: Map<string, unknown> } {
  const records = new Map<string, unknown>();
  return {
    records,
    get: async (key) => readStoredTill(structuredClone(records.get(key))),
    put: async (record) => {
      records.set(record.key, structuredClone(storedForm(record)));
    },
  };
}

let pageStore: ShiftRecordStore | null = null;

/** The page's own store: its IndexedDB, or one that keeps nothing when the engine has none. */
export function pageShiftStore(): ShiftRecordStore {
  pageStore ??= typeof indexedDB === "undefined" ? NO_SHIFT_STORE : indexedDbShiftStore(indexedDB);
  return pageStore;
}
