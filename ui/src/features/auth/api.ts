// The sign-in endpoints: the user record, login and registration.
import { apiRequest, isRecord, type ApiReply } from '../../api'
import type { User } from '../../lib/user'

/** Every sign-in request names the launcher as its platform. */
const PLATFORM = 'launcher'

export function fetchMe(token: string): Promise<ApiReply> {
  return apiRequest('/me', { token })
}

export function postLogin(identifier: string, password: string): Promise<ApiReply> {
  return apiRequest('/login', { method: 'POST', body: { identifier, password, platform: PLATFORM } })
}

export function postRegister(username: string, email: string, password: string): Promise<ApiReply> {
  return apiRequest('/register', { method: 'POST', body: { username, email, password, platform: PLATFORM } })
}

/** `data.token` of a login or registration reply when it is a non-empty text, else null. */
export function issuedToken(body: unknown): string | null {
  const data = isRecord(body) ? body.data : undefined
  return isRecord(data) && typeof data.token === 'string' && data.token !== '' ? data.token : null
}

/** `data.user` of a login or registration reply, or null. */
export function issuedUser(body: unknown): User | null {
  const data = isRecord(body) ? body.data : undefined
  return isRecord(data) && isRecord(data.user) ? (data.user as User) : null
}

/** The first text of the first field in a registration reply's `errors`, or null when it holds none. */
export function firstFieldError(errors: unknown): string | null {
  if (!isRecord(errors)) return null
  const first = Object.values(errors)[0]
  const candidate = Array.isArray(first) ? first[0] : first
  return typeof candidate === 'string' && candidate !== '' ? candidate : null
}
