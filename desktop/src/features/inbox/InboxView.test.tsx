// @vitest-environment jsdom
import { cleanup, render, screen, within } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { afterEach, describe, expect, it, vi } from "vitest";
import { InboxView } from "./InboxView";

// Role queries walk the accessibility tree, which jsdom makes slow on a small machine.
vi.setConfig({ testTimeout: 30_000 });

afterEach(() => {
  cleanup();
  vi.useRealTimers();
});

const AI_ON = "● نشط (يجيب تلقائياً)";
const AI_OFF = "○ متوقف (تدخل بشري)";
const AI_HEADING = "🤖 رد تلقائي بواسطة Customer Agent:";

const entry = (id: string) => document.querySelector<HTMLButtonElement>(`[data-conversation="${id}"]`)!;
const bubbles = () =>
  [...document.querySelectorAll<HTMLElement>("[data-thread] [data-sender]")].map((bubble) => ({
    sender: bubble.dataset.sender,
    texts: [...bubble.children].map((child) => child.textContent),
    side: bubble.style.alignSelf,
    background: bubble.style.background,
  }));
const aiSwitch = () => document.querySelector<HTMLButtonElement>("[data-ai-switch]")!;
const replyBox = () => screen.getByPlaceholderText("اكتب رسالة للعميل...") as HTMLInputElement;
const threadHeader = () => document.querySelector("[data-thread]")!.previousElementSibling!.textContent;

describe("on opening", () => {
  it("lists the four conversations and shows c1's thread", () => {
    render(<InboxView />);
    expect(screen.getByRole("heading", { level: 2 }).textContent).toBe("صندوق الوارد الموحد");
    const entries = [...document.querySelectorAll<HTMLElement>("[data-conversation]")].map((button) => [...button.children].map((line) => line.textContent));
    expect(entries).toStrictEqual([
      ["ماجد السبيعي14:22", "هل المقاس L متوفر من قميص أكسفورد أبيض؟", "💬 WhatsApp1"],
      ["ريم العنزي13:45", "تم استلام الطلب شكراً جزيلاً لكم!", "📸 Instagram"],
      ["تركي الشمري12:10", "أريد استبدال الحذاء بمقاس 43", "📘 Facebook2"],
      ["هيفاء المالكي11:05", "ما هي مواعيد عمل فرع الرياض؟", "💬 WhatsApp"],
    ]);
    expect(entry("c1").getAttribute("aria-current")).toBe("true");
    expect(entry("c1").style.background).toBe("rgba(15, 107, 92, 0.08)");
    expect(entry("c1").style.borderInlineStart).toBe("3px solid var(--ql-accent)");
    expect(entry("c2").style.background).toBe("transparent");

    expect(threadHeader()).toBe(`ماجد السبيعيعبر 💬 WhatsAppوكيل الذكاء الاصطناعي (AI):${AI_ON}`);
    expect(bubbles()).toStrictEqual([
      { sender: "customer", texts: ["السلام عليكم ورحمة الله", "14:20"], side: "flex-end", background: "rgba(0, 0, 0, 0.06)" },
      {
        sender: "ai",
        texts: [AI_HEADING, "وعليكم السلام ورحمة الله وبركاته! أهلاً بك في متجر كويلور، كيف يمكنني مساعدتك اليوم؟", "14:20"],
        side: "flex-start",
        background: "rgb(224, 242, 254)",
      },
      { sender: "customer", texts: ["هل المقاس L متوفر من قميص أكسفورد أبيض؟", "14:22"], side: "flex-end", background: "rgba(0, 0, 0, 0.06)" },
      { sender: "ai", texts: [AI_HEADING, "نعم متوفر بالمخزن الرئيسي بسعر 185 ر.س. هل تود حجز طلبك الآن؟", "14:22"], side: "flex-start", background: "rgb(224, 242, 254)" },
    ]);
    expect(aiSwitch().style.background).toBe("rgb(220, 252, 231)");
  });
});

