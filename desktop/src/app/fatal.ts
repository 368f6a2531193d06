import { ApiError } from "../platform/contract/envelope";

/** What a user may see of a failure: a code and a request id, never the error's text. */
export interface FatalInfo {
  code: string;
  requestId: string | null;
}

export function toFatalInfo(error: unknown): FatalInfo {
  if (error instanceof ApiError) return { code: error.code, requestId: error.requestId };
  return { code: "unknown", requestId: null };
}
