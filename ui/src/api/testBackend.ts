// Test helpers: a scripted community backend behind the fake shell bridge, and a fake credential store.
// Only tests import this module.
import { API_BASE } from '../config'
import type { WireRequest, WireResponse } from '../native/http'
import { installFakeInternals, type CommandTable, type FakeInternals } from '../test/fakeInternals'

/** One request as the backend received it. */
export interface BackendRequest {
  method: string
  /** Path and query after the API base, e.g. "/shoutbox?limit=50". */
  path: string
  /** Header names in lower case. */
  headers: Record<string, string>
  /** The body parsed as JSON, or null without a body. */
  body: unknown
}

/**
 * How the backend answers: JSON with a status (200 unless given), a raw text body (an error page), no answer at
 * all (`hang`: the call never settles), or a failed request (`fail`: the plugin's error text).
 */
export type BackendAnswer =
  | { status?: number; json: unknown }
  | { status?: number; text: string }
  | { hang: true }
  | { fail: string }

export type BackendRoute = BackendAnswer | ((request: BackendRequest) => BackendAnswer | Promise<BackendAnswer>)

/** Routes keyed by "METHOD /path?query"; a key without a query also matches the path with any query. */
export type BackendRoutes = Record<string, BackendRoute>

export interface FakeBackend {
  readonly fake: FakeInternals
  /** Every request so far, in order. */
  requests(): BackendRequest[]
  /** The requests to one route key ("GET /me"). */
  requestsTo(key: string): BackendRequest[]
  /** Adds or replaces routes. */
  route(routes: BackendRoutes): void
}

export const json = (body: unknown, status = 200): BackendAnswer => ({ status, json: body })
export const text = (body: string, status = 200): BackendAnswer => ({ status, text: body })
export const hang: BackendAnswer = { hang: true }
export const fail = (error: string): BackendAnswer => ({ fail: error })

function toRequest(wire: WireRequest): BackendRequest {
  const headers: Record<string, string> = {}
  for (const [name, value] of wire.headers) headers[name.toLowerCase()] = value
  const path = wire.url.startsWith(API_BASE) ? wire.url.slice(API_BASE.length) : wire.url
  return { method: wire.method, path, headers, body: wire.body === null ? null : JSON.parse(wire.body) }
}

function keyOf(request: BackendRequest): string {
  return `${request.method} ${request.path}`
}

/**
 * Installs the fake shell bridge with a backend answering `routes` through plugin:http|fetch; `commands` adds
 * further bridge commands (credentials, store, ...). An unrouted request gets 404 with a JSON body.
 */
export function installBackend(routes: BackendRoutes = {}, commands: CommandTable = {}): FakeBackend {
  const table: BackendRoutes = { ...routes }
  const seen: BackendRequest[] = []
  const fake = installFakeInternals({
    ...commands,
    'plugin:http|fetch': async (wire: WireRequest): Promise<WireResponse> => {
      const request = toRequest(wire)
      seen.push(request)
      const key = keyOf(request)
      const route = table[key] ?? table[key.split('?', 1)[0]] ?? json({ message: 'not found' }, 404)
      const answer = typeof route === 'function' ? await route(request) : route
      if ('hang' in answer) return new Promise<WireResponse>(() => {})
      if ('fail' in answer) throw answer.fail
      const body = 'json' in answer ? JSON.stringify(answer.json) : answer.text
      return {
        status: answer.status ?? 200,
        statusText: '',
        url: wire.url,
        headers: [['content-type', 'json' in answer ? 'application/json' : 'text/html']],
        body,
      }
    },
  })
  return {
    fake,
    requests: () => seen.slice(),
    requestsTo: (key) => seen.filter((r) => keyOf(r) === key || keyOf(r).split('?', 1)[0] === key),
    route: (more) => Object.assign(table, more),
  }
}

/** A credential store for the fake bridge: `commands` goes into installBackend, `value` is what it holds. */
export function fakeCredentials(initial: string | null = null, failures: { get?: string; set?: string; delete?: string } = {}) {
  const holder = { value: initial }
  const commands: CommandTable = {
    'plugin:credentials|get': () => {
      if (failures.get !== undefined) throw failures.get
      return holder.value
    },
    'plugin:credentials|set': ({ token }: { token: string }) => {
      if (failures.set !== undefined) throw failures.set
      holder.value = token
      return null
    },
    'plugin:credentials|delete': () => {
      if (failures.delete !== undefined) throw failures.delete
      holder.value = null
      return null
    },
  }
  return { holder, commands }
}
