import { act, render, screen, waitFor, within } from '@testing-library/react'
import userEvent from '@testing-library/user-event'
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
import { fail, hang, json, text, type BackendAnswer } from '../../../api/testBackend'
import { StaffTicketsView } from './StaffTicketsView'
import { fakeDesk, localTime, queueTickets, STAFF, type FakeDesk, type WireTicket } from './testing'

// Typing through the pointer and keyboard simulation is slow on a busy machine.
vi.setConfig({ testTimeout: 20_000 })

let consoleError: ReturnType<typeof vi.spyOn>
beforeEach(() => {
  consoleError = vi.spyOn(console, 'error').mockImplementation(() => {})
})

const LIST = 'GET /support-chats'
const POLL_MS = 30_000
const FAILED = 'Tickets konnten nicht geladen werden.'
const EMPTY = 'Keine Tickets in dieser Ansicht.'
const CHOOSE = 'Ticket aus der Liste wählen.'

function renderView(token: string | null = 'tok-helfer') {
  const view = render(<StaffTicketsView token={token} />)
  return { ...view, events: userEvent.setup({ delay: null }) }
}

const counters = () =>
  Object.fromEntries(
    screen
      .getAllByRole('term')
      .map((term) => [term.textContent, term.nextElementSibling?.textContent]),
  )
const ticketList = () => screen.queryByRole('list', { name: 'Tickets' })
const rows = () => within(ticketList()!).getAllByRole('button')
const rowTexts = () => rows().map((button) => button.textContent)
const subjects = () => rows().map((button) => button.querySelector('span > span')?.textContent)
const row = (subject: string) => rows().find((button) => button.textContent?.includes(subject)) as HTMLElement
const listPanel = () => screen.getByRole('group', { name: 'Filter' }).nextElementSibling as HTMLElement
const detail = () => screen.getByRole('complementary', { name: 'Ticket' })
const filterButton = (label: string) => within(screen.getByRole('group', { name: 'Filter' })).getByRole('button', { name: label })
const messageBlocks = () => within(detail()).queryAllByRole('listitem')
const assignButton = () => within(detail()).getByRole('button', { name: 'Mir zuweisen' })
const closeButton = () => within(detail()).getByRole('button', { name: 'Schließen' })
const replyField = () => within(detail()).queryByRole('textbox', { name: 'Antwort' })
const sendButton = () => within(detail()).getByRole('button', { name: 'Senden' })
const logged = (line: string) => expect(consoleError).toHaveBeenCalledWith(expect.stringContaining(line))

/** The view with the first list shown. */
async function listShown(desk: FakeDesk) {
  const view = renderView()
  await waitFor(() => expect(ticketList()).not.toBeNull())
  expect(desk.keys()).toEqual([LIST])
  return view
}

/** The view with ticket `subject` open. */
async function ticketShown(desk: FakeDesk, subject: string) {
  const view = await listShown(desk)
  await view.events.click(row(subject))
  await within(detail()).findByRole('heading', { name: subject })
  return view
}

function ticketsWith(statuses: unknown[]): WireTicket[] {
  return statuses.map((status, i) => ({
    id: i + 1,
    subject: `Ticket ${i + 1}`,
    status,
    updated_at: localTime(2026, 12, 1 + i, 12, 0),
    user: { name: 'demo' },
    messages: [],
  }))
}