describe("selecting and replying", () => {
  it("c3 has an empty thread and keeps its unread count", async () => {
    const user = userEvent.setup();
    render(<InboxView />);
    await user.click(entry("c3"));
    expect(bubbles()).toStrictEqual([]);
    expect(threadHeader()).toContain("تركي الشمريعبر 📘 Facebook");
    expect(entry("c3").querySelector("[data-unread]")?.textContent).toBe("2");
    expect(entry("c1").getAttribute("aria-current")).toBeNull();
  });

  it("a reply in c4 starts its thread in the ar-SA time and leaves the list entry as it was", async () => {
    vi.useFakeTimers({ toFake: ["Date"] });
    vi.setSystemTime(new Date(2026, 10, 22, 11, 5, 42));
    const user = userEvent.setup();
    render(<InboxView />);
    await user.click(entry("c4"));
    await user.type(replyBox(), "  من الأحد إلى الخميس  {Enter}");
    expect(bubbles()).toStrictEqual([{ sender: "agent", texts: ["من الأحد إلى الخميس", "١١:٠٥ ص"], side: "flex-start", background: "rgb(15, 107, 92)" }]);
    expect(replyBox().value).toBe("");
    expect(within(entry("c4")).getByText("ما هي مواعيد عمل فرع الرياض؟")).toBeTruthy();
    expect(within(entry("c4")).getByText("11:05")).toBeTruthy();
  });

  it.each([
    ["Enter", "   {Enter}"],
    ["the send button", "   "],
  ])("a blank reply sent with %s does nothing and keeps the spaces", async (how, typed) => {
    const user = userEvent.setup();
    render(<InboxView />);
    await user.type(replyBox(), typed);
    if (how !== "Enter") await user.click(screen.getByRole("button", { name: "إرسال" }));
    expect(bubbles()).toHaveLength(4);
    expect(replyBox().value).toBe("   ");
  });

  it("threads stay apart: a reply in c2 follows its message and shows nowhere else", async () => {
    const user = userEvent.setup();
    render(<InboxView />);
    await user.click(entry("c2"));
    await user.type(replyBox(), "سعداء بخدمتك");
    await user.click(screen.getByRole("button", { name: "إرسال" }));
    expect(bubbles().map((b) => [b.sender, b.texts[0]])).toStrictEqual([
      ["customer", "تم استلام الطلب شكراً جزيلاً لكم!"],
      ["agent", "سعداء بخدمتك"],
    ]);
    for (const other of ["c1", "c3", "c4"]) {
      await user.click(entry(other));
      expect(bubbles().some((b) => b.texts.includes("سعداء بخدمتك"))).toBe(false);
    }
  });

  it("the AI switch belongs to its conversation and holds while others are shown", async () => {
    const user = userEvent.setup();
    render(<InboxView />);
    await user.click(aiSwitch());
    expect(aiSwitch().textContent).toBe(AI_OFF);
    expect(aiSwitch().style.background).toBe("rgb(254, 226, 226)");
    expect(aiSwitch().style.color).toBe("rgb(153, 27, 27)");
    await user.click(entry("c2"));
    expect(aiSwitch().textContent).toBe(AI_OFF);
    await user.click(entry("c3"));
    expect(aiSwitch().textContent).toBe(AI_ON);
    await user.click(entry("c1"));
    expect(aiSwitch().textContent).toBe(AI_OFF);
  });
});

it("starts again from the sample conversations each time it is mounted", async () => {
  const user = userEvent.setup();
  const first = render(<InboxView />);
  await user.click(aiSwitch());
  await user.type(replyBox(), "مرحباً{Enter}");
  await user.click(entry("c3"));
  first.unmount();

  render(<InboxView />);
  expect(entry("c1").getAttribute("aria-current")).toBe("true");
  expect(bubbles()).toHaveLength(4);
  expect(aiSwitch().textContent).toBe(AI_ON);
});
