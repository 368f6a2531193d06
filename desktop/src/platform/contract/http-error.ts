// A store-server reply outside 200-299, as the HTTP port reports it: the status and the
// server's own error envelope travel as typed members, so no caller has to read them back
// out of the message.
import "./schema-config";
import { type ApiError, envelopeSchema, parseErrorEnvelope } from "./envelope";
import { parseJsonText, shownText } from "./reply-body";

function readEnvelope(status: number, body: string): ApiError | null {
  let parsed: unknown;
  try {
    parsed = parseJsonText(body);
  } catch {
    return null;
  }
  return envelopeSchema.safeParse(parsed).success ? parseErrorEnvelope(parsed, { status }) : null;
}

export class HttpError extends Error {
  override readonly name = "HttpError";
  /** The reply's HTTP status. */
  readonly status: number;
  /** The reply's body as text, possibly empty; an error page is read up to the small reply's bound. */
  readonly body: string;
  /** The server's error envelope; null when the body was something else (a proxy's page, an empty body). */
  readonly envelope: ApiError | null;

  constructor(status: number, body: string) {
    // The message is what a person may see: a 20 MB page is not pasted into it.
    super(`HTTP Error ${status}: ${shownText(body)}`);
    this.status = status;
    this.body = body;
    this.envelope = readEnvelope(status, body);
  }
}

/** A failure that is the store server's answer; false for no reply at all (network, time limit, unreadable body). */
export function isHttpError(failure: unknown): failure is HttpError {
  return failure instanceof HttpError;
}

/**
 * A 3xx answer. No store-server call follows one: a sale's body and key, or a password,
 * must never go to an address the server did not get from the cashier. `status` is null
 * when the engine hides which 3xx it was, `location` when it hides where it pointed.
 */
export class RedirectRefused extends Error {
  override readonly name = "RedirectRefused";
  readonly status: number | null;
  readonly location: string | null;

  constructor(status: number | null, location: string | null) {
    const where = location === null ? "" : ` إلى ${shownText(location)}`;
    super(`ردّ خادم المتجر بتحويل (HTTP ${status ?? "3xx"})${where} ولم يُتّبع التحويل؛ تحقّق من عنوان الخادم في الإعدادات`);
    this.status = status;
    this.location = location;
  }
}

export function isRedirectRefused(failure: unknown): failure is RedirectRefused {
  return failure instanceof RedirectRefused;
}