describe('StaffTicketsView counters', () => {
  it('counts every ticket of the queue, not only the visible ones', async () => {
    const desk = fakeDesk()
    const { events } = await listShown(desk)
    expect(counters()).toEqual({ Offen: '2', 'In Bearbeitung': '1', Gesamt: '4' })
    await events.click(filterButton('Geschlossen'))
    expect(counters()).toEqual({ Offen: '2', 'In Bearbeitung': '1', Gesamt: '4' })
  })

  it.each<[string, unknown[], Record<string, string>]>([
    ['open, open, in progress, closed', ['open', 'open', 'in_progress', 'closed'], { Offen: '2', 'In Bearbeitung': '1', Gesamt: '4' }],
    ['statuses outside the table', ['escalated', null, 7, 'open'], { Offen: '1', 'In Bearbeitung': '0', Gesamt: '4' }],
    ['no tickets', [], { Offen: '0', 'In Bearbeitung': '0', Gesamt: '0' }],
  ])('%s', async (_, statuses, expected) => {
    fakeDesk(ticketsWith(statuses))
    renderView()
    await waitFor(() => expect(screen.queryByRole('status')).toBeNull())
    expect(counters()).toEqual(expected)
  })

  it('counts a ticket that the reply names twice once, and draws it once', async () => {
    const desk = fakeDesk()
    const [first] = queueTickets()
    desk.answer(LIST, json([first, first, { ...first, status: 'open' }, ...queueTickets().slice(1)]))
    renderView()
    await waitFor(() => expect(ticketList()).not.toBeNull())
    expect(counters()).toEqual({ Offen: '2', 'In Bearbeitung': '1', Gesamt: '4' })
    expect(subjects().filter((s) => s === 'Vote-Belohnung fehlt')).toHaveLength(1)
  })

  it('counts the last list held while a failed poll shows its failure text', async () => {
    vi.useFakeTimers()
    try {
      const desk = fakeDesk()
      renderView()
      await act(() => vi.advanceTimersByTimeAsync(0))
      desk.answer(LIST, fail('connection refused'))
      await act(() => vi.advanceTimersByTimeAsync(POLL_MS))
      expect(within(listPanel()).getByRole('alert')).toHaveTextContent(FAILED)
      expect(counters()).toEqual({ Offen: '2', 'In Bearbeitung': '1', Gesamt: '4' })
    } finally {
      vi.useRealTimers()
    }
  })
})

