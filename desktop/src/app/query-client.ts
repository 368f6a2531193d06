import { QueryClient } from "@tanstack/react-query";
import { ApiError } from "../platform/contract/envelope";

export const MAX_ATTEMPTS = 2;
export const MAX_ACCEPTABLE_WAIT_SECONDS = 30;
/** Codes the sign-in layer owns; retrying them here would only repeat the refusal. */
export const AUTH_CODES: readonly string[] = ["unauthorized", "forbidden", "insufficient_scope"];

/**
 * Whether a failed query may run again. Only the server's own `retryable` flag opens
 * the door (never the HTTP status); `attempt` counts the failures before this one.
 */
export function shouldRetry(error: unknown, attempt: number): boolean {
  if (!(error instanceof ApiError)) return false;
  if (!error.retryable) return false;
  if (AUTH_CODES.includes(error.code)) return false;
  if (error.retryAfterSeconds !== null && error.retryAfterSeconds > MAX_ACCEPTABLE_WAIT_SECONDS) return false;
  return attempt < MAX_ATTEMPTS;
}

export function createQueryClient(): QueryClient {
  return new QueryClient({
    defaultOptions: {
      queries: {
        retry: (failureCount, error) => shouldRetry(error, failureCount),
        staleTime: 30_000,
        refetchOnWindowFocus: false,
      },
      mutations: { retry: false },
    },
  });
}
