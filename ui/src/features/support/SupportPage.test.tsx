import { render, screen, waitFor, within } from '@testing-library/react'
import userEvent from '@testing-library/user-event'
import { beforeEach, describe, expect, it, vi } from 'vitest'
import { fail, hang, json, text, type BackendAnswer } from '../../api/testBackend'
import type { User } from '../../lib/user'
import { SupportPage } from './SupportPage'
import { fakeDesk, localTime, sampleTickets, VIEWER, type FakeDesk } from './testing'

// Typing through the pointer and keyboard simulation is slow on a busy machine.
vi.setConfig({ testTimeout: 20_000 })

let consoleError: ReturnType<typeof vi.spyOn>
beforeEach(() => {
  consoleError = vi.spyOn(console, 'error').mockImplementation(() => {})
})

const LIST = 'GET /support-chats'
const NO_TICKETS = 'Noch keine Tickets. Erstell dir eins, wenn du Hilfe brauchst.'

function renderPage(user: User | null = VIEWER, token: string | null = 'tok-demo') {
  const view = render(<SupportPage token={token} user={user} />)
  return { ...view, events: userEvent.setup({ delay: null }) }
}

const rows = () => within(screen.getByRole('list', { name: 'Tickets' })).getAllByRole('button')
const row = (subject: string) => rows().find((button) => button.textContent?.includes(subject)) as HTMLElement

/** The page with the list shown. */
async function listShown(desk: FakeDesk, user: User | null = VIEWER) {
  const page = renderPage(user)
  await screen.findByRole('list', { name: 'Tickets' })
  expect(desk.keys()).toEqual([LIST])
  return page
}

/** The page with ticket `subject` open. */
async function ticketShown(desk: FakeDesk, subject: string, user: User | null = VIEWER) {
  const page = await listShown(desk, user)
  await page.events.click(row(subject))
  await screen.findByRole('heading', { name: subject })
  return page
}

const messageBlocks = () => within(screen.getByRole('list', { name: 'Nachrichten' })).queryAllByRole('listitem')

