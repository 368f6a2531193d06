import { useState, type CSSProperties, type FormEvent } from "react";
import type { AuthSession, LoginCredentials, Platform } from "../../platform";

export interface LoginViewProps {
  platform: Platform;
  onAuthenticated: (session: AuthSession) => void;
  onConfigureServer?: () => void;
}

const MISSING_FIELDS = "يرجى إدخال البريد الإلكتروني وكلمة المرور";
const GENERIC_FAILURE = "فشل تسجيل الدخول، يرجى التحقق من البيانات";
const EMAIL_PLACEHOLDER = "cashier@store.sa";

const labelStyle: CSSProperties = { display: "block", fontSize: "0.85rem", color: "var(--ql-ink)", marginBlockEnd: "0.35rem" };
const inputStyle: CSSProperties = { width: "100%" };
const ltrInputStyle: CSSProperties = { width: "100%", direction: "ltr", textAlign: "right" };
const requiredMark = <span style={{ color: "#ef4444" }}>*</span>;

const errorStyle: CSSProperties = {
  background: "rgba(239, 68, 68, 0.1)",
  border: "1px solid #ef4444",
  color: "#ef4444",
  padding: "0.75rem",
  borderRadius: "6px",
  fontSize: "0.85rem",
  marginBlockEnd: "1rem",
};

const submitStyle: CSSProperties = {
  width: "100%",
  justifyContent: "center",
  textAlign: "center",
  padding: "0.75rem",
  fontSize: "1rem",
  fontWeight: 600,
  marginBlockStart: "0.5rem",
};

const configureBlockStyle: CSSProperties = {
  borderBlockStart: "1px solid var(--ql-line)",
  marginBlockStart: "1.5rem",
  paddingBlockStart: "1rem",
  textAlign: "center",
};

const configureLinkStyle: CSSProperties = {
  background: "none",
  border: "none",
  fontFamily: "inherit",
  fontSize: "0.8rem",
  textDecoration: "underline",
  color: "var(--ql-ink-muted)",
  cursor: "pointer",
};

/** Signs the cashier in against the store server through the platform's auth port. */
export function LoginView({ platform, onAuthenticated, onConfigureServer }: LoginViewProps) {
  const [subdomain, setSubdomain] = useState("");
  const [email, setEmail] = useState("");
  const [password, setPassword] = useState("");
  const [busy, setBusy] = useState(false);
  const [error, setError] = useState<string | null>(null);

  const submit = async (event: FormEvent<HTMLFormElement>) => {
    event.preventDefault();
    if (email.trim() === "" || password.trim() === "") {
      setError(MISSING_FIELDS);
      return;
    }
    setBusy(true);
    setError(null);
    const credentials: LoginCredentials = { email: email.trim(), password };
    const store = subdomain.trim();
    if (store !== "") credentials.subdomain = store;
    try {
      onAuthenticated(await platform.auth.login(credentials));
    } catch (failure) {
      setError(failure instanceof Error ? failure.message : GENERIC_FAILURE);
    } finally {
      setBusy(false);
    }
  };

  return (
    <main className="boot" dir="rtl">
      <div className="boot__card" style={{ width: "100%", maxWidth: "420px", marginInline: "auto" }}>
        <div style={{ textAlign: "center", marginBlockEnd: "1.5rem" }}>
          <div aria-hidden="true" style={{ fontSize: "2.5rem", marginBlockEnd: "0.5rem" }}>
            🛒
          </div>
          <h1 className="boot__title" style={{ fontSize: "1.5rem", margin: 0 }}>
            كويلور QUELLOR
          </h1>
          <p style={{ fontSize: "0.85rem", color: "var(--ql-ink-muted)", margin: 0, marginBlockStart: "0.25rem" }}>
            تسجيل الدخول إلى محطة العمل ونقطة البيع
          </p>
        </div>

        {error !== null && (
          <div role="alert" style={errorStyle}>
            {error}
          </div>
        )}

        <form onSubmit={(event) => void submit(event)} style={{ display: "flex", flexDirection: "column", gap: "1rem" }}>
          <div>
            <label htmlFor="subdomain" style={labelStyle}>
              اسم نطاق المتجر (Subdomain)
            </label>
            <input
              id="subdomain"
              type="text"
              className="pos-search-input"
              style={inputStyle}
              placeholder="مثال: my-store (اختياري)"
              autoComplete="organization"
              value={subdomain}
              disabled={busy}
              onChange={(event) => setSubdomain(event.target.value)}
            />
          </div>
          <div>
            <label htmlFor="email" style={labelStyle}>
              البريد الإلكتروني {requiredMark}
            </label>
            <input
              id="email"
              type="email"
              required
              className="pos-search-input"
              style={ltrInputStyle}
              placeholder={EMAIL_PLACEHOLDER}
              autoComplete="username"
              value={email}
              disabled={busy}
              onChange={(event) => setEmail(event.target.value)}
            />
          </div>
          <div>
            <label htmlFor="password" style={labelStyle}>
              كلمة المرور {requiredMark}
            </label>
            <input
              id="password"
              type="password"
              required
              className="pos-search-input"
              style={ltrInputStyle}
              placeholder={"\u2022".repeat(8)}
              autoComplete="current-password"
              value={password}
              disabled={busy}
              onChange={(event) => setPassword(event.target.value)}
            />
          </div>
          <button type="submit" className="boot__button" style={submitStyle} disabled={busy}>
            {busy ? "جاري التحقق..." : "دخول إلى المحطة"}
          </button>
        </form>

        {onConfigureServer && (
          <div style={configureBlockStyle}>
            <button type="button" style={configureLinkStyle} onClick={onConfigureServer}>
              ⚙️ تغيير عنوان خادم المنظومة (Server URL)
            </button>
          </div>
        )}
      </div>
    </main>
  );
}
