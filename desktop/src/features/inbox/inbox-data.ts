// The inbox's sample conversations and threads, and the rules for replies and the AI
// switch. Nothing is sent or received: replies stay in the view's own state.
import { recordId } from "../../shared/record-id";

export type Channel = "whatsapp" | "facebook" | "instagram" | "telegram";

export interface Conversation {
  id: string;
  customerName: string;
  channel: Channel;
  /** The preview shown in the list; replies do not change it. */
  lastMessage: string;
  /** The preview's time, "hour:minute" on a 24-hour clock. */
  time: string;
  unread: number;
  /** The AI agent switch; the only field that changes. */
  isAiEnabled: boolean;
}

export interface ChatMessage {
  id: string;
  /** `agent` is a reply typed in this view, `ai` an automatic answer. */
  sender: "customer" | "agent" | "ai";
  text: string;
  /** Shown as written. */
  time: string;
}

/** Threads by conversation id, oldest message first; a conversation without an entry has no messages. */
export type Threads = Readonly<Record<string, readonly ChatMessage[]>>;

export const DEMO_CONVERSATIONS: readonly Conversation[] = [
  { id: "c1", customerName: "ماجد السبيعي", channel: "whatsapp", lastMessage: "هل المقاس L متوفر من قميص أكسفورد أبيض؟", time: "14:22", unread: 1, isAiEnabled: true },
  { id: "c2", customerName: "ريم العنزي", channel: "instagram", lastMessage: "تم استلام الطلب شكراً جزيلاً لكم!", time: "13:45", unread: 0, isAiEnabled: false },
  { id: "c3", customerName: "تركي الشمري", channel: "facebook", lastMessage: "أريد استبدال الحذاء بمقاس 43", time: "12:10", unread: 2, isAiEnabled: true },
  { id: "c4", customerName: "هيفاء المالكي", channel: "whatsapp", lastMessage: "ما هي مواعيد عمل فرع الرياض؟", time: "11:05", unread: 0, isAiEnabled: true },
];

export const INITIAL_THREADS: Threads = {
  c1: [
    { id: "m1", sender: "customer", text: "السلام عليكم ورحمة الله", time: "14:20" },
    { id: "m2", sender: "ai", text: "وعليكم السلام ورحمة الله وبركاته! أهلاً بك في متجر كويلور، كيف يمكنني مساعدتك اليوم؟", time: "14:20" },
    { id: "m3", sender: "customer", text: "هل المقاس L متوفر من قميص أكسفورد أبيض؟", time: "14:22" },
    { id: "m4", sender: "ai", text: "نعم متوفر بالمخزن الرئيسي بسعر 185 ر.س. هل تود حجز طلبك الآن؟", time: "14:22" },
  ],
  c2: [{ id: "m5", sender: "customer", text: "تم استلام الطلب شكراً جزيلاً لكم!", time: "13:45" }],
};

export function channelIcon(channel: string): string {
  switch (channel) {
    case "whatsapp":
      return "💬 WhatsApp";
    case "facebook":
      return "📘 Facebook";
    case "instagram":
      return "📸 Instagram";
    case "telegram":
      return "✈️ Telegram";
    default:
      return "💬 Chat";
  }
}

const REPLY_TIME = new Intl.DateTimeFormat("ar-SA", { hour: "2-digit", minute: "2-digit" });

/** A reply's time as the Saudi Arabic locale writes it: Arabic-Indic digits, 12-hour clock, ص or م. */
export function replyTime(at: Date): string {
  return REPLY_TIME.format(at);
}

/** The conversations with one AI switch flipped. */
export function withAiToggled(conversations: readonly Conversation[], id: string): Conversation[] {
  return conversations.map((conversation) => (conversation.id === id ? { ...conversation, isAiEnabled: !conversation.isAiEnabled } : conversation));
}

/**
 * The threads with a typed reply added to the end of one conversation's thread (made
 * when it had none), or null when the reply is blank after trimming.
 */
export function withReply(threads: Threads, conversationId: string, typed: string, now: Date = new Date()): Threads | null {
  const text = typed.trim();
  if (text === "") return null;
  const thread = threads[conversationId] ?? [];
  const message: ChatMessage = {
    id: recordId("m_", Object.values(threads).flatMap((messages) => messages.map((m) => m.id)), now.getTime()),
    sender: "agent",
    text,
    time: replyTime(now),
  };
  return { ...threads, [conversationId]: [...thread, message] };
}
