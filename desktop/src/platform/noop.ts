import type {
  AuthBranch,
  AuthRegister,
  AuthSession,
  LoginCredentials,
  NoopPlatformOptions,
  Platform,
  UpdateCheckResult,
} from "./port";
import { createConnectionTracker } from "./contract/connection";

// Sessions of this platform never reach a server, so they carry the default currency
// rather than leaving it to every reader.
const DEMO_SESSION: AuthSession = {
  token: "fake_demo_value_4213",
  user: {
    id: "usr_mock_1",
    name: "سارة القحطاني (مدير المتجر)",
    email: "manager@demo.quellor.local",
    role: "owner",
    permissions: ["pos:read", "pos:write", "inventory:read", "inventory:write", "reports:read", "team:manage"],
  },
  tenant: { id: "t_mock_1", name: "متجر كويلور التجريبي", subdomain: "demo", currency: "SAR" },
  branch: { id: "br_main", name: "الفرع الرئيسي - الرياض" },
  register: { id: "reg_01", name: "كاشير نقطة 1" },
};

function demoSession(): AuthSession {
  return structuredClone(DEMO_SESSION);
}

function loginSession(credentials: LoginCredentials): AuthSession {
  const localPart = credentials.email.split("@")[0] ?? "";
  return {
    token: `mock_${Date.now()}`,
    user: {
      id: "usr_1",
      name: localPart || "المستخدم",
      email: credentials.email,
      role: "owner",
      permissions: ["*"],
    },
    tenant: { id: "t_1", name: "متجر كويلور التجريبي", subdomain: credentials.subdomain || "shop", currency: "SAR" },
    branch: { id: "br_1", name: "الفرع الرئيسي" },
    register: { id: "reg_1", name: "محطة الكاشير الرئيسية" },
  };
}

/**
 * The platform outside the shell (a plain browser, the dev server): answers every
 * operation from memory, contacts nothing and never fails.
 */
export function createNoopPlatform(options: NoopPlatformOptions = {}): Platform {
  let session: AuthSession | null = options.initialSession !== undefined ? options.initialSession : demoSession();
  // A saved address is kept for the page's life, so the boot screen's form leads on to
  // the workstation in a plain browser too; nothing survives a reload.
  let apiBaseUrl: string | null = options.apiBaseUrl ?? null;
  // Every call of this platform is answered.
  const connection = createConnectionTracker();

  return {
    kind: "noop",
    shell: {
      appInfo: async () => ({
        productName: "Quellor",
        version: "0.0.0-web",
        identifier: "com.quellor.desktop.web",
        os: "unknown",
      }),
      openCustomerDisplay: async () => {
        if (typeof window !== "undefined") {
          try {
            window.open("#customer-display", "quellor_customer_display", "width=1024,height=768");
          } catch {
            // A blocked pop-up is not a failure of this operation.
          }
        }
        return true;
      },
    },
    log: {
      write: (record) => {
        try {
          options.onLog?.(record);
        } catch {
          // A log callback must not break the caller.
        }
      },
    },
    runtime: {
      apiBaseUrl: async () => apiBaseUrl,
      saveApiBaseUrl: async (url: string) => {
        apiBaseUrl = url;
        return true;
      },
    },
    printer: {
      listPrinters: async () => [],
      printRaw: async () => undefined,
      openCashDrawer: async () => undefined,
    },
    updater: {
      check: async (): Promise<UpdateCheckResult> => ({ available: false }),
      downloadAndInstall: async () => undefined,
    },
    auth: {
      getSession: async () => session,
      login: async (credentials) => {
        session = loginSession(credentials);
        connection.signedIn();
        return session;
      },
      logout: async () => {
        session = null;
        connection.signedOut();
      },
      switchBranch: async (branch: AuthBranch) => {
        if (session) session = { ...session, branch };
      },
      switchRegister: async (register: AuthRegister) => {
        if (session) session = { ...session, register };
      },
    },
    http: {
      request: async <T,>(endpoint: string) => {
        connection.noteAnswer(true);
        return { success: true, endpoint } as T;
      },
    },
    connection: connection.port,
  };
}
