// The success tests of the backend's replies, by kind.

/** Any JSON object (not an array, not null). */
export function isRecord(value: unknown): value is Record<string, unknown> {
  return typeof value === 'object' && value !== null && !Array.isArray(value)
}

/** Replies decided by a boolean `ok` (status, me, dashboard, vote, site events, staff, achievements). */
export function isOkReply(body: unknown): body is Record<string, unknown> & { ok: true } {
  return isRecord(body) && body.ok === true
}

/** Replies decided by a boolean `success` (the news list). */
export function isSuccessReply(body: unknown): body is Record<string, unknown> & { success: true } {
  return isRecord(body) && body.success === true
}

/** Replies judged by the presence of the expected record (shoutbox, forum, tickets). */
export function hasField<K extends string>(body: unknown, key: K): body is Record<K, unknown> {
  return isRecord(body) && body[key] !== undefined && body[key] !== null
}

/** Replies judged by the HTTP status (login and registration). */
export function isSuccessStatus(status: number): boolean {
  return status >= 200 && status <= 299
}

/** A reply's `message` when it is a non-empty text, else null. */
export function messageOf(body: unknown): string | null {
  return isRecord(body) && typeof body.message === 'string' && body.message !== '' ? body.message : null
}
