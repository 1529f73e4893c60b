// The self-update as App wires it: the check at start (also on the sign-in screen), the strip in the portal
// above the header, and the launch bar's up-to-date note.
import { act, render, screen, waitFor } from '@testing-library/react'
import userEvent from '@testing-library/user-event'
import { beforeEach, describe, expect, it, vi } from 'vitest'
import App from './App'
import { fakeCredentials, installBackend, json } from './api/testBackend'
import { fakeStore } from './features/launcher/testing/fakeNative'
import type { CommandTable } from './test/fakeInternals'

vi.setConfig({ testTimeout: 20_000 })

const CHECK = 'plugin:updater|check'
const INSTALL = 'plugin:updater|download_and_install'
const RESTART = 'plugin:process|restart'
const RELEASE = { rid: 5, available: true, currentVersion: '1.0.3', version: '1.0.4' }
const DEMO = { id: 7, name: 'demo', email: 'demo@beispiel.de' }
const UP_TO_DATE = 'Hub ist auf aktuellem Stand'
const OFFER = 'Update verfügbar – Version 1.0.4'

function start(token: string | null, commands: CommandTable) {
  const backend = installBackend(
    {
      'GET /me': json({ ok: true, user: DEMO }),
      'GET /dashboard': json({ ok: true, data: { user: {} } }),
      'POST /login': json({ data: { token: 'tok-1', user: DEMO } }),
    },
    {
      ...fakeStore().commands,
      ...fakeCredentials(token).commands,
      check_realmlist: { found: true, value: 'x', is_correct: true, expected: 'x' },
      [RESTART]: null,
      ...commands,
    },
  )
  render(<App />)
  return { fake: backend.fake, user: userEvent.setup({ delay: null }) }
}

const portal = () => screen.findByRole('navigation')

beforeEach(() => {
  vi.spyOn(console, 'error').mockImplementation(() => {})
  vi.spyOn(console, 'log').mockImplementation(() => {})
  window.localStorage.clear()
})

describe('App: the self-update', () => {
  it.each<[string, CommandTable, { strip: boolean; note: boolean }]>([
    ['no newer release', { [CHECK]: null }, { strip: false, note: true }],
    ['a newer release', { [CHECK]: RELEASE }, { strip: true, note: false }],
    [
      'an unreachable endpoint',
      {
        [CHECK]: () => {
          throw 'Could not connect to server'
        },
      },
      { strip: false, note: false },
    ],
    ['a check still open', { [CHECK]: () => new Promise(() => {}) }, { strip: false, note: false }],
  ])('%s: the strip and the up-to-date note as the check answered', async (_, commands, expected) => {
    const { fake } = start('tok-a', commands)
    await portal()
    await waitFor(() => expect(fake.callsTo(CHECK)).toHaveLength(1))
    await act(async () => {})
    if (expected.strip) expect(await screen.findByText(OFFER)).toBeInTheDocument()
    else expect(screen.queryByText(OFFER)).not.toBeInTheDocument()
    if (expected.note) expect(await screen.findByText(UP_TO_DATE)).toBeInTheDocument()
    else expect(screen.queryByText(UP_TO_DATE)).not.toBeInTheDocument()
  })

  it('checks on the sign-in screen and shows the offer above the header after the sign-in, once', async () => {
    const { fake, user } = start(null, { [CHECK]: RELEASE })
    await screen.findByRole('heading', { name: 'Anmelden' })
    await waitFor(() => expect(fake.callsTo(CHECK)).toHaveLength(1))
    expect(screen.queryByText(OFFER)).not.toBeInTheDocument()

    await user.type(screen.getByLabelText('Benutzername oder E-Mail'), 'demo')
    await user.type(screen.getByLabelText('Passwort'), 'demo1234')
    await user.click(screen.getByRole('button', { name: 'Anmelden' }))
    await portal()
    const strip = (await screen.findByText(OFFER)).closest('[role="status"]') as HTMLElement
    const after = strip.compareDocumentPosition(screen.getByRole('navigation'))
    expect(after & Node.DOCUMENT_POSITION_FOLLOWING).toBeTruthy()
    expect(fake.callsTo(CHECK)).toHaveLength(1)
  })

  it('installs on press with a live percentage, restarts, and after a failure offers the release again', async () => {
    let settle: { resolve(v: null): void; reject(e: unknown): void } | null = null
    const { fake, user } = start('tok-a', {
      [CHECK]: RELEASE,
      [INSTALL]: () => new Promise((resolve, reject) => (settle = { resolve, reject })),
    })
    await user.click(await screen.findByRole('button', { name: 'Jetzt installieren' }))
    await waitFor(() => expect(fake.callsTo(INSTALL)).toHaveLength(1))
    const { rid, onEvent } = fake.callsTo(INSTALL)[0] as { rid: number; onEvent: number }
    expect(rid).toBe(RELEASE.rid)
    act(() => fake.runCallback(onEvent, { event: 'Started', data: { contentLength: 200 } }))
    act(() => fake.runCallback(onEvent, { event: 'Progress', data: { chunkLength: 50 } }))
    expect(screen.getByText('Update wird heruntergeladen... 25%')).toBeInTheDocument()
    expect(screen.queryByRole('button', { name: 'Jetzt installieren' })).not.toBeInTheDocument()

    await act(async () => settle?.reject('the signature was made with another key'))
    expect(await screen.findByRole('button', { name: 'Jetzt installieren' })).toBeInTheDocument()
    expect(console.error).toHaveBeenCalledWith('Update install failed: the signature was made with another key')
    expect(screen.getByRole('alert')).toHaveTextContent(
      'Update fehlgeschlagen: the signature was made with another key',
    )
    expect(fake.callsTo(RESTART)).toHaveLength(0)

    await user.click(screen.getByRole('button', { name: 'Jetzt installieren' }))
    await waitFor(() => expect(fake.callsTo(INSTALL)).toHaveLength(2))
    expect(screen.queryByText(/Update fehlgeschlagen/)).not.toBeInTheDocument()
    await act(async () => settle?.resolve(null))
    await waitFor(() => expect(fake.callsTo(RESTART)).toHaveLength(1))
  })
})
