import { render, screen, waitFor, within } from '@testing-library/react'
import userEvent from '@testing-library/user-event'
import { beforeEach, describe, expect, it, vi } from 'vitest'
import App from './App'
import { fail, fakeCredentials, installBackend, json, type BackendRoutes } from './api/testBackend'
import { fakeStore, type StoreFiles } from './features/launcher/testing/fakeNative'
import type { CommandTable } from './test/fakeInternals'

// Typing through the pointer and keyboard simulation is slow on a busy machine.
vi.setConfig({ testTimeout: 20_000 })

const DEMO = { id: 7, name: 'demo', email: 'demo@beispiel.de', wallet_xts_mop: 10, wallet_bpc_legion: 20 }
const CHIEF = { id: 1, name: 'chef', email: 'chef@beispiel.de', is_admin: true, is_gm: true }
const DASHBOARD = { ok: true, data: { user: { wallet_xts_mop: 1234567, wallet_bpc_legion: 0 } } }

const NATIVE: CommandTable = { check_realmlist: { found: true, value: 'x', is_correct: true, expected: 'x' } }

function start({
  token = null,
  routes = {},
  files = {},
  store = fakeStore(files),
  commands = {},
}: {
  token?: string | null
  routes?: BackendRoutes
  files?: StoreFiles
  store?: ReturnType<typeof fakeStore>
  commands?: CommandTable
} = {}) {
  const credentials = fakeCredentials(token)
  const backend = installBackend(
    { 'GET /me': json({ ok: true, user: DEMO }), 'GET /dashboard': json(DASHBOARD), ...routes },
    { ...store.commands, ...NATIVE, ...credentials.commands, ...commands },
  )
  render(<App />)
  return { credentials, store, backend, user: userEvent.setup({ delay: null }) }
}

const loginHeading = () => screen.findByRole('heading', { name: 'Anmelden' })
const accountButton = () => screen.getAllByRole('button').find((b) => b.hasAttribute('aria-haspopup')) as HTMLElement
const portal = () => screen.findByRole('navigation')

async function signIn(user: ReturnType<typeof userEvent.setup>) {
  await user.type(await screen.findByLabelText('Benutzername oder E-Mail'), 'demo')
  await user.type(screen.getByLabelText('Passwort'), 'demo1234')
  await user.click(screen.getByRole('button', { name: 'Anmelden' }))
}

async function signOut(user: ReturnType<typeof userEvent.setup>) {
  await user.hover(accountButton())
  await user.click(screen.getByRole('menuitem', { name: 'Abmelden' }))
}

beforeEach(() => {
  vi.spyOn(console, 'error').mockImplementation(() => {})
  window.localStorage.clear()
})

describe('App: the screen choice', () => {
  it('shows nothing before the credential store has answered', async () => {
    start({ commands: { 'plugin:credentials|get': () => new Promise(() => {}) } })
    await new Promise((resolve) => setTimeout(resolve, 20))
    expect(screen.queryByRole('heading')).not.toBeInTheDocument()
    expect(screen.queryByRole('navigation')).not.toBeInTheDocument()
  })

  it.each<[string, string | null, 'login' | 'portal']>([
    ['no stored token', null, 'login'],
    ['a stored token', 'tok-a', 'portal'],
  ])('%s -> %s', async (_, token, expected) => {
    start({ token })
    if (expected === 'login') {
      expect(await loginHeading()).toBeInTheDocument()
      expect(screen.queryByRole('navigation')).not.toBeInTheDocument()
    } else {
      expect(await portal()).toBeInTheDocument()
      expect(screen.queryByRole('heading', { name: 'Anmelden' })).not.toBeInTheDocument()
    }
  })

  it('switches between login and registration, keeping the last error', async () => {
    const { user } = start({ routes: { 'POST /login': json({ message: 'Falsche Zugangsdaten.' }, 401) } })
    await signIn(user)
    expect(await screen.findByRole('alert')).toHaveTextContent('Falsche Zugangsdaten.')
    await user.click(screen.getByRole('button', { name: 'Neuen Account erstellen' }))
    expect(screen.getByRole('heading', { name: 'Registrieren' })).toBeInTheDocument()
    expect(screen.getByRole('alert')).toHaveTextContent('Falsche Zugangsdaten.')
    await user.click(screen.getByRole('button', { name: 'Jetzt anmelden' }))
    expect(screen.getByRole('alert')).toHaveTextContent('Falsche Zugangsdaten.')
  })

  it('migrates a web-storage token and opens signed in', async () => {
    window.localStorage.setItem('quintara_token', 'tok-old')
    const { credentials } = start()
    expect(await portal()).toBeInTheDocument()
    expect(credentials.holder.value).toBe('tok-old')
    expect(window.localStorage.getItem('quintara_token')).toBeNull()
  })
})