describe('StaffTicketsView filter and order', () => {
  it('shows the rows newest change first with owner, assignment, badge and time', async () => {
    const desk = fakeDesk()
    await listShown(desk)
    expect(rowTexts()).toEqual([
      'Charakter hängt festspieler6 · niemand zugewiesenOffen15.12., 07:40',
      'Gildenbank zeigt falsche Gegenständespieler5 · niemand zugewiesenOffen14.12., 21:10',
      'Client startet nichtdemo · zugewiesen: helferIn Bearbeitung13.12., 10:20',
      'Vote-Belohnung fehltdemo · zugewiesen: gamemasterGeschlossen05.12., 20:02',
    ])
  })

  it.each<[string, string[]]>([
    ['Alle', ['Charakter hängt fest', 'Gildenbank zeigt falsche Gegenstände', 'Client startet nicht', 'Vote-Belohnung fehlt']],
    ['Offen', ['Charakter hängt fest', 'Gildenbank zeigt falsche Gegenstände']],
    ['In Bearbeitung', ['Client startet nicht']],
    ['Geschlossen', ['Vote-Belohnung fehlt']],
  ])('the filter "%s" shows only its tickets and asks for nothing', async (label, expected) => {
    const desk = fakeDesk()
    const { events } = await listShown(desk)
    await events.click(filterButton(label))
    expect(subjects()).toEqual(expected)
    expect(filterButton(label)).toHaveAttribute('aria-pressed', 'true')
    expect(filterButton(label)).toHaveClass('text-[#f0abfc]', 'border-[#e879f9]/40', 'bg-[#e879f9]/10')
    expect(screen.getAllByRole('button', { pressed: true })).toHaveLength(1)
    expect(desk.keys()).toEqual([LIST])
  })

  it('shows a ticket with a status outside the table only under "Alle", with the badge "Offen"', async () => {
    fakeDesk(ticketsWith(['escalated']))
    const { events } = renderView()
    await waitFor(() => expect(ticketList()).not.toBeNull())
    expect(rowTexts()).toEqual(['Ticket 1demo · niemand zugewiesenOffen01.12., 12:00'])
    for (const label of ['Offen', 'In Bearbeitung', 'Geschlossen']) {
      await events.click(filterButton(label))
      expect(within(listPanel()).getByText(EMPTY)).toBeInTheDocument()
    }
  })

  it('shows the empty notice with its icon for a filter no ticket passes, the counters unchanged', async () => {
    fakeDesk(ticketsWith(['open', 'in_progress']))
    const { events } = renderView()
    await waitFor(() => expect(ticketList()).not.toBeNull())
    await events.click(filterButton('Geschlossen'))
    const notice = within(listPanel()).getByText(EMPTY)
    expect(notice.parentElement?.querySelector('svg')).not.toBeNull()
    expect(counters()).toEqual({ Offen: '1', 'In Bearbeitung': '1', Gesamt: '2' })
  })

  it('orders by the time of the last change; equal times keep the reply order, unreadable times come last', async () => {
    const same = localTime(2026, 12, 10, 9, 0)
    const entry = (id: number, updated_at: unknown): WireTicket => ({ id, subject: `T${id}`, status: 'open', updated_at, messages: [] })
    fakeDesk([entry(1, 'nie'), entry(2, same), entry(3, localTime(2026, 12, 11, 9, 0)), entry(4, null), entry(5, same), entry(6, same)])
    renderView()
    await waitFor(() => expect(ticketList()).not.toBeNull())
    expect(subjects()).toEqual(['T3', 'T2', 'T5', 'T6', 'T1', 'T4'])
  })

  it('draws subjects and names with markup as text', async () => {
    fakeDesk([{ id: 1, subject: '<b>fett</b>', status: 'open', user: { name: '<i>x</i>' }, supporter: { name: '<u>y</u>' }, messages: [] }])
    renderView()
    expect(await screen.findByText('<b>fett</b>')).toBeInTheDocument()
    expect(row('<b>fett</b>')).toHaveTextContent('<i>x</i> · zugewiesen: <u>y</u>')
    expect(document.querySelector('b, i, u')).toBeNull()
  })

  it.each<[string, unknown, unknown, string]>([
    ['a supporter without a name', { name: 'demo' }, {}, 'demo · niemand zugewiesen'],
    ['a supporter with an empty name', { name: 'demo' }, { name: '' }, 'demo · niemand zugewiesen'],
    ['a supporter that is not a record', { name: 'demo' }, 'helfer', 'demo · niemand zugewiesen'],
    ['an owner without a name', null, { name: 'helfer' }, '? · zugewiesen: helfer'],
  ])('names %s', async (_, user, supporter, line) => {
    fakeDesk([{ id: 1, subject: 'T', status: 'open', user, supporter, messages: [] }])
    renderView()
    await waitFor(() => expect(ticketList()).not.toBeNull())
    expect(rows()[0]).toHaveTextContent(line)
  })
})

