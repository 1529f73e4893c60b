// The staff panel inside the whole front end: who is offered the "GM Panel" entry, and that a player never sees
// the panel, only "Kein Zugriff.", even with the view still chosen from an earlier staff sign-in.
import { render, screen, waitFor, within } from '@testing-library/react'
import userEvent from '@testing-library/user-event'
import { beforeEach, describe, expect, it, vi } from 'vitest'
import App from '../../App'
import { fakeCredentials, installBackend, json, type BackendRequest } from '../../api/testBackend'
import { fakeStore } from '../launcher/testing/fakeNative'
import { HITS } from './testing'

vi.setConfig({ testTimeout: 20_000 })

const USERS: Record<string, Record<string, unknown>> = {
  'tok-demo': { id: 1, name: 'demo', email: 'demo@beispiel.de' },
  'tok-gm': { id: 2, name: 'gamemaster', email: 'gm@beispiel.de', is_gm: true },
  'tok-admin': { id: 3, name: 'admin', email: 'admin@beispiel.de', is_admin: true, is_gm: true },
  'tok-helfer': { id: 4, name: 'helfer', email: 'support@beispiel.de', is_support: true },
}

const tokenOf = (request: BackendRequest) => (request.headers.authorization ?? '').replace(/^Bearer /, '')

function start(token: string) {
  const credentials = fakeCredentials(token)
  const store = fakeStore({})
  const backend = installBackend(
    {
      'GET /me': (request) => json({ ok: true, user: USERS[tokenOf(request)] }),
      'GET /dashboard': json({ ok: true, data: { user: {} } }),
      'GET /gm/users': json({ ok: true, data: HITS }),
      'POST /login': (request) => {
        const { identifier } = request.body as { identifier: string }
        return json({ data: { token: `tok-${identifier}`, user: USERS[`tok-${identifier}`] } })
      },
    },
    { ...store.commands, ...credentials.commands, check_realmlist: { found: true, value: 'x', is_correct: true, expected: 'x' } },
  )
  render(<App />)
  return { backend, events: userEvent.setup({ delay: null }) }
}

// The whole front end starts here; on a busy machine its first render takes a while.
const SLOW = { timeout: 5_000 }

const staffEntry = () => within(screen.getByRole('navigation')).queryByRole('button', { name: 'GM Panel' })
const accountButton = () => screen.getAllByRole('button').find((b) => b.hasAttribute('aria-haspopup')) as HTMLElement

beforeEach(() => {
  vi.spyOn(console, 'error').mockImplementation(() => {})
  window.localStorage.clear()
})

describe('the staff entry of the title bar', () => {
  it.each<[string, string, boolean]>([
    ['a player', 'tok-demo', false],
    ['a gamemaster', 'tok-gm', true],
    ['an admin', 'tok-admin', true],
    ['a supporter', 'tok-helfer', true],
  ])('%s: shown %s', async (_, token, shown) => {
    start(token)
    const name = String(USERS[token].name)
    await waitFor(() => expect(accountButton()).toHaveTextContent(name), SLOW)
    expect(staffEntry() !== null).toBe(shown)
  })
})

describe('the "GM Panel" view', () => {
  it('opens the panel for staff', async () => {
    const { events } = start('tok-gm')
    await waitFor(() => expect(staffEntry()).not.toBeNull(), SLOW)
    await events.click(staffEntry() as HTMLElement)
    expect(screen.getByRole('main')).toHaveAttribute('data-view', 'GM Panel')
    expect(within(screen.getByRole('main')).getByPlaceholderText('Name, E-Mail, ID, Charakter…')).toBeInTheDocument()
  })

  it('shows a player only "Kein Zugriff." in its centre, even with the view still chosen from a staff sign-in before', async () => {
    const { events, backend } = start('tok-admin')
    await waitFor(() => expect(staffEntry()).not.toBeNull(), SLOW)
    await events.click(staffEntry() as HTMLElement)
    await events.hover(accountButton())
    await events.click(screen.getByRole('menuitem', { name: 'Abmelden' }))

    await events.type(await screen.findByLabelText('Benutzername oder E-Mail', {}, SLOW), 'demo')
    await events.type(screen.getByLabelText('Passwort'), 'demo1234')
    await events.click(screen.getByRole('button', { name: 'Anmelden' }))
    await waitFor(() => expect(accountButton()).toHaveTextContent('demo'), SLOW)

    const main = screen.getByRole('main')
    expect(main).toHaveAttribute('data-view', 'GM Panel')
    expect(main).toHaveTextContent(/^Kein Zugriff\.$/)
    const note = within(main).getByText('Kein Zugriff.')
    expect(note).toHaveClass('text-[14px]', 'text-[#555]')
    expect(note.parentElement).toHaveClass('flex-1', 'items-center', 'justify-center')
    expect(within(main).queryByRole('button')).toBeNull()
    expect(staffEntry()).toBeNull()
    expect(backend.requests().filter((request) => request.path.startsWith('/gm/'))).toEqual([])
  })
})
