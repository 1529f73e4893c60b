// The one place that builds backend URLs and headers. Every data hook sends its requests through here; the
// request itself runs natively through the http plugin.
import { API_BASE, SITE_ORIGIN } from '../config'
import { fetch } from '../native/http'

export type ApiMethod = 'GET' | 'POST' | 'PUT' | 'PATCH' | 'DELETE'

export interface ApiRequestOptions {
  method?: ApiMethod
  /** The sign-in token. Required for every endpoint except the open ones; never sent to those. */
  token?: string | null
  /** A JSON object, sent as its JSON text with Content-Type "application/json". */
  body?: Record<string, unknown>
}

/** A reply that arrived and whose body was JSON. */
export interface ApiReply<T = unknown> {
  status: number
  /** True for a status 200 to 299. */
  ok: boolean
  body: T
}

// The endpoints that go without the sign-in token, by method and path (the query does not count).
const OPEN_ENDPOINTS = new Set(['GET /status', 'GET /news', 'POST /login', 'POST /register'])

/** Whether `method` `path` is one of the endpoints that never carry the sign-in token. */
export function isOpenEndpoint(method: ApiMethod, path: string): boolean {
  const withoutQuery = path.split('?', 1)[0]
  return OPEN_ENDPOINTS.has(`${method} ${withoutQuery}`)
}

/** The full address of an endpoint: the API base followed by its path and query, as given. */
export function apiUrl(path: string): string {
  return `${API_BASE}${path}`
}

/** The headers of a request, in the order they are sent. */
export function apiHeaders(method: ApiMethod, path: string, options: ApiRequestOptions = {}): [string, string][] {
  const headers: [string, string][] = [
    ['Accept', 'application/json'],
    ['Origin', SITE_ORIGIN],
  ]
  if (!isOpenEndpoint(method, path)) {
    if (options.token === undefined || options.token === null || options.token === '') {
      throw new Error(`${method} ${path} needs a sign-in token`)
    }
    headers.push(['Authorization', `Bearer ${options.token}`])
  }
  if (options.body !== undefined) headers.push(['Content-Type', 'application/json'])
  return headers
}

async function send(path: string, options: ApiRequestOptions): Promise<Response> {
  const method = options.method ?? 'GET'
  const headers = apiHeaders(method, path, options)
  return fetch(apiUrl(path), {
    method,
    headers,
    ...(options.body !== undefined ? { body: JSON.stringify(options.body) } : {}),
  })
}

/**
 * Sends a request and reads its body as JSON. Resolves for every HTTP status; rejects when no answer came (network
 * failure, a refusal by the access list) or when the body is not JSON.
 */
export async function apiRequest<T = unknown>(path: string, options: ApiRequestOptions = {}): Promise<ApiReply<T>> {
  const response = await send(path, options)
  const text = await response.text()
  const body = JSON.parse(text) as T
  return { status: response.status, ok: response.ok, body }
}

/**
 * Sends a request whose reply is not read: it counts as done once it is answered, whatever the status. Resolves with
 * the status; rejects only when no answer came.
 */
export async function apiSend(path: string, options: ApiRequestOptions = {}): Promise<number> {
  const response = await send(path, options)
  return response.status
}
