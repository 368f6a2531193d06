// A store-server reply outside 200-299, as the HTTP port reports it: the status and the
// server's own error envelope travel as typed members, so no caller has to read them back
// out of the message.
import "./schema-config";
import { type ApiError, envelopeSchema, parseErrorEnvelope } from "./envelope";

function readEnvelope(status: number, body: string): ApiError | null {
  let parsed: unknown;
  try {
    parsed = JSON.parse(body);
  } catch {
    return null;
  }
  return envelopeSchema.safeParse(parsed).success ? parseErrorEnvelope(parsed, { status }) : null;
}

export class HttpError extends Error {
  override readonly name = "HttpError";
  /** The reply's HTTP status. */
  readonly status: number;
  /** The reply's whole body as text, possibly empty. */
  readonly body: string;
  /** The server's error envelope; null when the body was something else (a proxy's page, an empty body). */
  readonly envelope: ApiError | null;

  constructor(status: number, body: string) {
    super(`HTTP Error ${status}: ${body}`);
    this.status = status;
    this.body = body;
    this.envelope = readEnvelope(status, body);
  }
}

/** A failure that is the store server's answer; false for no reply at all (network, time limit, unreadable body). */
export function isHttpError(failure: unknown): failure is HttpError {
  return failure instanceof HttpError;
}
