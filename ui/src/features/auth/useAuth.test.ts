import { act, renderHook, waitFor } from '@testing-library/react'
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
import { fail, fakeCredentials, hang, installBackend, json, text, type BackendAnswer } from '../../api/testBackend'
import { LEGACY_TOKEN_KEY } from './tokenStore'
import { registerErrorText, useAuth } from './useAuth'

const DEMO = { id: 7, name: 'demo', email: 'demo@beispiel.de' }

let consoleError: ReturnType<typeof vi.spyOn>

beforeEach(() => {
  consoleError = vi.spyOn(console, 'error').mockImplementation(() => {})
  window.localStorage.clear()
})

afterEach(() => {
  window.localStorage.clear()
})

async function startAuth() {
  const hook = renderHook(() => useAuth())
  await waitFor(() => expect(hook.result.current.ready).toBe(true))
  return hook
}

describe('the token at start', () => {
  it.each<{
    name: string
    stored: string | null
    legacy: string | null
    getFails?: boolean
    setFails?: boolean
    token: string | null
    storedAfter: string | null
    legacyAfter: string | null
  }>([
    { name: 'nothing anywhere', stored: null, legacy: null, token: null, storedAfter: null, legacyAfter: null },
    { name: 'a stored token', stored: 'cred-1', legacy: null, token: 'cred-1', storedAfter: 'cred-1', legacyAfter: null },
    {
      name: 'the store wins over web storage, which is left alone',
      stored: 'cred-1',
      legacy: 'old-1',
      token: 'cred-1',
      storedAfter: 'cred-1',
      legacyAfter: 'old-1',
    },
    {
      name: 'a web-storage token moves into the store',
      stored: null,
      legacy: 'old-1',
      token: 'old-1',
      storedAfter: 'old-1',
      legacyAfter: null,
    },
    { name: 'an empty web-storage value is no token', stored: null, legacy: '', token: null, storedAfter: null, legacyAfter: '' },
    {
      name: 'a failed read counts as none',
      stored: 'cred-1',
      legacy: null,
      getFails: true,
      token: null,
      storedAfter: 'cred-1',
      legacyAfter: null,
    },
    {
      name: 'a failed read falls back to web storage',
      stored: null,
      legacy: 'old-2',
      getFails: true,
      token: 'old-2',
      storedAfter: 'old-2',
      legacyAfter: null,
    },
    {
      name: 'a failed move keeps the web-storage entry and still signs in',
      stored: null,
      legacy: 'old-3',
      setFails: true,
      token: 'old-3',
      storedAfter: null,
      legacyAfter: 'old-3',
    },
  ])('$name', async ({ stored, legacy, getFails, setFails, token, storedAfter, legacyAfter }) => {
    if (legacy !== null) window.localStorage.setItem(LEGACY_TOKEN_KEY, legacy)
    const credentials = fakeCredentials(stored, {
      ...(getFails ? { get: 'Secret Service not available' } : {}),
      ...(setFails ? { set: 'Secret Service not available' } : {}),
    })
    installBackend({ 'GET /me': json({ ok: true, user: DEMO }) }, credentials.commands)
    const { result } = await startAuth()
    expect(result.current.token).toBe(token)
    expect(credentials.holder.value).toBe(storedAfter)
    expect(window.localStorage.getItem(LEGACY_TOKEN_KEY)).toBe(legacyAfter)
  })

  it('is not ready, and shows no screen, before the store has answered', async () => {
    installBackend({}, { 'plugin:credentials|get': () => new Promise(() => {}) })
    const { result } = renderHook(() => useAuth())
    await new Promise((resolve) => setTimeout(resolve, 20))
    expect(result.current).toMatchObject({ ready: false, token: null })
  })
})