describe('StaffTicketsView detail', () => {
  it('shows the hint until a ticket is chosen, then its chat, with its row marked', async () => {
    const desk = fakeDesk()
    const { events } = await listShown(desk)
    expect(detail()).toHaveTextContent(CHOOSE)
    await events.click(row('Client startet nicht'))
    const heading = await within(detail()).findByRole('heading', { name: 'Client startet nicht' })
    expect(heading).toHaveClass('text-[#c8a030]', 'text-[11px]')
    expect(heading.parentElement).toHaveTextContent('In Bearbeitung')
    expect(within(detail()).getByText('von demo')).toBeInTheDocument()
    expect(messageBlocks().map((block) => block.textContent)).toEqual([
      'demo13.12., 10:00Beim Klick auf Spielen passiert nichts.',
      'helfer13.12., 10:20Hast du den Pfad gesetzt?',
    ])
    // Every message is drawn alike on the left; only the name's colour tells staff apart.
    for (const block of messageBlocks()) expect(block).toHaveClass('items-start')
    expect(within(messageBlocks()[0]).getByText('demo')).toHaveClass('text-[#c8a030]')
    expect(within(messageBlocks()[1]).getByText('helfer')).toHaveClass('text-[#f0abfc]')
    expect(row('Client startet nicht')).toHaveAttribute('aria-current', 'true')
    expect(row('Client startet nicht')).toHaveClass('bg-[#e879f9]/5')
    expect(rows().filter((button) => button.hasAttribute('aria-current'))).toHaveLength(1)
    expect(replyField()).toHaveAttribute('placeholder', 'Antwort schreiben…')
    expect(desk.keys()).toEqual([LIST, 'GET /support-chats/301'])
  })

  it('shows the loader in place of the detail while another ticket is being opened', async () => {
    const desk = fakeDesk()
    const { events } = await ticketShown(desk, 'Client startet nicht')
    const release = desk.hold('GET /support-chats/303')
    await events.click(row('Gildenbank zeigt falsche Gegenstände'))
    expect(within(detail()).getByRole('status')).toHaveTextContent('Lade…')
    expect(within(detail()).queryByRole('heading')).toBeNull()
    release()
    expect(await within(detail()).findByRole('heading', { name: 'Gildenbank zeigt falsche Gegenstände' })).toBeInTheDocument()
  })

  it('shows "?" for an author without a name, an empty time for a bad date, and markup as text', async () => {
    const [ticket] = queueTickets()
    ticket.messages = [
      { id: 1, user_id: 7, user: {}, message: '<script>alert(1)</script>', created_at: 'nie' },
      { id: 2, user_id: 8, message: 'ohne Autor', created_at: localTime(2026, 3, 5, 8, 7) },
    ]
    const desk = fakeDesk([ticket])
    await ticketShown(desk, 'Vote-Belohnung fehlt')
    expect(messageBlocks().map((block) => block.textContent)).toEqual(['?<script>alert(1)</script>', '?05.03., 08:07ohne Autor'])
    expect(detail().querySelector('script')).toBeNull()
  })

  it('keeps the open ticket open when the filter hides its row', async () => {
    const desk = fakeDesk()
    const { events } = await ticketShown(desk, 'Client startet nicht')
    await events.click(filterButton('Geschlossen'))
    expect(subjects()).toEqual(['Vote-Belohnung fehlt'])
    expect(within(detail()).getByRole('heading', { name: 'Client startet nicht' })).toBeInTheDocument()
  })

  it('keeps the draft with its ticket: another ticket starts empty, the first gets it back', async () => {
    const desk = fakeDesk()
    const { events } = await ticketShown(desk, 'Client startet nicht')
    await events.type(replyField()!, 'halb geschrieben')
    await events.click(row('Gildenbank zeigt falsche Gegenstände'))
    await within(detail()).findByRole('heading', { name: 'Gildenbank zeigt falsche Gegenstände' })
    expect(replyField()).toHaveValue('')
    await events.click(row('Client startet nicht'))
    await within(detail()).findByRole('heading', { name: 'Client startet nicht' })
    expect(replyField()).toHaveValue('halb geschrieben')
  })
})

