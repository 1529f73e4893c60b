import { act, configure, render, renderHook, screen, waitFor, within } from '@testing-library/react'
import userEvent from '@testing-library/user-event'
import { beforeEach, describe, expect, it, vi } from 'vitest'
import { fail, installBackend, json, text, type BackendAnswer } from '../../api/testBackend'
import { GmCharacterDialog } from './GmCharacterDialog'
import { useGmActions } from './useGmActions'

// Typing through the pointer and keyboard simulation is slow on a busy machine.
vi.setConfig({ testTimeout: 20_000 })
configure({ asyncUtilTimeout: 5_000 })

let consoleError: ReturnType<typeof vi.spyOn>
beforeEach(() => {
  consoleError = vi.spyOn(console, 'error').mockImplementation(() => {})
})

const TARGET = 'Ziel (z.B. dalaran, org, sw, shatt)'
const REASON = 'Grund (Pflicht)'

function renderDialog({ realm = 'nebelgrund', token = 'tok-gm' as string | null, onClose = vi.fn() } = {}) {
  const view = render(<GmCharacterDialog token={token} character="Falkenauge" realm={realm} onClose={onClose} />)
  return { ...view, onClose, events: userEvent.setup({ delay: null }) }
}

const field = (placeholder: string) => screen.getByPlaceholderText(placeholder)
const tab = (name: string) => screen.getByRole('button', { name })

async function teleportReady(events: ReturnType<typeof userEvent.setup>) {
  await events.type(field(TARGET), 'dalaran')
  await events.type(field(REASON), 'steckt fest')
}

