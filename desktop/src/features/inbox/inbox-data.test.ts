import { describe, expect, it } from "vitest";
import { DEMO_CONVERSATIONS, INITIAL_THREADS, channelIcon, replyTime, withAiToggled, withReply } from "./inbox-data";

describe("channelIcon", () => {
  it.each([
    ["whatsapp", "💬 WhatsApp"],
    ["facebook", "📘 Facebook"],
    ["instagram", "📸 Instagram"],
    ["telegram", "✈️ Telegram"],
    ["sms", "💬 Chat"],
    ["", "💬 Chat"],
    ["WhatsApp", "💬 Chat"],
  ])("%j gives %s", (channel, label) => {
    expect(channelIcon(channel)).toBe(label);
  });
});

describe("replyTime", () => {
  it.each<[number, number, string]>([
    [0, 5, "١٢:٠٥ ص"],
    [9, 5, "٠٩:٠٥ ص"],
    [11, 5, "١١:٠٥ ص"],
    [12, 0, "١٢:٠٠ م"],
    [13, 45, "٠١:٤٥ م"],
    [23, 59, "١١:٥٩ م"],
  ])("%i:%i local time reads %s", (hour, minute, text) => {
    expect(replyTime(new Date(2026, 10, 22, hour, minute, 30))).toBe(text);
  });
});

describe("withReply", () => {
  const at = new Date(2026, 10, 22, 11, 5);

  it.each(["", "   ", "\t\n "])("ignores the blank reply %j", (typed) => {
    expect(withReply(INITIAL_THREADS, "c1", typed, at)).toBeNull();
  });

  it("adds the trimmed reply as the agent's, last in that thread only", () => {
    const next = withReply(INITIAL_THREADS, "c2", "  شكراً لك يا ريم  ", at);
    expect(next?.c2).toStrictEqual([...INITIAL_THREADS.c2!, { id: `m_${at.getTime()}`, sender: "agent", text: "شكراً لك يا ريم", time: "١١:٠٥ ص" }]);
    expect(next?.c1).toBe(INITIAL_THREADS.c1);
    expect(INITIAL_THREADS.c2).toHaveLength(1);
  });

  it("starts the thread of a conversation that had none", () => {
    const next = withReply(INITIAL_THREADS, "c4", "من الأحد إلى الخميس", at);
    expect(next?.c4?.map((m) => [m.sender, m.text])).toStrictEqual([["agent", "من الأحد إلى الخميس"]]);
    expect(Object.keys(INITIAL_THREADS)).toStrictEqual(["c1", "c2"]);
  });

  it("gives two replies in one millisecond different ids", () => {
    const once = withReply(INITIAL_THREADS, "c4", "أ", at)!;
    const twice = withReply(once, "c4", "ب", at)!;
    expect(twice.c4?.map((m) => m.id)).toStrictEqual([`m_${at.getTime()}`, `m_${at.getTime() + 1}`]);
  });
});

it("withAiToggled flips one conversation's switch and leaves the samples alone", () => {
  const next = withAiToggled(DEMO_CONVERSATIONS, "c1");
  expect(next.map((c) => c.isAiEnabled)).toStrictEqual([false, false, true, true]);
  expect(withAiToggled(next, "c1")).toStrictEqual(DEMO_CONVERSATIONS);
  expect(DEMO_CONVERSATIONS[0]?.isAiEnabled).toBe(true);
});