describe('StaffTicketsView actions', () => {
  it('assigns the open ticket, then reloads the list and the ticket, and shows what they say', async () => {
    const desk = fakeDesk()
    const { events } = await ticketShown(desk, 'Gildenbank zeigt falsche Gegenstände')
    const requests = desk.from()
    const release = desk.hold('POST /support-chats/303/assign')
    await events.click(assignButton())
    await waitFor(() => expect(assignButton()).toBeDisabled())
    expect(closeButton()).toBeDisabled()
    release()
    await waitFor(() => expect(within(detail()).getByRole('heading').parentElement).toHaveTextContent('In Bearbeitung'))
    expect(requests()).toEqual(['POST /support-chats/303/assign', LIST, 'GET /support-chats/303'])
    const [assign] = desk.backend.requestsTo('POST /support-chats/303/assign')
    expect([assign.body, assign.headers['content-type']]).toEqual([null, undefined])
    // The assignment moved the ticket to the top of the list.
    expect(rowTexts()[0]).toContain('Gildenbank zeigt falsche Gegenständespieler5 · zugewiesen: helferIn Bearbeitung')
    expect(counters()).toEqual({ Offen: '1', 'In Bearbeitung': '2', Gesamt: '4' })
    expect(assignButton()).toBeEnabled()
  })

  it('sends the assignment again for a ticket that is already assigned', async () => {
    const desk = fakeDesk()
    const { events } = await ticketShown(desk, 'Vote-Belohnung fehlt')
    await events.click(assignButton())
    await waitFor(() => expect(desk.backend.requestsTo('GET /support-chats/302')).toHaveLength(2))
    await events.click(assignButton())
    await waitFor(() => expect(desk.backend.requestsTo('GET /support-chats/302')).toHaveLength(3))
    expect(desk.backend.requestsTo('POST /support-chats/302/assign')).toHaveLength(2)
    // The backend keeps it closed; the view shows what the reloaded ticket says.
    expect(within(detail()).getByRole('heading').parentElement).toHaveTextContent('Geschlossen')
    expect(row('Vote-Belohnung fehlt')).toHaveTextContent('zugewiesen: helfer')
  })

  it('closes the open ticket under "Offen": the row leaves, the detail stays with both buttons and no field', async () => {
    const desk = fakeDesk()
    const { events } = await listShown(desk)
    await events.click(filterButton('Offen'))
    await events.click(row('Charakter hängt fest'))
    await within(detail()).findByRole('heading', { name: 'Charakter hängt fest' })
    const requests = desk.from()
    await events.click(closeButton())
    await waitFor(() => expect(subjects()).toEqual(['Gildenbank zeigt falsche Gegenstände']))
    await waitFor(() => expect(within(detail()).queryByRole('status')).toBeNull())
    expect(requests()).toEqual(['PATCH /support-chats/305/status', LIST, 'GET /support-chats/305'])
    expect(desk.backend.requestsTo('PATCH /support-chats/305/status')[0].body).toEqual({ status: 'closed' })
    expect(within(detail()).getByRole('heading').parentElement).toHaveTextContent('Geschlossen')
    expect(assignButton()).toBeEnabled()
    expect(closeButton()).toBeEnabled()
    expect(replyField()).toBeNull()
    expect(detail()).not.toHaveTextContent('Dieses Ticket ist geschlossen.')
    expect(counters()).toEqual({ Offen: '1', 'In Bearbeitung': '1', Gesamt: '4' })
  })

  it('offers both buttons on a closed ticket, and closing it again sends "closed" again', async () => {
    const desk = fakeDesk()
    const { events } = await ticketShown(desk, 'Vote-Belohnung fehlt')
    expect(replyField()).toBeNull()
    await events.click(closeButton())
    await waitFor(() => expect(desk.backend.requestsTo('GET /support-chats/302')).toHaveLength(2))
    expect(desk.backend.requestsTo('PATCH /support-chats/302/status').map((request) => request.body)).toEqual([{ status: 'closed' }])
  })

  it('sends the answer as typed, empties the field at once, then reloads the ticket and the list', async () => {
    const desk = fakeDesk()
    const { events } = await ticketShown(desk, 'Client startet nicht')
    expect(sendButton()).toBeDisabled()
    await events.type(replyField()!, '   ')
    expect(sendButton()).toBeDisabled()
    await events.clear(replyField()!)
    const requests = desk.from()
    const release = desk.hold('POST /support-chats/301/messages')
    await events.type(replyField()!, '  Schau in den Ordner. ')
    await events.click(sendButton())
    expect(replyField()).toHaveValue('')
    await events.type(replyField()!, 'Noch was')
    expect(sendButton()).toBeDisabled()
    expect(assignButton()).toBeDisabled()
    release()
    await waitFor(() => expect(messageBlocks()).toHaveLength(3))
    await waitFor(() => expect(sendButton()).toBeEnabled())
    expect(requests()).toEqual(['POST /support-chats/301/messages', 'GET /support-chats/301', LIST])
    expect(desk.backend.requestsTo('POST /support-chats/301/messages')[0].body).toEqual({ message: '  Schau in den Ordner. ' })
    expect(messageBlocks()[2]).toHaveTextContent(`${STAFF.name}`)
    expect(messageBlocks()[2]).toHaveTextContent('Schau in den Ordner.')
    expect(replyField()).toHaveValue('Noch was')
  })

  it('sends with Enter, not for a blank field', async () => {
    const desk = fakeDesk()
    const { events } = await ticketShown(desk, 'Gildenbank zeigt falsche Gegenstände')
    await events.type(replyField()!, '  {Enter}')
    expect(desk.backend.requestsTo('POST /support-chats/303/messages')).toEqual([])
    await events.clear(replyField()!)
    await events.type(replyField()!, 'Wir schauen nach.{Enter}')
    expect(replyField()).toHaveValue('')
    await waitFor(() => expect(messageBlocks()).toHaveLength(2))
    expect(messageBlocks()[1]).toHaveTextContent('Wir schauen nach.')
  })

  it.each<[string, string, () => HTMLElement, string]>([
    ['the assignment', 'POST /support-chats/301/assign', assignButton, 'Ticket assign failed: connection refused'],
    ['closing', 'PATCH /support-chats/301/status', closeButton, 'Ticket status update failed: connection refused'],
  ])('leaves the list and the ticket as they were when %s fails', async (_, key, button, line) => {
    const desk = fakeDesk()
    desk.answer(key, fail('connection refused'))
    const { events } = await ticketShown(desk, 'Client startet nicht')
    const before = rowTexts()
    const requests = desk.from()
    await events.click(button())
    await waitFor(() => logged(line))
    await waitFor(() => expect(button()).toBeEnabled())
    expect(requests()).toEqual([key])
    expect(rowTexts()).toEqual(before)
    expect(within(detail()).getByRole('heading').parentElement).toHaveTextContent('In Bearbeitung')
    expect(replyField()).not.toBeNull()
  })

  it('leaves the ticket as it was when the answer fails, its text already gone', async () => {
    const desk = fakeDesk()
    desk.answer('POST /support-chats/301/messages', fail('error sending request'))
    const { events } = await ticketShown(desk, 'Client startet nicht')
    await events.type(replyField()!, 'Hallo{Enter}')
    await waitFor(() => logged('Support message send failed: error sending request'))
    expect(replyField()).toHaveValue('')
    expect(messageBlocks()).toHaveLength(2)
  })

  it.each<[string, BackendAnswer]>([
    ['an error status with a JSON body', json({ message: 'Keine Berechtigung.' }, 403)],
    ['an error page', text('<html>500</html>', 500)],
  ])('counts an action answered with %s as done and reloads', async (_, answer) => {
    const desk = fakeDesk()
    desk.answer('POST /support-chats/301/assign', answer)
    const { events } = await ticketShown(desk, 'Client startet nicht')
    const requests = desk.from()
    await events.click(assignButton())
    await waitFor(() => expect(requests()).toEqual(['POST /support-chats/301/assign', LIST, 'GET /support-chats/301']))
    await waitFor(() => expect(assignButton()).toBeEnabled())
    expect(consoleError).not.toHaveBeenCalled()
  })

  it('keeps the buttons waiting while an action never gets an answer, and the list still works', async () => {
    const desk = fakeDesk()
    desk.answer('PATCH /support-chats/301/status', hang)
    const { events } = await ticketShown(desk, 'Client startet nicht')
    await events.click(closeButton())
    await waitFor(() => expect(closeButton()).toBeDisabled())
    await events.click(filterButton('Offen'))
    expect(subjects()).toEqual(['Charakter hängt fest', 'Gildenbank zeigt falsche Gegenstände'])
    await events.click(row('Charakter hängt fest'))
    expect(await within(detail()).findByRole('heading', { name: 'Charakter hängt fest' })).toBeInTheDocument()
  })
})