describe('App: the portal', () => {
  it('with a stored token and an unreachable backend: "?" and "Account", no balances, no staff button', async () => {
    start({
      token: 'tok-a',
      routes: { 'GET /me': fail('connection refused'), 'GET /dashboard': fail('connection refused') },
    })
    await portal()
    await waitFor(() => expect(console.error).toHaveBeenCalledWith('Me fetch failed: connection refused'))
    expect(accountButton()).toHaveTextContent('?')
    expect(accountButton()).toHaveTextContent('Account')
    expect(screen.queryByText('XTS')).not.toBeInTheDocument()
    expect(screen.queryByRole('button', { name: 'GM Panel' })).not.toBeInTheDocument()
  })

  it.each([
    ['a plain user', DEMO, 'demo', null, false],
    ['an admin and gamemaster', CHIEF, 'chef', 'Admin', true],
  ])('signed in as %s: name, balances, badge and staff button', async (_, record, name, badge, staff) => {
    const { user } = start({ routes: { 'POST /login': json({ data: { token: 'tok-1', user: record } }), 'GET /me': json({ ok: true, user: record }) } })
    await signIn(user)
    await portal()
    await waitFor(() => expect(accountButton()).toHaveTextContent(name))
    await waitFor(() => expect(screen.getByText('XTS').nextElementSibling).toHaveTextContent('1.234.567'))
    expect(screen.getByText('BPC').nextElementSibling).toHaveTextContent('0')
    if (badge !== null) expect(accountButton()).toHaveTextContent(badge)
    expect(screen.queryByRole('button', { name: 'GM Panel' }) !== null).toBe(staff)
  })

  it('signs out to the login screen and forgets the token', async () => {
    const { user, credentials, backend } = start({ token: 'tok-a' })
    await portal()
    await waitFor(() => expect(accountButton()).toHaveTextContent('demo'))
    const sent = backend.requests().length
    await signOut(user)
    expect(await loginHeading()).toBeInTheDocument()
    expect(credentials.holder.value).toBeNull()
    expect(backend.requests().slice(sent).map((r) => `${r.method} ${r.path}`)).not.toContain('POST /logout')
  })

  it("after a sign-out, the next user's bar shows that user's own record when the dashboard fails", async () => {
    const alice = { id: 11, name: 'alice', wallet_xts_mop: 500, wallet_bpc_legion: 7, avatar: 'avatars/alice-me.png' }
    const bob = { id: 12, name: 'bob', wallet_xts_mop: 42, wallet_bpc_legion: 3, avatar: 'avatars/bob.png' }
    const records: Record<string, unknown> = { 'Bearer tok-alice': alice, 'Bearer tok-bob': bob }
    const aliceDashboard = { user: { wallet_xts_mop: 1234567, wallet_bpc_legion: 99, avatar: 'avatars/alice.png' } }
    const { user, backend } = start({
      token: 'tok-alice',
      routes: {
        'GET /me': (request) => json({ ok: true, user: records[request.headers.authorization] }),
        'GET /dashboard': (request) =>
          request.headers.authorization === 'Bearer tok-alice'
            ? json({ ok: true, data: aliceDashboard })
            : fail('connection refused'),
        'POST /login': json({ data: { token: 'tok-bob', user: bob } }),
      },
    })
    const shown = () => ({
      name: accountButton().textContent,
      xts: screen.queryByText('XTS')?.nextElementSibling?.textContent,
      bpc: screen.queryByText('BPC')?.nextElementSibling?.textContent,
      avatar: accountButton().querySelector('img')?.getAttribute('src'),
    })
    await portal()
    await waitFor(() =>
      expect(shown()).toEqual({ name: 'alice', xts: '1.234.567', bpc: '99', avatar: expect.stringMatching(/\/avatars\/alice\.png$/) }),
    )
    await signOut(user)
    await signIn(user)
    await waitFor(() => expect(console.error).toHaveBeenCalledWith('Dashboard fetch failed: connection refused'))
    expect(backend.requestsTo('GET /dashboard').map((r) => r.headers.authorization)).toEqual(['Bearer tok-alice', 'Bearer tok-bob'])
    await waitFor(() => expect(shown().name).toBe('bob'))
    expect(shown()).toEqual({ name: 'bob', xts: '42', bpc: '3', avatar: expect.stringMatching(/\/avatars\/bob\.png$/) })
  })

  it('signs out when GET /me rejects the token', async () => {
    const { credentials } = start({ token: 'tok-bad', routes: { 'GET /me': json({ message: 'Unauthenticated.' }, 401) } })
    expect(await loginHeading()).toBeInTheDocument()
    expect(credentials.holder.value).toBeNull()
  })

  it('after a registration, signing out returns to the registration screen', async () => {
    const { user } = start({ routes: { 'POST /register': json({ data: { token: 'tok-r', user: DEMO } }, 201) } })
    await user.click(await screen.findByRole('button', { name: 'Neuen Account erstellen' }))
    await user.type(screen.getByLabelText('Benutzername'), 'neu_1')
    await user.type(screen.getByLabelText('E-Mail'), 'neu@beispiel.de')
    await user.type(screen.getByLabelText('Passwort'), 'geheim12')
    await user.type(screen.getByLabelText('Passwort bestätigen'), 'geheim12')
    await user.click(screen.getByRole('button', { name: 'Account erstellen' }))
    await portal()
    await signOut(user)
    expect(await screen.findByRole('heading', { name: 'Registrieren' })).toBeInTheDocument()
  })

  it.each([
    ['Shop', 'Shop'],
    ['Community', 'Community'],
    ['Startseite', 'Spiele'],
  ])('a press on %s lights its entry and shows view %s', async (label, key) => {
    const { user } = start({ token: 'tok-a' })
    const nav = await portal()
    await user.click(within(nav).getByRole('button', { name: label }))
    expect(within(nav).getByRole('button', { current: 'page' })).toHaveTextContent(label)
    expect(screen.getByRole('main')).toHaveAttribute('data-view', key)
  })

  it('the trophy shows the achievements view, lighting no navigation entry', async () => {
    const { user } = start({ token: 'tok-a' })
    const nav = await portal()
    await user.click(screen.getByRole('button', { name: 'Erfolge' }))
    expect(screen.getByRole('main')).toHaveAttribute('data-view', 'Achievements')
    expect(within(nav).queryByRole('button', { current: 'page' })).not.toBeInTheDocument()
  })

  it('keeps the active view across sign-out and the next sign-in', async () => {
    const { user } = start({ token: 'tok-a', routes: { 'POST /login': json({ data: { token: 'tok-2', user: DEMO } }) } })
    await user.click(within(await portal()).getByRole('button', { name: 'Events' }))
    await signOut(user)
    await signIn(user)
    await portal()
    expect(screen.getByRole('main')).toHaveAttribute('data-view', 'Events')
  })

  // The main area is one scrolling element for every view.
  it.each([
    ['Vote', 'Community', 'Community'],
    ['Community', 'Startseite', 'Spiele'],
    ['Startseite', 'Erfolge', 'Achievements'],
  ])('a view chosen after %s scrolled down opens from its top: %s', async (first, next, key) => {
    const { user } = start({ token: 'tok-a' })
    await portal()
    await user.click(screen.getByRole('button', { name: new RegExp(`^${first}`) }))
    const main = screen.getByRole('main')
    main.scrollTop = 640
    await user.click(screen.getByRole('button', { name: new RegExp(`^${next}`) }))
    expect(main).toHaveAttribute('data-view', key)
    expect(main.scrollTop).toBe(0)
  })

  it('a render that chooses no other view keeps the scroll position', async () => {
    const { user } = start({ token: 'tok-a' })
    await user.click(within(await portal()).getByRole('button', { name: 'Community' }))
    const main = screen.getByRole('main')
    main.scrollTop = 300
    await user.click(within(screen.getByRole('banner')).getByRole('button', { name: 'Einstellungen' }))
    await screen.findAllByRole('dialog')
    expect(main.scrollTop).toBe(300)
  })

  it('the gear opens the settings dialog', async () => {
    const { user } = start({ token: 'tok-a' })
    await portal()
    const before = screen.queryAllByRole('dialog').length
    await user.click(within(screen.getByRole('banner')).getByRole('button', { name: 'Einstellungen' }))
    await waitFor(() => expect(screen.queryAllByRole('dialog').length).toBeGreaterThan(before))
  })
})

