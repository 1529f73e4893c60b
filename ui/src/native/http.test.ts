import { describe, expect, it } from 'vitest'
import { installFakeInternals } from '../test/fakeInternals'
import { fetch, type WireRequest, type WireResponse } from './http'

const API = 'https://api.quintara.example/api'

function okJson(body: unknown, extra: Partial<WireResponse> = {}): WireResponse {
  return {
    status: 200,
    statusText: 'OK',
    url: `${API}/news`,
    headers: [['content-type', 'application/json']],
    body: JSON.stringify(body),
    ...extra,
  }
}

/** Installs a fake that answers every fetch with `answer` and returns the requests it received. */
function fakeFetch(answer: WireResponse | ((request: WireRequest) => WireResponse)) {
  const fake = installFakeInternals({
    'plugin:http|fetch': (request: WireRequest) => (typeof answer === 'function' ? answer(request) : answer),
  })
  return () => fake.callsTo('plugin:http|fetch') as WireRequest[]
}

describe('fetch: the request on the wire', () => {
  it.each<[string, Parameters<typeof fetch>, WireRequest]>([
    [
      'a plain GET',
      [`${API}/news`],
      { method: 'GET', url: `${API}/news`, headers: [], body: null },
    ],
    [
      'a URL object and a lower-case method',
      [new URL(`${API}/forum?page=2`), { method: 'delete' }],
      { method: 'DELETE', url: `${API}/forum?page=2`, headers: [], body: null },
    ],
    [
      'a JSON POST with headers',
      [
        `${API}/auth/login`,
        {
          method: 'POST',
          headers: { Accept: 'application/json', 'Content-Type': 'application/json', Origin: 'https://quintara.example' },
          body: JSON.stringify({ email: 'a@b.c', password: 'geheim' }),
        },
      ],
      {
        method: 'POST',
        url: `${API}/auth/login`,
        headers: [
          ['accept', 'application/json'],
          ['content-type', 'application/json'],
          ['origin', 'https://quintara.example'],
        ],
        body: '{"email":"a@b.c","password":"geheim"}',
      },
    ],
    [
      'form parameters, which bring their content type',
      [`${API}/x`, { method: 'POST', body: new URLSearchParams({ a: '1', b: 'ä' }) }],
      {
        method: 'POST',
        url: `${API}/x`,
        headers: [['content-type', 'application/x-www-form-urlencoded;charset=UTF-8']],
        body: 'a=1&b=%C3%A4',
      },
    ],
    [
      'headers given as pairs, with a bearer token',
      [`${API}/me`, { headers: [['Authorization', 'Bearer t0k3n']] }],
      { method: 'GET', url: `${API}/me`, headers: [['authorization', 'Bearer t0k3n']], body: null },
    ],
    [
      'a Request object',
      [new Request(`${API}/shout`, { method: 'POST', headers: { 'content-type': 'application/json' }, body: '{"m":1}' })],
      { method: 'POST', url: `${API}/shout`, headers: [['content-type', 'application/json']], body: '{"m":1}' },
    ],
  ])('sends %s', async (_, args, wire) => {
    const requests = fakeFetch(okJson({}))
    await fetch(...args)
    expect(requests()).toEqual([wire])
  })
})

describe('fetch: the response', () => {
  it('is a standard Response with status, text, headers, url and a JSON body', async () => {
    fakeFetch(
      okJson(
        { success: true, news: [{ id: 1, title: 'Grüße' }] },
        {
          url: `${API}/news?redirected=1`,
          headers: [
            ['content-type', 'application/json'],
            ['x-total', '1'],
          ],
        },
      ),
    )
    const response = await fetch(`${API}/news`)
    expect(response).toBeInstanceOf(Response)
    expect(response.ok).toBe(true)
    expect(response.status).toBe(200)
    expect(response.statusText).toBe('OK')
    expect(response.url).toBe(`${API}/news?redirected=1`)
    expect(response.headers.get('Content-Type')).toBe('application/json')
    expect(response.headers.get('x-total')).toBe('1')
    await expect(response.json()).resolves.toEqual({ success: true, news: [{ id: 1, title: 'Grüße' }] })
  })

  it.each([
    [401, 'Unauthorized', '{"message":"Ungültige Anmeldedaten"}', false],
    [500, 'Internal Server Error', 'kaputt', false],
    [201, 'Created', '{}', true],
  ])('resolves for status %i with ok=%s', async (status, statusText, body, ok) => {
    fakeFetch(okJson(null, { status, statusText, body }))
    const response = await fetch(`${API}/x`)
    expect(response.status).toBe(status)
    expect(response.ok).toBe(ok)
    await expect(response.text()).resolves.toBe(body)
  })

  it.each([204, 304])('gives an empty body for status %i', async (status) => {
    fakeFetch(okJson(null, { status, statusText: '', body: '' }))
    const response = await fetch(`${API}/x`)
    expect(response.status).toBe(status)
    await expect(response.text()).resolves.toBe('')
  })

  it('rejects with the plugin error when there is no response', async () => {
    const refused = `url not allowed on the configured scope: https://elsewhere.example/`
    installFakeInternals({
      'plugin:http|fetch': () => {
        throw refused
      },
    })
    await expect(fetch('https://elsewhere.example/')).rejects.toBe(refused)
  })

  it('rejects before sending when the signal is already aborted', async () => {
    const requests = fakeFetch(okJson({}))
    const controller = new AbortController()
    controller.abort()
    await expect(fetch(`${API}/x`, { signal: controller.signal })).rejects.toHaveProperty('name', 'AbortError')
    expect(requests()).toEqual([])
  })

  it('refuses a body on a GET request', async () => {
    const requests = fakeFetch(okJson({}))
    await expect(fetch(`${API}/x`, { body: 'x' })).rejects.toThrow(TypeError)
    expect(requests()).toEqual([])
  })
})
