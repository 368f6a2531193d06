import { useLayoutEffect, useRef, useState, type CSSProperties, type FormEvent } from "react";
import { DEMO_CONVERSATIONS, INITIAL_THREADS, channelIcon, withAiToggled, withReply, type ChatMessage, type Conversation, type Threads } from "./inbox-data";

export type { ChatMessage, Conversation } from "./inbox-data";

const rootStyle: CSSProperties = { display: "flex", flex: 1, minHeight: 0, minWidth: 0, blockSize: "100%" };
const listStyle: CSSProperties = {
  inlineSize: "320px",
  flexShrink: 0,
  display: "flex",
  flexDirection: "column",
  borderInlineEnd: "1px solid var(--ql-line)",
  background: "var(--ql-surface)",
  overflowY: "auto",
};
const listHeadingStyle: CSSProperties = { margin: 0, padding: "1rem 1.1rem", fontSize: "1.05rem", borderBlockEnd: "1px solid var(--ql-line)" };
const entryLineStyle: CSSProperties = { display: "flex", alignItems: "center", justifyContent: "space-between", gap: "0.5rem" };
const previewStyle: CSSProperties = {
  fontSize: "0.85rem",
  color: "var(--ql-ink-muted)",
  whiteSpace: "nowrap",
  overflow: "hidden",
  textOverflow: "ellipsis",
  margin: "0.15rem 0 0.35rem",
};
const unreadStyle: CSSProperties = {
  background: "#ef4444",
  color: "#fff",
  borderRadius: "9999px",
  minInlineSize: "1.35rem",
  padding: "0 0.4rem",
  fontSize: "0.72rem",
  fontWeight: 700,
  lineHeight: "1.35rem",
  textAlign: "center",
};
const threadStyle: CSSProperties = { flex: 1, minWidth: 0, display: "flex", flexDirection: "column" };
const threadHeaderStyle: CSSProperties = {
  display: "flex",
  alignItems: "center",
  justifyContent: "space-between",
  flexWrap: "wrap",
  gap: "0.75rem",
  padding: "0.85rem 1.25rem",
  borderBlockEnd: "1px solid var(--ql-line)",
  background: "var(--ql-surface)",
};
const messagesStyle: CSSProperties = {
  flex: 1,
  minHeight: 0,
  overflowY: "auto",
  display: "flex",
  flexDirection: "column",
  gap: "0.75rem",
  padding: "1.25rem",
};
const replyBarStyle: CSSProperties = {
  display: "flex",
  gap: "0.75rem",
  padding: "0.85rem 1.25rem",
  borderBlockStart: "1px solid var(--ql-line)",
  background: "var(--ql-surface)",
};

const BUBBLES: Record<ChatMessage["sender"], CSSProperties> = {
  agent: { alignSelf: "flex-start", background: "#0f6b5c", color: "#fff" },
  ai: { alignSelf: "flex-start", background: "#e0f2fe", color: "var(--ql-ink)" },
  customer: { alignSelf: "flex-end", background: "rgba(0,0,0,0.06)", color: "var(--ql-ink)" },
};

function ConversationEntry({ conversation, selected, onSelect }: { conversation: Conversation; selected: boolean; onSelect: (id: string) => void }) {
  return (
    <button
      type="button"
      data-conversation={conversation.id}
      aria-current={selected ? "true" : undefined}
      onClick={() => onSelect(conversation.id)}
      style={{
        display: "block",
        inlineSize: "100%",
        textAlign: "start",
        padding: "0.8rem 1rem",
        border: "none",
        borderBlockEnd: "1px solid var(--ql-line)",
        borderInlineStart: `3px solid ${selected ? "var(--ql-accent)" : "transparent"}`,
        background: selected ? "rgba(15, 107, 92, 0.08)" : "transparent",
        color: "var(--ql-ink)",
        font: "inherit",
        cursor: "pointer",
      }}
    >
      <div style={entryLineStyle}>
        <strong>{conversation.customerName}</strong>
        <span style={{ fontSize: "0.75rem", color: "var(--ql-ink-muted)" }}>{conversation.time}</span>
      </div>
      <div style={previewStyle}>{conversation.lastMessage}</div>
      <div style={entryLineStyle}>
        <span style={{ fontSize: "0.75rem", color: "var(--ql-ink-muted)" }}>{channelIcon(conversation.channel)}</span>
        {conversation.unread > 0 && (
          <span style={unreadStyle} data-unread>
            {conversation.unread}
          </span>
        )}
      </div>
    </button>
  );
}