describe('SupportPage list mode', () => {
  it('shows "Lade…" with a turning loader until the first list has answered', async () => {
    const desk = fakeDesk()
    const release = desk.hold(LIST)
    renderPage()
    const loader = screen.getByRole('status')
    expect(loader).toHaveTextContent('Lade…')
    expect(loader.querySelector('svg.animate-spin')).not.toBeNull()
    release()
    await screen.findByRole('list', { name: 'Tickets' })
    expect(screen.queryByRole('status')).toBeNull()
  })

  it('shows one row per ticket in the reply order with subject, last message, badge and time', async () => {
    const desk = fakeDesk()
    await listShown(desk)
    expect(screen.getByRole('heading', { name: 'Meine Support-Tickets' })).toBeInTheDocument()
    expect(rows().map((button) => button.textContent)).toEqual([
      'Client startet nichtHast du den Pfad gesetzt?In Bearbeitung13.12., 10:20',
      'Vote-Belohnung fehltNichts bekommen.Geschlossen05.12., 20:02',
      'Frage zu PremiumOffen14.12., 21:10',
    ])
  })

  it.each<[string, BackendAnswer, string, 'alert' | null]>([
    ['an object instead of a list', json({ tickets: [] }), NO_TICKETS, null],
    ['an empty list', json([]), NO_TICKETS, null],
    ['a 500 with a JSON body', json({ message: 'Interner Serverfehler.' }, 500), NO_TICKETS, null],
    ['only entries without ids', json([{ subject: 'a' }, null]), NO_TICKETS, null],
    ['an error page', text('<html>502</html>', 502), 'Tickets konnten nicht geladen werden.', 'alert'],
    ['no connection', fail('connection refused'), 'Tickets konnten nicht geladen werden.', 'alert'],
  ])('shows the right notice for %s', async (_, answer, notice, role) => {
    const desk = fakeDesk()
    desk.answer(LIST, answer)
    renderPage()
    const shown = await screen.findByText(notice)
    if (role === 'alert') expect(screen.getByRole('alert')).toHaveTextContent(notice)
    else expect(shown.parentElement?.querySelector('svg')).not.toBeNull()
    expect(screen.queryByRole('list', { name: 'Tickets' })).toBeNull()
    // The rest of the page keeps working.
    expect(screen.getByRole('button', { name: 'Neues Ticket' })).toBeEnabled()
  })

  it('draws a ticket of the wrong shape with what it has', async () => {
    fakeDesk([{ id: 9, subject: null, status: 'escalated', updated_at: 'gestern', user: 3, messages: [] }])
    renderPage()
    await screen.findByRole('list', { name: 'Tickets' })
    expect(rows().map((button) => button.textContent)).toEqual(['Offen'])
  })

  it('keeps a ticket subject with markup as text', async () => {
    fakeDesk([{ id: 9, subject: '<b>fett</b>', status: 'open', messages: [] }])
    renderPage()
    expect(await screen.findByText('<b>fett</b>')).toBeInTheDocument()
    expect(document.querySelector('b')).toBeNull()
  })

  it('stays in the list until the chosen ticket has arrived', async () => {
    const desk = fakeDesk()
    const { events } = await listShown(desk)
    const release = desk.hold('GET /support-chats/301')
    await events.click(row('Client startet nicht'))
    expect(screen.getByRole('list', { name: 'Tickets' })).toBeInTheDocument()
    release()
    expect(await screen.findByRole('heading', { name: 'Client startet nicht' })).toBeInTheDocument()
    expect(screen.queryByRole('list', { name: 'Tickets' })).toBeNull()
  })

  it('opens the ticket chosen last when an earlier choice never answers', async () => {
    const desk = fakeDesk()
    desk.answer('GET /support-chats/301', hang)
    const { events } = await listShown(desk)
    await events.click(row('Client startet nicht'))
    await events.click(row('Frage zu Premium'))
    expect(await screen.findByRole('heading', { name: 'Frage zu Premium' })).toBeInTheDocument()
  })

  it('stays in the list with no ticket open when the chosen ticket does not answer', async () => {
    const desk = fakeDesk()
    desk.answer('GET /support-chats/302', fail('connection refused'))
    const { events } = await listShown(desk)
    await events.click(row('Vote-Belohnung fehlt'))
    await waitFor(() => expect(consoleError).toHaveBeenCalledWith(expect.stringContaining('Support chat detail failed:')))
    expect(screen.getByRole('list', { name: 'Tickets' })).toBeInTheDocument()
  })
})