describe('App: a client installed', () => {
  const pending = {
    'download_state.json': {
      active_download: { manifestUrl: 'http://127.0.0.1/m.json', installPath: '/games/mop', client: 'mop', variant: 'full' },
    },
  }
  const pathReads = (calls: { cmd: string; payload: { key?: string } }[]) =>
    calls.filter((c) => c.cmd === 'plugin:store|get' && c.payload.key === 'mop_path').length

  it('stores the client path and makes the launch bar look again', async () => {
    const { user, store, backend } = start({ token: 'tok-a', files: structuredClone(pending), commands: { download_client: null } })
    await user.click(await screen.findByRole('button', { name: 'Fortsetzen' }))
    await waitFor(() => expect(store.files['settings.json']?.mop_path).toBe('/games/mop/Wow.exe'))
    await waitFor(() => expect(pathReads(backend.fake.calls)).toBe(2))
  })

  it('leaves the launch bar alone when the path cannot be stored', async () => {
    const store = fakeStore(structuredClone(pending))
    const setFailing: CommandTable = {
      'plugin:store|set': (payload: { key: string }) => {
        if (payload.key === 'mop_path') throw 'disk full'
        return (store.commands['plugin:store|set'] as (p: unknown) => unknown)(payload)
      },
    }
    const { user, backend } = start({ token: 'tok-a', store, commands: { download_client: null, ...setFailing } })
    await user.click(await screen.findByRole('button', { name: 'Fortsetzen' }))
    await waitFor(() => expect(console.error).toHaveBeenCalledWith('Client path save failed: disk full'))
    expect(pathReads(backend.fake.calls)).toBe(1)
  })

  it('a resume refused while another download runs shows the reason in the dialog and keeps the notice', async () => {
    const refused: CommandTable = {
      download_client: () => {
        throw 'Ein Download läuft bereits.'
      },
    }
    const { user, store } = start({ token: 'tok-a', files: structuredClone(pending), commands: refused })
    await user.click(await screen.findByRole('button', { name: 'Fortsetzen' }))
    const dialog = await screen.findByRole('dialog')
    expect(await within(dialog).findByRole('alert')).toHaveTextContent('Ein Download läuft bereits.')
    expect(store.files['download_state.json']?.active_download).toEqual(pending['download_state.json'].active_download)
    await user.click(within(dialog).getByRole('button', { name: 'Dialog schließen' }))
    expect(await screen.findByRole('button', { name: 'Fortsetzen' })).toBeInTheDocument()
  })
})
