import "./schema-config";
import { z } from "zod/mini";
import { shownText } from "./reply-body";

/** The store server's JSON error body. Members not listed here are ignored. */
export const envelopeSchema = z.object({
  error: z.object({
    code: z.string().check(z.minLength(1)),
    message: z.string(),
    retryable: z.optional(z.boolean()),
    request_id: z.optional(z.nullable(z.string().check(z.minLength(1)))),
  }),
  detail: z.optional(z.unknown()),
  tier: z.optional(z.string()),
  retry_after: z.optional(z.number().check(z.int(), z.gte(0))),
});

export type ErrorEnvelope = z.infer<typeof envelopeSchema>;

export interface ApiErrorInit {
  code: string;
  message: string;
  retryable: boolean;
  requestId: string | null;
  status: number;
  tier?: string | null;
  retryAfterSeconds?: number | null;
  detail?: unknown;
}

export interface EnvelopeContext {
  /** HTTP status of the reply. */
  status: number;
  /** A request id the caller took from the reply's headers, if any. */
  headerRequestId?: string | null;
}

export interface ApiErrorJson {
  code: string;
  message: string;
  retryable: boolean;
  requestId: string | null;
  status: number;
  tier?: string;
  retryAfterSeconds?: number;
  detail?: unknown;
}

export class ApiError extends Error {
  override readonly name = "ApiError";
  readonly code: string;
  readonly retryable: boolean;
  readonly requestId: string | null;
  readonly status: number;
  readonly tier: string | null;
  readonly retryAfterSeconds: number | null;
  // Declared, not defined: an error made without `detail` must not carry the member.
  declare readonly detail?: unknown;

  constructor(init: ApiErrorInit) {
    super(init.message);
    this.code = init.code;
    this.retryable = init.retryable;
    this.requestId = init.requestId;
    this.status = init.status;
    this.tier = init.tier ?? null;
    this.retryAfterSeconds = init.retryAfterSeconds ?? null;
    if ("detail" in init) {
      Object.defineProperty(this, "detail", { value: init.detail, enumerable: true });
    }
  }

  toJSON(): ApiErrorJson {
    const json: ApiErrorJson = {
      code: this.code,
      message: this.message,
      retryable: this.retryable,
      requestId: this.requestId,
      status: this.status,
    };
    if (this.tier !== null) json.tier = this.tier;
    if (this.retryAfterSeconds !== null) json.retryAfterSeconds = this.retryAfterSeconds;
    if ("detail" in this) json.detail = this.detail;
    return json;
  }
}

// A body we cannot read is never retryable, whatever its status: a 502 from a proxy
// says nothing about whether the server applied a write.
function unknownError(context: EnvelopeContext): ApiError {
  return new ApiError({
    code: "unknown",
    message: `HTTP ${context.status}`,
    retryable: false,
    requestId: context.headerRequestId ?? null,
    status: context.status,
  });
}

export function parseErrorEnvelope(input: unknown, context: EnvelopeContext): ApiError {
  const parsed = envelopeSchema.safeParse(input);
  if (!parsed.success) return unknownError(context);
  const { error, tier, retry_after } = parsed.data;
  // The code and the message reach banners and lists: a server's whole page is not pasted there.
  const init: ApiErrorInit = {
    code: shownText(error.code),
    message: shownText(error.message),
    retryable: error.retryable ?? false,
    requestId: typeof error.request_id === "string" ? error.request_id : (context.headerRequestId ?? null),
    status: context.status,
  };
  if (tier !== undefined) init.tier = tier;
  if (retry_after !== undefined) init.retryAfterSeconds = retry_after;
  if ("detail" in parsed.data) init.detail = parsed.data.detail;
  return new ApiError(init);
}