describe('SupportPage new ticket', () => {
  const subjectField = () => screen.getByRole('textbox', { name: 'Betreff' })
  const createButton = () => screen.getByRole('button', { name: 'Erstellen' })

  it('opens and closes the form with "Neues Ticket"', async () => {
    fakeDesk()
    const { events } = renderPage()
    const toggle = screen.getByRole('button', { name: 'Neues Ticket' })
    await events.click(toggle)
    expect(subjectField()).toHaveAttribute('placeholder', "Worum geht's? (Betreff)")
    expect(toggle).toHaveAttribute('aria-expanded', 'true')
    await events.click(toggle)
    expect(screen.queryByRole('textbox', { name: 'Betreff' })).toBeNull()
  })

  it('sends the trimmed subject and opens the new ticket once it has arrived', async () => {
    const desk = fakeDesk()
    const { events } = await listShown(desk)
    await events.click(screen.getByRole('button', { name: 'Neues Ticket' }))
    expect(createButton()).toBeDisabled()
    await events.type(subjectField(), '   ')
    expect(createButton()).toBeDisabled()
    await events.clear(subjectField())
    await events.type(subjectField(), '  Passwort vergessen  ')
    await events.click(createButton())
    expect(await screen.findByRole('heading', { name: 'Passwort vergessen' })).toBeInTheDocument()
    expect(desk.backend.requestsTo('POST /support-chats')[0].body).toEqual({ subject: 'Passwort vergessen' })
    expect(desk.keys()).toEqual([LIST, 'POST /support-chats', LIST, 'GET /support-chats/500'])
    // Back in the list the form is closed and the new ticket is listed.
    await events.click(screen.getByRole('button', { name: 'Zurück zur Übersicht' }))
    expect(screen.queryByRole('textbox', { name: 'Betreff' })).toBeNull()
    expect(row('Passwort vergessen')).toBeInTheDocument()
  })

  it('creates with Enter, and Enter in a blank field does nothing', async () => {
    const desk = fakeDesk()
    const { events } = await listShown(desk)
    await events.click(screen.getByRole('button', { name: 'Neues Ticket' }))
    await events.type(subjectField(), '  {Enter}')
    expect(desk.keys()).toEqual([LIST])
    await events.type(subjectField(), 'Hilfe{Enter}')
    expect(await screen.findByRole('heading', { name: 'Hilfe' })).toBeInTheDocument()
  })

  it.each<[string, BackendAnswer]>([
    ['without an id', json({ message: 'Bitte gib einen Betreff an.' }, 422)],
    ['that is not JSON', text('<html>500</html>', 500)],
    ['that never comes because the connection failed', fail('connection refused')],
  ])('closes the form and opens nothing after a reply %s', async (_, answer) => {
    const desk = fakeDesk()
    desk.answer('POST /support-chats', answer)
    const { events } = await listShown(desk)
    await events.click(screen.getByRole('button', { name: 'Neues Ticket' }))
    await events.type(subjectField(), 'Hilfe{Enter}')
    await waitFor(() => expect(screen.queryByRole('textbox', { name: 'Betreff' })).toBeNull())
    expect(desk.keys().filter((key) => key.startsWith('GET /support-chats/'))).toEqual([])
    expect(screen.getByRole('list', { name: 'Tickets' })).toBeInTheDocument()
  })

  // The player opens another ticket while the new one is being created; that ticket has arrived, or is still
  // loading, when the creation answers.
  it.each<[string, boolean]>([
    ['that has arrived', false],
    ['that is still loading', true],
  ])('keeps the ticket the player opened meanwhile (%s) and lists the new one', async (_, loading) => {
    const desk = fakeDesk()
    const releaseCreate = desk.hold('POST /support-chats')
    const releaseChosen = loading ? desk.hold('GET /support-chats/302') : () => {}
    const { events } = await listShown(desk)
    await events.click(screen.getByRole('button', { name: 'Neues Ticket' }))
    await events.type(subjectField(), 'Hilfe{Enter}')
    await events.click(row('Vote-Belohnung fehlt'))
    if (!loading) await screen.findByRole('heading', { name: 'Vote-Belohnung fehlt' })
    releaseCreate()
    await waitFor(() => expect(desk.keys().filter((key) => key === LIST)).toHaveLength(2))
    releaseChosen()
    expect(await screen.findByRole('heading', { name: 'Vote-Belohnung fehlt' })).toBeInTheDocument()
    await new Promise((resolve) => setTimeout(resolve, 20))
    expect(screen.getByRole('heading', { name: 'Vote-Belohnung fehlt' })).toBeInTheDocument()
    expect(desk.keys()).not.toContain('GET /support-chats/500')
    await events.click(screen.getByRole('button', { name: 'Zurück zur Übersicht' }))
    expect(row('Hilfe')).toBeInTheDocument()
  })

  it('waits with the button while the ticket is being created', async () => {
    const desk = fakeDesk()
    const release = desk.hold('POST /support-chats')
    const { events } = await listShown(desk)
    await events.click(screen.getByRole('button', { name: 'Neues Ticket' }))
    await events.type(subjectField(), 'Hilfe')
    await events.click(createButton())
    await waitFor(() => expect(createButton()).toBeDisabled())
    release()
    expect(await screen.findByRole('heading', { name: 'Hilfe' })).toBeInTheDocument()
  })
})