describe('StaffTicketsView polling', () => {
  beforeEach(() => {
    vi.useFakeTimers()
  })
  afterEach(() => {
    vi.useRealTimers()
  })

  const advance = (ms: number) =>
    act(async () => {
      await vi.advanceTimersByTimeAsync(ms)
    })

  it('asks for the list at once and every 30 s while shown, and never after it is gone', async () => {
    const desk = fakeDesk()
    const { unmount } = renderView()
    await advance(0)
    expect(desk.keys()).toEqual([LIST])
    expect(desk.backend.requestsTo(LIST)[0].headers.authorization).toBe('Bearer tok-helfer')
    await advance(POLL_MS - 1)
    expect(desk.keys()).toHaveLength(1)
    await advance(1)
    expect(desk.keys()).toEqual([LIST, LIST])
    await advance(POLL_MS)
    expect(desk.keys()).toEqual([LIST, LIST, LIST])
    unmount()
    await advance(5 * POLL_MS)
    expect(desk.keys()).toHaveLength(3)
  })

  it('follows each new list reply with the rows and the counters, and never polls the open ticket', async () => {
    const desk = fakeDesk()
    renderView()
    await advance(0)
    act(() => rows()[0].click())
    await advance(0)
    expect(within(detail()).getByRole('heading', { name: 'Charakter hängt fest' })).toBeInTheDocument()
    desk.tickets.push({ id: 306, subject: 'Neu', status: 'open', updated_at: localTime(2026, 12, 16, 8, 0), user: { name: 'demo' }, messages: [] })
    desk.tickets.find((ticket) => ticket.id === 305)!.status = 'closed'
    await advance(POLL_MS)
    expect(subjects()[0]).toBe('Neu')
    expect(counters()).toEqual({ Offen: '2', 'In Bearbeitung': '1', Gesamt: '5' })
    // The open ticket is not asked for again: its badge still shows what it said when it was opened.
    expect(desk.keys().filter((key) => key !== LIST)).toEqual(['GET /support-chats/305'])
    expect(within(detail()).getByRole('heading').parentElement).toHaveTextContent('Offen')
  })

  it('shows the failure text after a failed poll until a later poll brings the list back', async () => {
    const desk = fakeDesk()
    renderView()
    await advance(0)
    desk.answer(LIST, text('<html>502</html>', 502))
    await advance(POLL_MS)
    expect(within(listPanel()).getByRole('alert')).toHaveTextContent(FAILED)
    expect(ticketList()).toBeNull()
    desk.restore(LIST)
    await advance(POLL_MS)
    expect(within(listPanel()).queryByRole('alert')).toBeNull()
    expect(rows()).toHaveLength(4)
  })

  it('starts again with "Lade…", the filter "Alle" and no ticket open when shown anew', async () => {
    const desk = fakeDesk()
    const first = renderView()
    await advance(0)
    act(() => filterButton('Offen').click())
    act(() => rows()[0].click())
    await advance(0)
    first.unmount()
    desk.answer(LIST, hang)
    renderView()
    await advance(0)
    expect(within(listPanel()).getByRole('status')).toHaveTextContent('Lade…')
    expect(detail()).toHaveTextContent(CHOOSE)
    expect(filterButton('Alle')).toHaveAttribute('aria-pressed', 'true')
  })
})

