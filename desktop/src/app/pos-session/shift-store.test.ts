import { IDBFactory } from "fake-indexeddb";
import { describe, expect, it } from "vitest";
import { signedInShift, withSale } from "./shift";
import { tillKey, type TillRecord } from "./shift-record";
import { indexedDbShiftStore } from "./shift-store";

const KEY = tillKey("https://pos.example.com", "t_south", "reg_south_1");
const shift = withSale({ ...signedInShift("ليلى", new Date(2026, 0, 1, 8, 0)), workingSessionId: "ws-1", serverKnows: true }, 6000n, true);

describe("the shift records in IndexedDB", () => {
  it("a record written is read back by another connection, as after a restart; each till has its own", async () => {
    const factory = new IDBFactory();
    const record: TillRecord = { key: KEY, lastNumber: 42, shift };
    await indexedDbShiftStore(factory).put(record);
    const restarted = indexedDbShiftStore(factory);
    expect(await restarted.get(KEY)).toStrictEqual(record);
    expect(await restarted.get(tillKey("https://pos.example.com", "t_south", "reg_south_2"))).toBeUndefined();
  });

  it("a write not awaited (the till signed out meanwhile) is seen by the next till's read", async () => {
    const store = indexedDbShiftStore(new IDBFactory());
    await store.put({ key: KEY, lastNumber: 42, shift });
    const written = store.put({ key: KEY, lastNumber: 42, shift: withSale(shift, 4500n, true) });
    expect((await store.get(KEY))?.shift?.cashSalesCents).toBe(10500n);
    await written;
  });
});
