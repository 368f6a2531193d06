export type LogLevel = "debug" | "info" | "warn" | "error";

export const ORDER: Readonly<Record<LogLevel, number>> = { debug: 10, info: 20, warn: 30, error: 40 };

export interface LogRecord {
  readonly level: LogLevel;
  readonly message: string;
  readonly fields: Readonly<Record<string, unknown>>;
  readonly requestId: string | null;
  readonly sink: string;
  /** ISO 8601, UTC, with milliseconds. */
  readonly ts: string;
}

export type LogSink = (record: LogRecord) => void;

export interface LoggerOptions {
  level: LogLevel;
  sink: string;
  requestId?: string | null;
}

export interface RedactOptions {
  maxStringChars?: number;
  maxDepth?: number;
}

export type LogFields = Record<string, unknown>;

export interface Logger {
  debug(message: string, fields?: LogFields): void;
  info(message: string, fields?: LogFields): void;
  warn(message: string, fields?: LogFields): void;
  error(message: string, fields?: LogFields): void;
}

export const REDACTED = "[redacted]";
export const DEFAULT_MAX_STRING_CHARS = 400;
export const DEFAULT_MAX_DEPTH = 6;
const MAX_DEPTH_MARKER = "[max depth]";

export const SECRET_KEYS =
  /^(?:authorization|proxyauthorization|cookie|setcookie|.*(?:token|secret|password|passwd|credential|apikey|signature|jwt|bearer|privatekey|clientsecret))$/;
export const PII_KEYS =
  /^(?:.*(?:email|mobile|phone|nationalid|taxid|taxnumber|iban|bic|cardnumber|cardexp|cvv|ssn|routingnumber|address|passportid))$/;
export const CREDENTIAL_IN_VALUE =
  /(?:bearer\s+[a-z0-9._-]+|authorization\s*:|x-api-key\s*:|eyJ[A-Za-z0-9_-]{3,}\.[A-Za-z0-9_-]{3,}\.)/i;

function isSecretName(name: string): boolean {
  const normalised = name.toLowerCase().replace(/[^a-z]/g, "");
  return SECRET_KEYS.test(normalised) || PII_KEYS.test(normalised);
}

function redactString(value: string, maxChars: number): string {
  if (CREDENTIAL_IN_VALUE.test(value)) return REDACTED;
  if (value.length <= maxChars) return value;
  return `${value.slice(0, maxChars)}…[truncated ${value.length - maxChars} chars]`;
}

// An array item shaped like { key, value } (headers, form pairs) is judged by its key.
function isKeyedName(item: unknown): item is { key: unknown; value: unknown } {
  return typeof item === "object" && item !== null && !Array.isArray(item) && "key" in item && "value" in item;
}

function redactPair(item: unknown, name: string, seen: Set<object>, maxChars: number, depth: number): unknown {
  if (isSecretName(name)) return REDACTED;
  return walk(item, seen, maxChars, depth - 1);
}

function walk(value: unknown, seen: Set<object>, maxChars: number, depth: number): unknown {
  if (value === null) return null;
  switch (typeof value) {
    case "string":
      return redactString(value, maxChars);
    case "bigint":
      return `${value.toString()}n`;
    case "number":
    case "boolean":
      return value;
    case "undefined":
      return "undefined";
    case "function":
      return `[function ${value.name || "anonymous"}]`;
    case "symbol":
      return value.toString();
  }
  const object = value as object;
  // A second sighting of the same object (a cycle or a shared reference) is cut too.
  if (depth <= 0 || seen.has(object)) return MAX_DEPTH_MARKER;
  seen.add(object);
  if (Array.isArray(object)) {
    const items: unknown[] = object;
    const out: unknown[] = new Array<unknown>(items.length);
    for (let i = 0; i < items.length; i++) {
      const item = items[i];
      if (isKeyedName(item)) {
        out[i] = redactPair(item, typeof item.key === "string" ? item.key : "", seen, maxChars, depth);
      } else {
        out[i] = walk(item, seen, maxChars, depth - 1);
      }
    }
    return out;
  }
  const out: Record<string, unknown> = {};
  for (const key of Object.keys(object)) {
    // defineProperty, not assignment: a key such as "__proto__" must stay a plain member.
    Object.defineProperty(out, key, {
      value: redactPair((object as Record<string, unknown>)[key], key, seen, maxChars, depth),
      enumerable: true,
      writable: true,
      configurable: true,
    });
  }
  return out;
}

/** A copy of `value` that is safe to leave the page in a log record. */
export function redact(value: unknown, options: RedactOptions = {}): unknown {
  return walk(value, new Set(), options.maxStringChars ?? DEFAULT_MAX_STRING_CHARS, options.maxDepth ?? DEFAULT_MAX_DEPTH);
}

/** The application logger's threshold: everything in a development build, "info" and up in a release build. */
export function appLogLevel(build: { DEV: boolean }): LogLevel {
  return build.DEV ? "debug" : "info";
}

export function createLogger(sink: LogSink, options: LoggerOptions): Logger {
  const write = (level: LogLevel, message: string, fields?: LogFields): void => {
    if (ORDER[level] < ORDER[options.level]) return;
    try {
      const text = String(message);
      const record: LogRecord = {
        level,
        // The shell prints a page's message as sent, and callers sometimes build
        // messages from request or error text; a message that carries a credential
        // is therefore replaced whole, so no token can leave the page in a log line.
        message: CREDENTIAL_IN_VALUE.test(text) ? REDACTED : text,
        fields: redact(fields ?? {}, { maxDepth: DEFAULT_MAX_DEPTH }) as Record<string, unknown>,
        requestId: options.requestId ?? null,
        sink: options.sink,
        ts: new Date().toISOString(),
      };
      sink(record);
    } catch {
      // Logging must never break its caller; the record is lost.
    }
  };
  return {
    debug: (message, fields) => write("debug", message, fields),
    info: (message, fields) => write("info", message, fields),
    warn: (message, fields) => write("warn", message, fields),
    error: (message, fields) => write("error", message, fields),
  };
}