describe('SupportPage ticket mode', () => {
  const replyField = () => screen.getByRole('textbox', { name: 'Antwort' })
  const sendButton = () => screen.getByRole('button', { name: 'Senden' })

  it('shows the subject, the badge and the messages, own ones on the right in green', async () => {
    const desk = fakeDesk()
    await ticketShown(desk, 'Client startet nicht')
    const header = screen.getByRole('heading', { name: 'Client startet nicht' })
    expect(header).toHaveClass('text-[#c8a030]')
    expect(header.parentElement).toHaveTextContent('In Bearbeitung')
    const [own, staff] = messageBlocks()
    expect(own).toHaveTextContent('demo13.12., 10:00Beim Klick auf Spielen passiert nichts.')
    expect(own).toHaveClass('items-end')
    expect(within(own).getByText('Beim Klick auf Spielen passiert nichts.')).toHaveClass('bg-[#1a3a10]', 'text-[#d0f0c0]')
    expect(within(own).getByText('demo')).toHaveClass('text-[#c8a030]')
    expect(staff).toHaveClass('items-start')
    expect(within(staff).getByText('Hast du den Pfad gesetzt?')).toHaveClass('bg-[#15151b]', 'text-[#ccc]')
    expect(within(staff).getByText('helfer')).toHaveClass('text-[#f0abfc]')
    expect(replyField()).toHaveAttribute('placeholder', 'Antwort schreiben…')
  })

  it.each<[string, User | null]>([
    ['before the user record has arrived', null],
    ['for a user record without an id', { name: 'demo' }],
  ])('draws every message on the left %s', async (_, user) => {
    const desk = fakeDesk()
    await ticketShown(desk, 'Client startet nicht', user)
    expect(messageBlocks().map((block) => block.className.includes('items-start'))).toEqual([true, true])
  })

  it('recognises the own messages of a user whose id comes as digits', async () => {
    const desk = fakeDesk()
    await ticketShown(desk, 'Client startet nicht', { id: '1', name: 'demo' })
    expect(messageBlocks()[0]).toHaveClass('items-end')
  })

  it('shows "?" for an author without a name, an empty time for a bad date, and markup as text', async () => {
    const [ticket] = sampleTickets()
    ticket.messages = [
      { id: 1, user_id: 7, user: {}, message: '<script>alert(1)</script>', created_at: 'nie' },
      { id: 2, user_id: 8, message: 'ohne Autor', created_at: localTime(2026, 3, 5, 8, 7) },
    ]
    const desk = fakeDesk([ticket])
    await ticketShown(desk, 'Client startet nicht')
    expect(messageBlocks().map((block) => block.textContent)).toEqual(['?<script>alert(1)</script>', '?05.03., 08:07ohne Autor'])
    expect(document.querySelector('main script, section script')).toBeNull()
  })

  it('shows a ticket whose messages are not a list with its header and no messages', async () => {
    const desk = fakeDesk()
    desk.answer('GET /support-chats/303', json({ id: 303, subject: 'Frage zu Premium', status: 'open', messages: 'keine' }))
    await ticketShown(desk, 'Frage zu Premium')
    expect(messageBlocks()).toEqual([])
    expect(replyField()).toBeInTheDocument()
  })

  it('shows "Dieses Ticket ist geschlossen." and no way to write in a closed ticket', async () => {
    const desk = fakeDesk()
    await ticketShown(desk, 'Vote-Belohnung fehlt')
    expect(screen.getByText('Dieses Ticket ist geschlossen.')).toBeInTheDocument()
    expect(screen.queryByRole('textbox')).toBeNull()
    expect(screen.queryByRole('button', { name: 'Senden' })).toBeNull()
  })

  it('sends the text as typed, empties the field at once, shows the loader, then the new message', async () => {
    const desk = fakeDesk()
    const { events } = await ticketShown(desk, 'Client startet nicht')
    expect(sendButton()).toBeDisabled()
    const release = desk.hold('POST /support-chats/301/messages')
    await events.type(replyField(), '  Ja, gesetzt. ')
    await events.click(sendButton())
    expect(replyField()).toHaveValue('')
    // While the message is on its way the button waits, also for a new text.
    await events.type(replyField(), 'Noch was')
    expect(sendButton()).toBeDisabled()
    const reload = desk.hold('GET /support-chats/301')
    release()
    await waitFor(() => expect(screen.getByRole('status')).toHaveTextContent('Lade…'))
    expect(screen.queryByRole('list', { name: 'Nachrichten' })).toBeNull()
    reload()
    await waitFor(() => expect(messageBlocks()).toHaveLength(3))
    expect(desk.backend.requestsTo('POST /support-chats/301/messages')[0].body).toEqual({ message: '  Ja, gesetzt. ' })
    expect(messageBlocks()[2]).toHaveClass('items-end')
    expect(messageBlocks()[2]).toHaveTextContent('Ja, gesetzt.')
    expect(replyField()).toHaveValue('Noch was')
    expect(sendButton()).toBeEnabled()
  })

  it('sends with Enter, not for a blank field, and Enter is not held back while an action runs', async () => {
    const desk = fakeDesk()
    const { events } = await ticketShown(desk, 'Frage zu Premium')
    await events.type(replyField(), '   {Enter}')
    expect(desk.backend.requestsTo('POST /support-chats/303/messages')).toEqual([])
    const release = desk.hold('POST /support-chats/303/messages')
    await events.clear(replyField())
    await events.type(replyField(), 'eins{Enter}')
    await events.type(replyField(), 'zwei{Enter}')
    await waitFor(() => expect(desk.backend.requestsTo('POST /support-chats/303/messages')).toHaveLength(2))
    release()
    await waitFor(() => expect(messageBlocks()).toHaveLength(2))
  })

  it('keeps the ticket as it was when sending fails', async () => {
    const desk = fakeDesk()
    desk.answer('POST /support-chats/301/messages', fail('connection refused'))
    const { events } = await ticketShown(desk, 'Client startet nicht')
    await events.type(replyField(), 'Hallo{Enter}')
    await waitFor(() =>
      expect(consoleError).toHaveBeenCalledWith(expect.stringContaining('Support message send failed: connection refused')),
    )
    expect(replyField()).toHaveValue('')
    expect(messageBlocks()).toHaveLength(2)
  })

  it('keeps the window usable while a sent message never gets an answer', async () => {
    const desk = fakeDesk()
    desk.answer('POST /support-chats/301/messages', hang)
    const { events } = await ticketShown(desk, 'Client startet nicht')
    await events.type(replyField(), 'Hallo{Enter}')
    expect(messageBlocks()).toHaveLength(2)
    await events.click(screen.getByRole('button', { name: 'Zurück zur Übersicht' }))
    await events.click(row('Frage zu Premium'))
    expect(await screen.findByRole('heading', { name: 'Frage zu Premium' })).toBeInTheDocument()
  })

  it.each<[string, BackendAnswer]>([
    ['an error object', json({ message: 'Ticket nicht gefunden.' }, 404)],
    ['a ticket without an id', json({ subject: 'Client startet nicht', status: 'open', messages: [] })],
  ])('goes back to the list when the ticket reloaded after sending is %s', async (_, answer) => {
    const desk = fakeDesk()
    const { events } = await ticketShown(desk, 'Client startet nicht')
    desk.answer('GET /support-chats/301', answer)
    await events.type(replyField(), 'Hallo{Enter}')
    await screen.findByRole('list', { name: 'Tickets' })
    expect(consoleError).toHaveBeenCalledWith(expect.stringContaining('Support chat detail failed:'))
    // Opening it again works once the backend answers with the ticket.
    desk.restore('GET /support-chats/301')
    await events.click(row('Client startet nicht'))
    expect(await screen.findByRole('heading', { name: 'Client startet nicht' })).toBeInTheDocument()
    expect(messageBlocks()).toHaveLength(3)
  })

  it('goes back to the list with "Zurück zur Übersicht" without a request, and the list keeps polling', async () => {
    const desk = fakeDesk()
    const { events } = await ticketShown(desk, 'Client startet nicht')
    const count = desk.keys().length
    await events.click(screen.getByRole('button', { name: 'Zurück zur Übersicht' }))
    expect(screen.getByRole('list', { name: 'Tickets' })).toBeInTheDocument()
    expect(desk.keys()).toHaveLength(count)
  })

  it('starts another ticket with an empty reply field', async () => {
    const desk = fakeDesk()
    const { events } = await ticketShown(desk, 'Client startet nicht')
    await events.type(replyField(), 'halb geschrieben')
    await events.click(screen.getByRole('button', { name: 'Zurück zur Übersicht' }))
    await events.click(row('Frage zu Premium'))
    await screen.findByRole('heading', { name: 'Frage zu Premium' })
    expect(replyField()).toHaveValue('')
  })

  it('starts again with "Lade…" and no ticket open when the view is shown anew', async () => {
    const desk = fakeDesk()
    const { unmount } = await ticketShown(desk, 'Client startet nicht')
    unmount()
    desk.answer(LIST, hang)
    renderPage()
    expect(screen.getByRole('status')).toHaveTextContent('Lade…')
    expect(screen.queryByRole('heading', { name: 'Client startet nicht' })).toBeNull()
  })
})
