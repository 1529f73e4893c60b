import { describe, expect, it } from 'vitest'
import { API_BASE, SITE_ORIGIN } from '../config'
import { apiRequest, apiSend, isOpenEndpoint, type ApiMethod } from './request'
import { fail, hang, installBackend, json, text } from './testBackend'

const TOKEN = 'tok-123'

describe('apiRequest: headers by endpoint kind', () => {
  it.each<[string, ApiMethod, string, Record<string, unknown> | undefined, Record<string, string>]>([
    ['the realm status (open)', 'GET', '/status', undefined, {}],
    ['the news list (open)', 'GET', '/news', undefined, {}],
    ['login (open, with a body)', 'POST', '/login', { identifier: 'a' }, { 'content-type': 'application/json' }],
    ['registration (open, with a body)', 'POST', '/register', { username: 'a' }, { 'content-type': 'application/json' }],
    ['the user record', 'GET', '/me', undefined, { authorization: `Bearer ${TOKEN}` }],
    ['a list with a query', 'GET', '/shoutbox?limit=50', undefined, { authorization: `Bearer ${TOKEN}` }],
    [
      'a token-bound POST with a body',
      'POST',
      '/vote/claim',
      { site: 1 },
      { authorization: `Bearer ${TOKEN}`, 'content-type': 'application/json' },
    ],
    ['a token-bound DELETE without a body', 'DELETE', '/shoutbox/7', undefined, { authorization: `Bearer ${TOKEN}` }],
    [
      'a PATCH with a body',
      'PATCH',
      '/support-chats/3/status',
      { status: 'closed' },
      { authorization: `Bearer ${TOKEN}`, 'content-type': 'application/json' },
    ],
  ])('%s', async (_, method, path, body, extra) => {
    const backend = installBackend({ [`${method} ${path}`]: json({ ok: true }) })
    // The token is offered to every request; the open endpoints must not carry it.
    await apiRequest(path, { method, token: TOKEN, ...(body !== undefined ? { body } : {}) })
    const [request] = backend.requests()
    expect(request.headers).toEqual({ accept: 'application/json', origin: SITE_ORIGIN, ...extra })
    expect(request.method).toBe(method)
    expect(request.body).toEqual(body ?? null)
  })

  it('puts the path and query after the API base as given', async () => {
    const backend = installBackend({}, {})
    await apiRequest('/forum/threads/12?per_page=15&page=2', { token: TOKEN })
    expect(backend.fake.callsTo('plugin:http|fetch')[0].url).toBe(`${API_BASE}/forum/threads/12?per_page=15&page=2`)
  })

  it.each([null, '', undefined])('sends nothing to a token-bound endpoint without a token (%s)', async (token) => {
    const backend = installBackend({ 'GET /me': json({ ok: true }) })
    await expect(apiRequest('/me', { token })).rejects.toThrow(/needs a sign-in token/)
    expect(backend.requests()).toEqual([])
  })
})

describe('isOpenEndpoint', () => {
  it.each<[ApiMethod, string, boolean]>([
    ['GET', '/status', true],
    ['GET', '/news', true],
    ['GET', '/news?page=2', true],
    ['POST', '/login', true],
    ['POST', '/register', true],
    ['POST', '/status', false],
    ['GET', '/login', false],
    ['GET', '/news/5', false],
    ['GET', '/me', false],
    ['GET', '/dashboard', false],
  ])('%s %s -> %s', (method, path, open) => {
    expect(isOpenEndpoint(method, path)).toBe(open)
  })
})

describe('apiRequest: replies', () => {
  it.each([
    ['a success', 200, { ok: true, data: 1 }, true],
    ['an error status with a JSON body', 422, { ok: false, message: 'nein' }, false],
    ['a server error with a JSON body', 500, { message: 'kaputt' }, false],
  ])('resolves with status, ok flag and body for %s', async (_, status, body, ok) => {
    installBackend({ 'GET /me': json(body, status) })
    await expect(apiRequest('/me', { token: TOKEN })).resolves.toEqual({ status, ok, body })
  })

  it.each([
    ['an error page', text('<html>502 Bad Gateway</html>', 502)],
    ['an empty body', text('', 200)],
    ['plain text on success', text('ok', 200)],
  ])('rejects when the body is not JSON (%s)', async (_, answer) => {
    installBackend({ 'GET /me': answer })
    await expect(apiRequest('/me', { token: TOKEN })).rejects.toBeInstanceOf(SyntaxError)
  })

  it('rejects with the plugin text when no answer came', async () => {
    installBackend({ 'GET /status': fail('url not allowed on the configured scope: http://evil.example/') })
    await expect(apiRequest('/status')).rejects.toBe('url not allowed on the configured scope: http://evil.example/')
  })

  it('never settles when the backend does not answer (no time-out, no retry)', async () => {
    const backend = installBackend({ 'GET /status': hang })
    let settled = false
    void apiRequest('/status').finally(() => (settled = true))
    await new Promise((resolve) => setTimeout(resolve, 20))
    expect(settled).toBe(false)
    expect(backend.requests()).toHaveLength(1)
  })
})

describe('apiSend: replies that are not read', () => {
  it.each([
    ['a success', json({ ok: true }, 200), 200],
    ['an error status', json({ message: 'nope' }, 403), 403],
    ['a body that is not JSON', text('<html>oops</html>', 500), 500],
  ])('counts as done for %s', async (_, answer, status) => {
    installBackend({ 'DELETE /shoutbox/4': answer })
    await expect(apiSend('/shoutbox/4', { method: 'DELETE', token: TOKEN })).resolves.toBe(status)
  })

  it('rejects when no answer came', async () => {
    installBackend({ 'POST /posts/1/like': fail('connection refused') })
    await expect(apiSend('/posts/1/like', { method: 'POST', token: TOKEN })).rejects.toBe('connection refused')
  })
})