describe('GmCharacterDialog', () => {
  it('shows the name and the realm label; a realm the table lacks is shown unchanged', () => {
    renderDialog({ realm: 'testrealm' })
    const dialog = screen.getByRole('dialog', { name: 'Falkenauge' })
    expect(within(dialog).getByRole('heading', { name: 'Falkenauge' })).toHaveClass('text-[#c8a030]')
    expect(within(dialog).getByText('testrealm')).toBeInTheDocument()
  })

  it('offers the four presets in order; a chip replaces the typed target', async () => {
    const { events } = renderDialog()
    const chips = ['dalaran', 'org', 'sw', 'shatt'].map((name) => screen.getByRole('button', { name }))
    expect(chips.map((chip) => chip.textContent)).toEqual(['dalaran', 'org', 'sw', 'shatt'])
    await events.type(field(TARGET), 'Eisenschmiede')
    await events.click(screen.getByRole('button', { name: 'shatt' }))
    expect(field(TARGET)).toHaveValue('shatt')
  })

  it('keeps each tab\'s fields while the other is shown', async () => {
    const { events } = renderDialog()
    await teleportReady(events)
    await events.click(tab('Mail / Items'))
    expect(tab('Mail / Items')).toHaveAttribute('aria-pressed', 'true')
    expect(screen.queryByPlaceholderText(TARGET)).toBeNull()
    // The mail's reason is its own field.
    expect(field(REASON)).toHaveValue('')
    await events.type(field('Betreff'), 'Hallo')
    await events.click(tab('Teleport'))
    expect(field(TARGET)).toHaveValue('dalaran')
    expect(field(REASON)).toHaveValue('steckt fest')
    await events.click(tab('Mail / Items'))
    expect(field('Betreff')).toHaveValue('Hallo')
    expect(field('Nachricht').tagName).toBe('TEXTAREA')
    expect(field('Nachricht')).toHaveAttribute('rows', '3')
  })

  it.each<[string, string]>([
    ['the other tab', 'Mail / Items'],
    ['the tab already chosen', 'Teleport'],
  ])('a press on %s clears the result but keeps the fields', async (_, press) => {
    installBackend({ 'POST /gm/soap/teleport': json({ ok: true, message: 'Charakter teleportiert.' }) })
    const { events } = renderDialog()
    await teleportReady(events)
    await events.click(screen.getByRole('button', { name: 'Teleportieren' }))
    expect(await screen.findByRole('status')).toHaveTextContent('Charakter teleportiert.')
    await events.click(tab(press))
    expect(screen.queryByRole('status')).toBeNull()
    await events.click(tab('Teleport'))
    expect(field(TARGET)).toHaveValue('dalaran')
  })

  // [case, answer, box role, text, console line]
  it.each<[string, BackendAnswer, 'status' | 'alert', string, string | null]>([
    ['a success with a message', json({ ok: true, message: 'Charakter teleportiert.' }), 'status', 'Charakter teleportiert.', null],
    ['a success without one', json({ ok: true }), 'status', 'Aktion ausgeführt.', null],
    ['a failure with a message', json({ ok: false, message: 'Unbekanntes Ziel.' }), 'alert', 'Unbekanntes Ziel.', null],
    ['a failure without one', json({ ok: false }), 'alert', 'Aktion fehlgeschlagen.', null],
    ['a 500 without ok', json({ message: 'Interner Serverfehler.' }, 500), 'alert', 'Interner Serverfehler.', null],
    ['ok that is not a boolean, a message that is no text', json({ ok: 'ja', message: 5 }), 'alert', 'Aktion fehlgeschlagen.', null],
    ['an error page', text('<html>502</html>', 502), 'alert', 'Server nicht erreichbar.', 'GM soap action failed: SyntaxError'],
    ['no connection', fail('connection refused'), 'alert', 'Server nicht erreichbar.', 'GM soap action failed: connection refused'],
  ])('%s', async (_, answer, role, shown, line) => {
    installBackend({ 'POST /gm/soap/teleport': answer })
    const { events } = renderDialog()
    await teleportReady(events)
    await events.click(screen.getByRole('button', { name: 'Teleportieren' }))
    const box = await screen.findByRole(role)
    expect(box).toHaveTextContent(shown)
    expect(box).toHaveClass(role === 'status' ? 'text-[#4ade80]' : 'text-[#f87171]')
    // The fields keep their text for another try.
    expect(field(TARGET)).toHaveValue('dalaran')
    expect(screen.getByRole('button', { name: 'Teleportieren' })).toBeEnabled()
    if (line === null) expect(consoleError).not.toHaveBeenCalled()
    else expect(consoleError).toHaveBeenCalledWith(expect.stringContaining(line))
  })

  it('turns the button\'s icon into a loader and disables both buttons while an action runs', async () => {
    let release: (answer: BackendAnswer) => void = () => {}
    const backend = installBackend({ 'POST /gm/soap/teleport': () => new Promise<BackendAnswer>((resolve) => (release = resolve)) })
    const { events } = renderDialog()
    await teleportReady(events)
    await events.click(screen.getByRole('button', { name: 'Teleportieren' }))
    await waitFor(() => expect(backend.requests()).toHaveLength(1))
    const button = screen.getByRole('button', { name: 'Teleportieren' })
    expect(button).toBeDisabled()
    expect(button.querySelector('svg.animate-spin')).not.toBeNull()
    await events.click(tab('Mail / Items'))
    expect(screen.getByRole('button', { name: 'Senden' })).toBeDisabled()
    release(json({ ok: true }))
    await waitFor(() => expect(screen.getByRole('button', { name: 'Senden' }).querySelector('svg.animate-spin')).toBeNull())
  })

  it('closes by the cross and by a press on the overlay, not by presses inside', async () => {
    const { events, onClose } = renderDialog()
    await events.click(screen.getByRole('dialog'))
    await events.click(field(TARGET))
    expect(onClose).not.toHaveBeenCalled()
    await events.click(screen.getByTestId('gm-dialog-overlay'))
    expect(onClose).toHaveBeenCalledTimes(1)
    await events.click(screen.getByRole('button', { name: 'Schließen' }))
    expect(onClose).toHaveBeenCalledTimes(2)
  })
})

describe('useGmActions', () => {
  it('sends nothing without a token and answers null', async () => {
    const backend = installBackend()
    const { result } = renderHook(() => useGmActions(null))
    let answers: unknown[] = []
    await act(async () => {
      answers = [
        await result.current.teleport({ realm: 'legion', character: 'x', location: 'sw', reason: 'r' }),
        await result.current.mail({ realm: 'legion', character: 'x', subject: 's', message: 'm', reason: 'r' }),
      ]
    })
    expect(answers).toEqual([null, null])
    expect(backend.requests()).toEqual([])
    expect(result.current.result).toBeNull()
  })

  it('answers the result it keeps, and clearResult forgets it', async () => {
    const backend = installBackend({ 'POST /gm/soap/mail': json({ ok: true, message: 'Post verschickt.' }) })
    const { result } = renderHook(() => useGmActions('tok-gm'))
    let answer: unknown
    await act(async () => {
      answer = await result.current.mail({ realm: 'legion', character: 'x', subject: 's', message: 'm', items: '', reason: 'r' })
    })
    expect(answer).toEqual({ ok: true, message: 'Post verschickt.' })
    expect(result.current.result).toEqual(answer)
    expect(backend.requestsTo('POST /gm/soap/mail')[0].body).toStrictEqual({ realm: 'legion', character: 'x', subject: 's', message: 'm', reason: 'r' })
    act(() => result.current.clearResult())
    expect(result.current.result).toBeNull()
  })
})