describe('checking the token with GET /me', () => {
  it('takes the user record of a good reply, sending the token', async () => {
    const credentials = fakeCredentials('tok-a')
    const backend = installBackend({ 'GET /me': json({ ok: true, user: DEMO }) }, credentials.commands)
    const { result } = await startAuth()
    await waitFor(() => expect(result.current.user).toEqual(DEMO))
    expect(backend.requestsTo('GET /me')[0].headers.authorization).toBe('Bearer tok-a')
  })

  it.each<[string, BackendAnswer]>([
    ['ok false', json({ ok: false, message: 'Unauthenticated.' }, 401)],
    ['an error status with a JSON body without ok', json({ message: 'Unauthenticated.' }, 401)],
    ['ok true without a user record', json({ ok: true })],
    ['ok true with a user that is not a record', json({ ok: true, user: 'demo' })],
    ['a JSON array', json([])],
  ])('signs out on %s', async (_, answer) => {
    const credentials = fakeCredentials('tok-a')
    installBackend({ 'GET /me': answer }, credentials.commands)
    const { result } = await startAuth()
    await waitFor(() => expect(result.current.token).toBeNull())
    expect(result.current.user).toBeNull()
    expect(credentials.holder.value).toBeNull()
  })

  it.each<[string, BackendAnswer, string]>([
    ['an error page', text('<html>502 Bad Gateway</html>', 502), 'Me fetch failed: SyntaxError'],
    ['no connection', fail('Verbindung abgelehnt'), 'Me fetch failed: Verbindung abgelehnt'],
  ])('stays signed in on %s and writes a console line', async (_, answer, line) => {
    const credentials = fakeCredentials('tok-a')
    installBackend({ 'GET /me': answer }, credentials.commands)
    const { result } = await startAuth()
    await waitFor(() => expect(consoleError).toHaveBeenCalledWith(expect.stringContaining(line)))
    expect(result.current.token).toBe('tok-a')
    expect(result.current.user).toBeNull()
    expect(credentials.holder.value).toBe('tok-a')
  })

  it('stays signed in while the backend does not answer', async () => {
    const credentials = fakeCredentials('tok-a')
    installBackend({ 'GET /me': hang }, credentials.commands)
    const { result } = await startAuth()
    await new Promise((resolve) => setTimeout(resolve, 20))
    expect(result.current.token).toBe('tok-a')
  })

  it('ignores a late answer for an earlier token', async () => {
    let release: (answer: BackendAnswer) => void = () => {}
    const credentials = fakeCredentials('tok-old')
    const backend = installBackend(
      {
        'GET /me': (request) =>
          request.headers.authorization === 'Bearer tok-old'
            ? new Promise<BackendAnswer>((resolve) => (release = resolve))
            : json({ ok: true, user: DEMO }),
        'POST /login': json({ data: { token: 'tok-new', user: DEMO } }),
      },
      credentials.commands,
    )
    const { result } = await startAuth()
    await waitFor(() => expect(backend.requestsTo('GET /me')).toHaveLength(1))
    await act(() => result.current.logout())
    await act(() => result.current.login('demo', 'demo1234'))
    await waitFor(() => expect(backend.requestsTo('GET /me')).toHaveLength(2))
    await act(async () => release(json({ ok: false }, 401)))
    await new Promise((resolve) => setTimeout(resolve, 20))
    expect(result.current.token).toBe('tok-new')
    expect(credentials.holder.value).toBe('tok-new')
  })
})

