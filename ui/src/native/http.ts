// HTTP requests that run natively (no CORS), through the http plugin. `fetch` takes the arguments of the
// page's own fetch and resolves with a standard Response.
import { invoke } from './core'

/** A request as the http plugin takes it. */
export interface WireRequest {
  method: string
  url: string
  headers: [string, string][]
  body: string | null
}

/** A response as the http plugin answers it. */
export interface WireResponse {
  status: number
  statusText: string
  url: string
  headers: [string, string][]
  body: string
}

// Statuses whose responses cannot carry a body.
const NULL_BODY_STATUSES = new Set([101, 103, 204, 205, 304])
// What a Response accepts as a status text (the reason-phrase of HTTP/1.1).
const REASON_PHRASE = /^[\t\x20-\x7e\x80-\xff]*$/

function abortError(signal: AbortSignal): unknown {
  return signal.reason ?? new DOMException('The operation was aborted.', 'AbortError')
}

/** Reads a request body of any kind the page's fetch takes into text, with the content type it implies. */
async function bodyText(
  body: BodyInit | null | undefined,
): Promise<{ text: string | null; contentType: string | null }> {
  if (body === undefined || body === null) return { text: null, contentType: null }
  if (typeof body === 'string') return { text: body, contentType: 'text/plain;charset=UTF-8' }
  const wrapped = new Response(body)
  return { text: await wrapped.text(), contentType: wrapped.headers.get('content-type') }
}

/** Turns the page's fetch arguments into the plugin's request form. */
export async function toWireRequest(input: string | URL | Request, init: RequestInit = {}): Promise<WireRequest> {
  const request = input instanceof Request ? input : undefined
  const url = request !== undefined ? request.url : input.toString()
  const method = (init.method ?? request?.method ?? 'GET').toUpperCase()
  const headers = new Headers(init.headers ?? request?.headers)

  let body: string | null
  if (init.body !== undefined) {
    const read = await bodyText(init.body)
    body = read.text
    if (read.contentType !== null && !headers.has('content-type')) headers.set('content-type', read.contentType)
  } else if (request !== undefined && request.body !== null) {
    body = await request.text()
  } else {
    body = null
  }
  if (body !== null && (method === 'GET' || method === 'HEAD')) {
    throw new TypeError(`A ${method} request cannot have a body`)
  }
  return { method, url, headers: [...headers.entries()], body }
}

/** Builds a standard Response from the plugin's answer. */
export function fromWireResponse(wire: WireResponse): Response {
  const headers = new Headers()
  for (const [name, value] of wire.headers) {
    try {
      headers.append(name, value)
    } catch {
      // A header that the page's Headers cannot hold (invalid name or value) is left out.
    }
  }
  const response = new Response(NULL_BODY_STATUSES.has(wire.status) ? null : wire.body, {
    status: wire.status,
    statusText: REASON_PHRASE.test(wire.statusText) ? wire.statusText : '',
    headers,
  })
  // A constructed Response has an empty url; give it the address that answered (after redirects).
  Object.defineProperty(response, 'url', { value: wire.url, enumerable: true })
  return response
}

/**
 * Sends a request natively. Resolves with the response for every HTTP status; rejects with the plugin's error
 * text when no response was obtained (network failure, an address outside the allowed scope, ...).
 */
export async function fetch(input: string | URL | Request, init: RequestInit = {}): Promise<Response> {
  const signal = init.signal ?? (input instanceof Request ? input.signal : undefined)
  if (signal?.aborted) throw abortError(signal)
  const request = await toWireRequest(input, init)
  const answer = invoke<WireResponse>('plugin:http|fetch', { ...request })
  if (signal === undefined || signal === null) return fromWireResponse(await answer)
  // The native request cannot be stopped; an abort only stops waiting for it.
  return new Promise<Response>((resolve, reject) => {
    const onAbort = () => reject(abortError(signal))
    signal.addEventListener('abort', onAbort, { once: true })
    answer.then(
      (wire) => {
        signal.removeEventListener('abort', onAbort)
        try {
          resolve(fromWireResponse(wire))
        } catch (error) {
          reject(error)
        }
      },
      (error: unknown) => {
        signal.removeEventListener('abort', onAbort)
        reject(error)
      },
    )
  })
}