function MessageBubble({ message }: { message: ChatMessage }) {
  return (
    <div data-sender={message.sender} style={{ ...BUBBLES[message.sender], maxWidth: "70%", padding: "0.6rem 0.9rem", borderRadius: "var(--ql-radius)" }}>
      {message.sender === "ai" && (
        <div style={{ color: "#0369a1", fontSize: "0.75rem", fontWeight: 600, marginBlockEnd: "0.25rem" }}>🤖 رد تلقائي بواسطة Customer Agent:</div>
      )}
      <div style={{ whiteSpace: "pre-wrap", overflowWrap: "anywhere" }}>{message.text}</div>
      <div style={{ textAlign: "end", fontSize: "0.7rem", opacity: 0.7, marginBlockStart: "0.2rem" }}>{message.time}</div>
    </div>
  );
}

/** Customer conversations from the messaging services, on sample threads kept in this view only. */
export function InboxView() {
  const [conversations, setConversations] = useState<Conversation[]>(() => [...DEMO_CONVERSATIONS]);
  const [selectedId, setSelectedId] = useState("c1");
  const [replyText, setReplyText] = useState("");
  const [messages, setMessages] = useState<Threads>(INITIAL_THREADS);
  const threadRef = useRef<HTMLDivElement>(null);

  const selected = conversations.find((conversation) => conversation.id === selectedId);
  const thread = messages[selectedId] ?? [];

  // Keep the newest message in sight when a thread opens or grows, before the frame is
  // painted: Preact runs plain effects only after it, which would show the old position once.
  useLayoutEffect(() => {
    const box = threadRef.current;
    if (box) box.scrollTop = box.scrollHeight;
  }, [selectedId, thread.length]);

  const toggleAi = (id: string) => setConversations((list) => withAiToggled(list, id));

  const handleSendReply = (event?: FormEvent<HTMLFormElement>) => {
    event?.preventDefault();
    // A blank reply does nothing and the box keeps what was typed.
    const next = withReply(messages, selectedId, replyText);
    if (next === null) return;
    setMessages(next);
    setReplyText("");
  };

  return (
    <section data-view="inbox" dir="rtl" aria-label="صندوق الوارد الموحد" style={rootStyle}>
      <aside style={listStyle}>
        <h2 style={listHeadingStyle}>صندوق الوارد الموحد</h2>
        {conversations.map((conversation) => (
          <ConversationEntry key={conversation.id} conversation={conversation} selected={conversation.id === selectedId} onSelect={setSelectedId} />
        ))}
      </aside>
      {selected && (
        <div style={threadStyle}>
          <header style={threadHeaderStyle}>
            <div>
              <div style={{ fontWeight: 700, fontSize: "1.05rem" }}>{selected.customerName}</div>
              <div style={{ fontSize: "0.8rem", color: "var(--ql-ink-muted)" }}>عبر {channelIcon(selected.channel)}</div>
            </div>
            <div style={{ display: "flex", alignItems: "center", gap: "0.5rem", fontSize: "0.85rem", flexShrink: 0 }}>
              <span style={{ whiteSpace: "nowrap" }}>وكيل الذكاء الاصطناعي (AI):</span>
              <button
                type="button"
                aria-pressed={selected.isAiEnabled}
                data-ai-switch
                onClick={() => toggleAi(selected.id)}
                style={{
                  border: "none",
                  borderRadius: "9999px",
                  padding: "0.3rem 0.8rem",
                  font: "inherit",
                  fontSize: "0.8rem",
                  fontWeight: 600,
                  cursor: "pointer",
                  whiteSpace: "nowrap",
                  background: selected.isAiEnabled ? "#dcfce7" : "#fee2e2",
                  color: selected.isAiEnabled ? "#166534" : "#991b1b",
                }}
              >
                {selected.isAiEnabled ? "● نشط (يجيب تلقائياً)" : "○ متوقف (تدخل بشري)"}
              </button>
            </div>
          </header>
          <div ref={threadRef} style={messagesStyle} data-thread={selected.id}>
            {thread.map((message) => (
              <MessageBubble key={message.id} message={message} />
            ))}
          </div>
          <form style={replyBarStyle} onSubmit={handleSendReply}>
            <input
              className="pos-search-input"
              aria-label="نص الرد"
              placeholder="اكتب رسالة للعميل..."
              value={replyText}
              onChange={(event) => setReplyText(event.target.value)}
            />
            <button type="submit" className="boot__button">
              إرسال
            </button>
          </form>
        </div>
      )}
    </section>
  );
}
