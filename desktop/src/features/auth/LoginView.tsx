import { useEffect, useRef, useState, type CSSProperties, type FormEvent } from "react";
import type { AuthSession, AuthTenant, LoginCredentials, Platform } from "../../platform";
import { OtherStoreError } from "../../platform/contract/sign-in";

export interface LoginViewProps {
  platform: Platform;
  onAuthenticated: (session: AuthSession) => void;
  onConfigureServer?: () => void;
  /**
   * Signs in again to the store of a session that ended: its subdomain is filled in and
   * cannot be changed, and an account without a membership there is refused.
   */
  store?: AuthTenant;
}

const MISSING_FIELDS = "يرجى إدخال البريد الإلكتروني وكلمة المرور";
const GENERIC_FAILURE = "فشل تسجيل الدخول، يرجى التحقق من البيانات";
const EMAIL_PLACEHOLDER = "cashier@store.sa";

const otherStoreText = (store: AuthTenant) => `هذا الحساب لا يعمل في متجر «${store.name}»؛ سجّل الدخول بحساب من هذا المتجر لمتابعة العمل`;
const sessionEndedText = (store: AuthTenant) => `انتهت جلسة الدخول إلى «${store.name}»؛ سجّل الدخول للمتابعة. السلة والوردية والمبيعات المنتظرة باقية.`;

const noticeStyle: CSSProperties = {
  background: "#fef3c7",
  color: "#92400e",
  padding: "0.75rem",
  borderRadius: "6px",
  fontSize: "0.85rem",
  marginBlockEnd: "1rem",
};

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
export function LoginView({ platform, onAuthenticated, onConfigureServer, store }: LoginViewProps) {
  const [subdomain, setSubdomain] = useState(store?.subdomain ?? "");
  const [email, setEmail] = useState("");
  const [password, setPassword] = useState("");
  const [busy, setBusy] = useState(false);
  const [error, setError] = useState<string | null>(null);
  const passwordRef = useRef<HTMLInputElement>(null);

  // Over the workstation, the fields disabled during a failed attempt hand the focus back to
  // the password, so that Enter sends again and the cashier's keys stay in the form.
  useEffect(() => {
    if (store && !busy && error !== null) passwordRef.current?.focus();
  }, [store, busy, error]);

  const submit = async (event: FormEvent<HTMLFormElement>) => {
    event.preventDefault();
    if (email.trim() === "" || password.trim() === "") {
      setError(MISSING_FIELDS);
      return;
    }
    setBusy(true);
    setError(null);
    const credentials: LoginCredentials = { email: email.trim(), password };
    const typedStore = subdomain.trim();
    if (typedStore !== "") credentials.subdomain = typedStore;
    if (store) credentials.tenantId = store.id;
    try {
      onAuthenticated(await platform.auth.login(credentials));
    } catch (failure) {
      if (store && failure instanceof OtherStoreError) setError(otherStoreText(store));
      else setError(failure instanceof Error ? failure.message : GENERIC_FAILURE);
    } finally {
      setBusy(false);
    }
  };

  return (
    <main className="boot" dir="rtl">
      <div className="boot__card" style={{ width: "100%", maxWidth: "420px", marginInline: "auto" }}>
        {/* Over the workstation the card says why it is there instead, and fits a 600-pixel window. */}
        <div style={{ textAlign: "center", marginBlockEnd: store ? "0.75rem" : "1.5rem" }}>
          {!store && (
            <div aria-hidden="true" style={{ fontSize: "2.5rem", marginBlockEnd: "0.5rem" }}>
              🛒
            </div>
          )}
          <h1 className="boot__title" style={{ fontSize: "1.5rem", margin: 0 }}>
            كويلور QUELLOR
          </h1>
          {!store && (
            <p style={{ fontSize: "0.85rem", color: "var(--ql-ink-muted)", margin: 0, marginBlockStart: "0.25rem" }}>
              تسجيل الدخول إلى محطة العمل ونقطة البيع
            </p>
          )}
        </div>

        {store && (
          <p role="note" style={noticeStyle}>
            {sessionEndedText(store)}
          </p>
        )}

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
              disabled={busy || store !== undefined}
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
              ref={passwordRef}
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