describe('StaffTicketsView bad input', () => {
  it.each<[string, BackendAnswer, { shows: 'failed' | 'empty' | 'loading' | string[]; total: string; line: string | null }]>([
    ['a body that is not JSON', text('<html>502 Bad Gateway</html>', 502), { shows: 'failed', total: '0', line: 'Support chats fetch failed: SyntaxError' }],
    ['a 500 with a JSON error object', json({ message: 'Interner Serverfehler.' }, 500), { shows: 'empty', total: '0', line: null }],
    ['a dropped connection', fail('error sending request'), { shows: 'failed', total: '0', line: 'Support chats fetch failed: error sending request' }],
    ['no answer at all', hang, { shows: 'loading', total: '0', line: null }],
    ['an object instead of a list', json({ data: queueTickets() }), { shows: 'empty', total: '0', line: null }],
    ['null', json(null), { shows: 'empty', total: '0', line: null }],
    [
      'a list with entries of the wrong shape',
      json([null, 'Ticket', { subject: 'ohne id' }, { id: 'drei' }, { id: 7, subject: 5, status: [], updated_at: 'nie', user: 'demo', supporter: 4 }]),
      { shows: ['? · niemand zugewiesenOffen'], total: '1', line: null },
    ],
  ])('%s', async (_, answer, expected) => {
    const desk = fakeDesk()
    desk.answer(LIST, answer)
    renderView()
    if (expected.shows === 'loading') {
      await waitFor(() => expect(desk.keys()).toEqual([LIST]))
      expect(within(listPanel()).getByRole('status')).toHaveTextContent('Lade…')
    } else {
      await waitFor(() => expect(within(listPanel()).queryByRole('status')).toBeNull())
      if (expected.shows === 'failed') expect(within(listPanel()).getByRole('alert')).toHaveTextContent(FAILED)
      else if (expected.shows === 'empty') expect(within(listPanel()).getByText(EMPTY)).toBeInTheDocument()
      else expect(rowTexts()).toEqual(expected.shows)
    }
    expect(counters()).toEqual({ Offen: '0', 'In Bearbeitung': '0', Gesamt: expected.total })
    expect(detail()).toHaveTextContent(CHOOSE)
    if (expected.line === null) expect(consoleError).not.toHaveBeenCalled()
    else logged(expected.line)
    // The filters still answer.
    act(() => filterButton('Geschlossen').click())
    expect(filterButton('Geschlossen')).toHaveAttribute('aria-pressed', 'true')
  })

  it.each<[string, BackendAnswer, string]>([
    ['not JSON', text('<html>500</html>', 500), 'Support chat detail failed: SyntaxError'],
    ['a dropped connection', fail('connection refused'), 'Support chat detail failed: connection refused'],
    ['an error object', json({ message: 'Ticket nicht gefunden.' }, 404), 'Support chat detail failed:'],
  ])('keeps the hint when the chosen ticket answers with %s', async (_, answer, line) => {
    const desk = fakeDesk()
    desk.answer('GET /support-chats/303', answer)
    const { events } = await listShown(desk)
    await events.click(row('Gildenbank zeigt falsche Gegenstände'))
    await waitFor(() => logged(line))
    expect(detail()).toHaveTextContent(CHOOSE)
    expect(rows()).toHaveLength(4)
  })

  it('keeps the ticket open when another ticket does not answer', async () => {
    const desk = fakeDesk()
    desk.answer('GET /support-chats/303', fail('connection refused'))
    const { events } = await ticketShown(desk, 'Client startet nicht')
    await events.click(row('Gildenbank zeigt falsche Gegenstände'))
    await waitFor(() => logged('Support chat detail failed: connection refused'))
    expect(within(detail()).getByRole('heading', { name: 'Client startet nicht' })).toBeInTheDocument()
  })

  it('draws a ticket of the wrong shape with what it has', async () => {
    const desk = fakeDesk()
    desk.answer('GET /support-chats/303', json({ id: 303, subject: ['kein', 'Text'], status: 7, user: null, messages: { 0: 'x' } }))
    const { events } = await listShown(desk)
    await events.click(row('Gildenbank zeigt falsche Gegenstände'))
    await waitFor(() => expect(within(detail()).queryByRole('status')).toBeNull())
    await waitFor(() => expect(within(detail()).getByText('von ?')).toBeInTheDocument())
    expect(within(detail()).getByRole('heading').parentElement).toHaveTextContent('Offen')
    expect(messageBlocks()).toEqual([])
    expect(replyField()).not.toBeNull()
  })
})

describe('StaffTicketsView without a token', () => {
  it('sends nothing and shows the loader and the hint', () => {
    const desk = fakeDesk()
    renderView(null)
    expect(desk.keys()).toEqual([])
    expect(within(listPanel()).getByRole('status')).toHaveTextContent('Lade…')
    expect(detail()).toHaveTextContent(CHOOSE)
  })
})