describe('login', () => {
  it('sends the values as typed with the platform, stores the token and takes the user', async () => {
    const credentials = fakeCredentials()
    const backend = installBackend(
      {
        'POST /login': json({ data: { token: 'tok-1', user: DEMO } }),
        'GET /me': json({ ok: true, user: { ...DEMO, name: 'demo (me)' } }),
      },
      credentials.commands,
    )
    const { result } = await startAuth()
    let outcome: boolean | undefined
    await act(async () => {
      outcome = await result.current.login(' demo ', ' pass word ')
    })
    expect(outcome).toBe(true)
    expect(backend.requestsTo('POST /login')[0].body).toEqual({
      identifier: ' demo ',
      password: ' pass word ',
      platform: 'launcher',
    })
    expect(backend.requestsTo('POST /login')[0].headers.authorization).toBeUndefined()
    expect(result.current).toMatchObject({ token: 'tok-1', error: null, loading: false })
    expect(credentials.holder.value).toBe('tok-1')
    // The new token is checked at once.
    await waitFor(() => expect(result.current.user?.name).toBe('demo (me)'))
    expect(backend.requestsTo('GET /me')[0].headers.authorization).toBe('Bearer tok-1')
  })

  it('is loading while the request runs', async () => {
    let release: (answer: BackendAnswer) => void = () => {}
    installBackend(
      { 'POST /login': () => new Promise<BackendAnswer>((resolve) => (release = resolve)) },
      fakeCredentials().commands,
    )
    const { result } = await startAuth()
    let pending: Promise<boolean> = Promise.resolve(false)
    act(() => {
      pending = result.current.login('demo', 'x')
    })
    await waitFor(() => expect(result.current.loading).toBe(true))
    await act(async () => {
      release(json({ message: 'nein' }, 401))
      await pending
    })
    expect(result.current.loading).toBe(false)
  })

  it.each<[string, BackendAnswer, string, string | null]>([
    ['an error status with a message', json({ message: 'Falsche Zugangsdaten.' }, 401), 'Falsche Zugangsdaten.', null],
    ['an error status with an empty message', json({ message: '' }, 422), 'Login fehlgeschlagen.', null],
    ['an error status without a message', json({ ok: false }, 500), 'Login fehlgeschlagen.', null],
    ['success without data', json({ ok: true }), 'Kein Token erhalten.', null],
    ['success with an empty token', json({ data: { token: '', user: DEMO } }), 'Kein Token erhalten.', null],
    ['success with a token that is no text', json({ data: { token: 5 } }), 'Kein Token erhalten.', null],
    ['an error page on an error status', text('<html>500</html>', 500), 'Server nicht erreichbar.', 'Login error: SyntaxError'],
    ['an error page on success', text('<html>hi</html>'), 'Server nicht erreichbar.', 'Login error: SyntaxError'],
    ['no connection', fail('connection refused'), 'Server nicht erreichbar.', 'Login error: connection refused'],
  ])('fails on %s', async (_, answer, shown, line) => {
    const credentials = fakeCredentials()
    installBackend({ 'POST /login': answer }, credentials.commands)
    const { result } = await startAuth()
    let outcome: boolean | undefined
    await act(async () => {
      outcome = await result.current.login('demo', 'wrong')
    })
    expect(outcome).toBe(false)
    expect(result.current).toMatchObject({ error: shown, token: null, user: null, loading: false })
    expect(credentials.holder.value).toBeNull()
    if (line === null) expect(consoleError).not.toHaveBeenCalled()
    else expect(consoleError).toHaveBeenCalledWith(expect.stringContaining(line))
  })

  it('fails when the token cannot be stored', async () => {
    const credentials = fakeCredentials(null, { set: 'no keyring' })
    installBackend({ 'POST /login': json({ data: { token: 'tok-1', user: DEMO } }) }, credentials.commands)
    const { result } = await startAuth()
    let outcome: boolean | undefined
    await act(async () => {
      outcome = await result.current.login('demo', 'demo1234')
    })
    expect(outcome).toBe(false)
    expect(result.current).toMatchObject({ error: 'Server nicht erreichbar.', token: null, user: null })
    expect(consoleError).toHaveBeenCalledWith('Login error: no keyring')
  })

  it('clears the last error when the next attempt starts', async () => {
    const backend = installBackend({ 'POST /login': json({ message: 'Falsch.' }, 401) }, fakeCredentials().commands)
    const { result } = await startAuth()
    await act(() => result.current.login('demo', 'x'))
    expect(result.current.error).toBe('Falsch.')
    backend.route({ 'POST /login': hang })
    act(() => void result.current.login('demo', 'y'))
    await waitFor(() => expect(result.current.error).toBeNull())
  })
})

