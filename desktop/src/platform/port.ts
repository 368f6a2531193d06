// The shapes through which the app reaches everything outside the page. Types only:
// the native adapter and the browser fallback platform both implement them.
import type { LogLevel, LogRecord } from "../shared/log";

export type PlatformKind = "native" | "noop";

export interface AppInfo {
  productName: string;
  version: string;
  identifier: string;
  os: "windows" | "macos" | "linux" | "unknown";
}

export interface UpdateCheckResult {
  available: boolean;
  version?: string;
  /** Other members of the shell's reply pass through untouched. */
  [member: string]: unknown;
}

export interface PrinterDevice {
  name: string;
  [member: string]: unknown;
}

export interface AuthUser {
  id: string;
  name: string;
  email: string;
  /** Role code; "owner" and "admin" unlock the management views. */
  role: string;
  /** "*" stands for every permission. */
  permissions: string[];
}

export interface AuthTenant {
  id: string;
  name: string;
  subdomain: string;
  /** Currency code; sessions stored without one read as "SAR". */
  currency: string;
}

export interface AuthBranch {
  id: string;
  name: string;
}

export interface AuthRegister {
  id: string;
  name: string;
}

/** The signed-in session; the session file holds exactly its JSON text. */
export interface AuthSession {
  token: string;
  refreshToken?: string;
  user: AuthUser;
  tenant: AuthTenant;
  branch?: AuthBranch;
  register?: AuthRegister;
}

export interface LoginCredentials {
  /** The store's subdomain as typed, trimmed; absent when blank. */
  subdomain?: string;
  email: string;
  password: string;
  /**
   * Keeps the sign-in to this store (its id): the sign-in again after a session ended
   * must not carry the till into another store. Absent: the store is chosen as usual.
   */
  tenantId?: string;
}

export interface HttpRequestOptions {
  /** "GET" when absent or empty. */
  method?: string;
  headers?: Record<string, string>;
  /** Sent as JSON text when present (null included); absent means no body. */
  body?: unknown;
  /**
   * The store-server address to ask, as the boot check gave it; absent: the stored address,
   * read afresh. A caller that holds the checked address saves the read's round trip to the
   * shell, which waits behind whatever the page is rendering.
   */
  baseUrl?: string;
  /** Bytes of reply read at most; a longer 2xx reply fails as unreadable. Absent: the small calls' bound (1 MiB). */
  replyLimitBytes?: number;
  /** Members of the reply whose JSON numbers are given as their text as written, never rounded through a double. */
  numberTextOf?: readonly string[];
}

export interface ShellPort {
  appInfo(): Promise<AppInfo>;
  openCustomerDisplay(): Promise<boolean>;
}

export interface LogPort {
  /** Hands the record on and returns at once; never fails. */
  write(record: LogRecord): void;
}

export interface RuntimePort {
  apiBaseUrl(): Promise<string | null>;
  /** Absent on a platform that cannot store an address. */
  saveApiBaseUrl?(url: string): Promise<boolean>;
}

export type PrintBytes = Uint8Array | readonly number[];

export interface PrinterPort {
  listPrinters(): Promise<PrinterDevice[]>;
  printRaw(data: PrintBytes): Promise<void>;
  openCashDrawer(printerName?: string): Promise<void>;
}

export interface UpdaterPort {
  check(): Promise<UpdateCheckResult>;
  downloadAndInstall(): Promise<void>;
}

export interface AuthPort {
  getSession(): Promise<AuthSession | null>;
  login(credentials: LoginCredentials): Promise<AuthSession>;
  logout(): Promise<void>;
  switchBranch(branch: AuthBranch): Promise<void>;
  switchRegister(register: AuthRegister): Promise<void>;
}

export interface HttpPort {
  /** The reply's parsed JSON body, typed by the caller and not validated. */
  request<T = unknown>(endpoint: string, options?: HttpRequestOptions): Promise<T>;
}

/**
 * Where the store server stands for this page, as the top bar shows it:
 * - "checking": no store-server call has ended yet;
 * - "connected": the session is valid and the last call got the server's answer;
 * - "unreachable": the last call got no usable answer (no reply, the time limit, a 5xx of
 *   the server or of a gateway before it, a reply that is not JSON);
 * - "signInNeeded": a 401 ended the session; only a new sign-in (or a sign-out) ends this.
 */
export type ConnectionState = "checking" | "connected" | "unreachable" | "signInNeeded";

export interface ConnectionPort {
  state(): ConnectionState;
  /** Calls `listener` after every change of the state; gives the function that stops it. */
  subscribe(listener: () => void): () => void;
}

export interface Platform {
  kind: PlatformKind;
  shell: ShellPort;
  log: LogPort;
  runtime: RuntimePort;
  printer: PrinterPort;
  updater: UpdaterPort;
  auth: AuthPort;
  http: HttpPort;
  /** Follows the outcome of the `auth` and `http` ports' store-server calls. */
  connection: ConnectionPort;
}

export interface NoopPlatformOptions {
  apiBaseUrl?: string | null;
  initialSession?: AuthSession | null;
  onLog?: (record: LogRecord) => void;
}

/** The argument record of `log_write`, as the page sends it. */
export interface LogRecordPayload {
  level: LogLevel;
  message: string;
  fields: Readonly<Record<string, unknown>>;
  requestId: string | null;
  sink: string;
  ts: string;
}

/** The shell's page-side bridge object, as far as the page relies on it. */
export interface NativeBridgeInternals {
  invoke?: (name: string, args?: object, options?: object) => Promise<unknown>;
}