describe('register', () => {
  it('sends username, e-mail and password with the platform and signs in', async () => {
    const credentials = fakeCredentials()
    const backend = installBackend(
      { 'POST /register': json({ data: { token: 'tok-r', user: DEMO } }, 201), 'GET /me': json({ ok: true, user: DEMO }) },
      credentials.commands,
    )
    const { result } = await startAuth()
    let outcome: boolean | undefined
    await act(async () => {
      outcome = await result.current.register('neu_1', 'neu@beispiel.de', 'geheim123')
    })
    expect(outcome).toBe(true)
    expect(backend.requestsTo('POST /register')[0].body).toEqual({
      username: 'neu_1',
      email: 'neu@beispiel.de',
      password: 'geheim123',
      platform: 'launcher',
    })
    expect(result.current.token).toBe('tok-r')
    expect(result.current.user).toEqual(DEMO)
    expect(credentials.holder.value).toBe('tok-r')
  })

  it.each<[string, BackendAnswer, string, string | null]>([
    [
      'field errors: the first text of the first field',
      json(
        {
          message: 'The given data was invalid.',
          errors: { username: ['Benutzername vergeben.', 'Zu kurz.'], email: ['E-Mail vergeben.'] },
        },
        422,
      ),
      'Benutzername vergeben.',
      null,
    ],
    [
      'field errors in the reply order',
      json({ errors: { email: ['E-Mail vergeben.'], username: ['Benutzername vergeben.'] } }, 422),
      'E-Mail vergeben.',
      null,
    ],
    ['a message without errors', json({ message: 'Registrierung gesperrt.' }, 403), 'Registrierung gesperrt.', null],
    ['errors that hold no text', json({ errors: { username: [] }, message: 'x' }, 422), 'Registrierung fehlgeschlagen.', null],
    ['neither errors nor message', json({}, 500), 'Registrierung fehlgeschlagen.', null],
    ['success without a token', json({ data: { user: DEMO } }, 201), 'Kein Token erhalten.', null],
    ['an error page', text('<h1>Bad Gateway</h1>', 502), 'Server nicht erreichbar.', 'Register error: SyntaxError'],
    ['no connection', fail('timed out'), 'Server nicht erreichbar.', 'Register error: timed out'],
  ])('fails on %s', async (_, answer, shown, line) => {
    const credentials = fakeCredentials()
    installBackend({ 'POST /register': answer }, credentials.commands)
    const { result } = await startAuth()
    let outcome: boolean | undefined
    await act(async () => {
      outcome = await result.current.register('neu', 'neu@beispiel.de', 'geheim123')
    })
    expect(outcome).toBe(false)
    expect(result.current).toMatchObject({ error: shown, token: null, loading: false })
    expect(credentials.holder.value).toBeNull()
    if (line === null) expect(consoleError).not.toHaveBeenCalled()
    else expect(consoleError).toHaveBeenCalledWith(expect.stringContaining(line))
  })

  it.each([
    [{ errors: { username: 'Ein Text statt einer Liste.' } }, 'Ein Text statt einer Liste.'],
    [{ errors: null, message: 'Nachricht.' }, 'Nachricht.'],
    [{ errors: {}, message: 'Nachricht.' }, 'Registrierung fehlgeschlagen.'],
  ])('registerErrorText(%j) -> %s', (body, shown) => {
    expect(registerErrorText(body)).toBe(shown)
  })
})

describe('logout', () => {
  it('deletes the stored token, clears token and user, and sends nothing', async () => {
    const credentials = fakeCredentials('tok-a')
    const backend = installBackend({ 'GET /me': json({ ok: true, user: DEMO }) }, credentials.commands)
    const { result } = await startAuth()
    await waitFor(() => expect(result.current.user).toEqual(DEMO))
    const sent = backend.requests().length
    await act(() => result.current.logout())
    expect(result.current).toMatchObject({ token: null, user: null })
    expect(credentials.holder.value).toBeNull()
    expect(backend.requests()).toHaveLength(sent)
  })

  it('signs out even when the store cannot delete, with a console line', async () => {
    const credentials = fakeCredentials('tok-a', { delete: 'no keyring' })
    installBackend({ 'GET /me': json({ ok: true, user: DEMO }) }, credentials.commands)
    const { result } = await startAuth()
    await act(() => result.current.logout())
    expect(result.current.token).toBeNull()
    expect(consoleError).toHaveBeenCalledWith('Logout error: no keyring')
  })
})
