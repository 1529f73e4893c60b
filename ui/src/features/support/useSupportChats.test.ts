import { act, renderHook, waitFor } from '@testing-library/react'
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
import { fail, hang, json, text, type BackendAnswer } from '../../api/testBackend'
import { parseSupportChatDetail } from './records'
import { fakeDesk, sampleTickets, type FakeDesk } from './testing'
import { LIST_FAILED_TEXT, SUPPORT_POLL_MS, useSupportChats, type SupportChatsState } from './useSupportChats'

let consoleError: ReturnType<typeof vi.spyOn>
beforeEach(() => {
  consoleError = vi.spyOn(console, 'error').mockImplementation(() => {})
})

const LIST = 'GET /support-chats'

function mount(token: string | null = 'tok-demo') {
  return renderHook(({ token }) => useSupportChats(token), { initialProps: { token } })
}

/** Mounted with the first list in place. */
async function mounted(desk: FakeDesk, token = 'tok-demo') {
  const view = mount(token)
  await waitFor(() => expect(view.result.current.loading).toBe(false))
  expect(desk.keys()).toEqual([LIST])
  return view
}

/** Mounted with ticket `id` open. */
async function withOpen(desk: FakeDesk, id: number) {
  const view = await mounted(desk)
  await act(() => view.result.current.openChat(id))
  expect(view.result.current.active?.id).toBe(id)
  return view
}

/** The requests made from now on. */
function recorder(desk: FakeDesk) {
  const from = desk.keys().length
  return () => desk.keys().slice(from)
}

const logged = (line: string) => expect(consoleError).toHaveBeenCalledWith(expect.stringContaining(line))

describe('useSupportChats without a token', () => {
  it('sends nothing, keeps loading and lets every operation do nothing', async () => {
    const desk = fakeDesk()
    const { result } = mount(null)
    await act(async () => {
      expect(await result.current.createTicket('Hilfe')).toBeNull()
      await result.current.sendMessage(301, 'Hallo')
      await result.current.assignToMe(301)
      await result.current.setStatus(301, 'closed')
      await result.current.openChat(301)
      await result.current.refetch()
    })
    expect(desk.keys()).toEqual([])
    expect(result.current).toMatchObject({ chats: [], loading: true, error: null, active: null, actionLoading: false })
  })
})

describe('useSupportChats list', () => {
  it('asks at once with the token and keeps the reply order', async () => {
    const desk = fakeDesk()
    const { result } = await mounted(desk)
    expect(desk.backend.requestsTo(LIST)[0].headers.authorization).toBe('Bearer tok-demo')
    expect(result.current.chats.map((chat) => chat.id)).toEqual([301, 302, 303])
    expect(result.current.chats[0].last_message).toEqual({ id: 9002, user_id: 4, message: 'Hast du den Pfad gesetzt?' })
    expect(result.current.error).toBeNull()
  })

  it.each<[string, BackendAnswer, { chats: number[]; error: string | null; line: string | null }]>([
    ['a body that is not JSON', text('<html>502 Bad Gateway</html>', 502), { chats: [], error: LIST_FAILED_TEXT, line: 'Support chats fetch failed: SyntaxError' }],
    ['no connection', fail('connection refused'), { chats: [], error: LIST_FAILED_TEXT, line: 'Support chats fetch failed: connection refused' }],
    ['a dropped connection', fail('error sending request'), { chats: [], error: LIST_FAILED_TEXT, line: 'Support chats fetch failed: error sending request' }],
    ['a 500 with a JSON error object', json({ message: 'Interner Serverfehler.' }, 500), { chats: [], error: null, line: null }],
    ['an object instead of a list', json({ data: [{ id: 1 }] }), { chats: [], error: null, line: null }],
    ['null', json(null), { chats: [], error: null, line: null }],
    [
      'a list with entries without ids, nulls and texts',
      json([null, { subject: 'ohne id' }, 'Ticket', { id: 7, subject: 5, status: [], updated_at: 'nie', last_message: 'x' }]),
      { chats: [7], error: null, line: null },
    ],
  ])('%s', async (_, answer, expected) => {
    const desk = fakeDesk()
    desk.answer(LIST, answer)
    const { result } = mount()
    await waitFor(() => expect(result.current.loading).toBe(false))
    expect(result.current.chats.map((chat) => chat.id)).toEqual(expected.chats)
    expect(result.current.error).toBe(expected.error)
    if (expected.line === null) expect(consoleError).not.toHaveBeenCalled()
    else logged(expected.line)
  })

  it('keeps loading while the list never answers, and the other operations still work', async () => {
    const desk = fakeDesk()
    desk.answer(LIST, hang)
    const { result } = mount()
    await act(() => result.current.openChat(302))
    expect(result.current.loading).toBe(true)
    expect(result.current.active?.subject).toBe('Vote-Belohnung fehlt')
  })

  it('drops a list reply that is older than the one already shown', async () => {
    const desk = fakeDesk()
    const { result } = await mounted(desk)
    let answerFirst: (answer: BackendAnswer) => void = () => {}
    const stale = json([{ id: 1, subject: 'alt' }])
    desk.backend.route({ [LIST]: () => new Promise<BackendAnswer>((resolve) => (answerFirst = resolve)) })
    let first: Promise<void> = Promise.resolve()
    act(() => {
      first = result.current.refetch()
    })
    await waitFor(() => expect(desk.keys()).toEqual([LIST, LIST]))
    desk.backend.route({ [LIST]: json([{ id: 2, subject: 'neu' }]) })
    await act(() => result.current.refetch())
    expect(result.current.chats.map((chat) => chat.subject)).toEqual(['neu'])
    await act(async () => {
      answerFirst(stale)
      await first
    })
    expect(result.current.chats.map((chat) => chat.subject)).toEqual(['neu'])
  })
})

describe('useSupportChats poll', () => {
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

  it('asks every 30 s while mounted and never after unmounting', async () => {
    const desk = fakeDesk()
    const { unmount } = mount()
    await advance(0)
    expect(desk.keys()).toEqual([LIST])
    await advance(SUPPORT_POLL_MS - 1)
    expect(desk.keys()).toHaveLength(1)
    await advance(1)
    expect(desk.keys()).toHaveLength(2)
    await advance(SUPPORT_POLL_MS)
    expect(desk.keys()).toEqual([LIST, LIST, LIST])
    unmount()
    await advance(5 * SUPPORT_POLL_MS)
    expect(desk.keys()).toHaveLength(3)
  })

  it('polls on its timer while the previous request still waits', async () => {
    const desk = fakeDesk()
    desk.answer(LIST, hang)
    mount()
    await advance(2 * SUPPORT_POLL_MS)
    expect(desk.keys()).toEqual([LIST, LIST, LIST])
  })

  it('asks again at once for a new token and polls with it', async () => {
    const desk = fakeDesk()
    const { rerender } = mount('tok-a')
    await advance(SUPPORT_POLL_MS / 2)
    rerender({ token: 'tok-b' })
    await advance(0)
    expect(desk.backend.requestsTo(LIST).map((request) => request.headers.authorization)).toEqual(['Bearer tok-a', 'Bearer tok-b'])
    await advance(SUPPORT_POLL_MS)
    expect(desk.backend.requestsTo(LIST).map((request) => request.headers.authorization)).toEqual([
      'Bearer tok-a',
      'Bearer tok-b',
      'Bearer tok-b',
    ])
  })

  it('shows the failure text after a failed poll, keeping the list, until a later poll succeeds', async () => {
    const desk = fakeDesk()
    const { result } = mount()
    await advance(0)
    expect(result.current.chats).toHaveLength(3)
    desk.answer(LIST, fail('connection refused'))
    await advance(SUPPORT_POLL_MS)
    expect(result.current.error).toBe(LIST_FAILED_TEXT)
    expect(result.current.chats).toHaveLength(3)
    logged('Support chats fetch failed: connection refused')
    desk.restore(LIST)
    desk.tickets.pop()
    await advance(SUPPORT_POLL_MS)
    expect(result.current.error).toBeNull()
    expect(result.current.chats.map((chat) => chat.id)).toEqual([301, 302])
  })
})

describe('useSupportChats detail', () => {
  it('stores the ticket with its messages and marks the request while it runs', async () => {
    const desk = fakeDesk()
    const { result } = await mounted(desk)
    const release = desk.hold('GET /support-chats/301')
    let opening: Promise<void> = Promise.resolve()
    act(() => {
      opening = result.current.openChat(301)
    })
    expect(result.current.detailLoading).toBe(true)
    expect(result.current.active).toBeNull()
    await act(async () => {
      release()
      await opening
    })
    expect(result.current.detailLoading).toBe(false)
    expect(result.current.active?.messages.map((message) => [message.user.name, message.message])).toEqual([
      ['demo', 'Beim Klick auf Spielen passiert nichts.'],
      ['helfer', 'Hast du den Pfad gesetzt?'],
    ])
  })

  it.each<[string, BackendAnswer, string]>([
    ['no connection', fail('connection refused'), 'Support chat detail failed: connection refused'],
    ['a body that is not JSON', text('<html>500</html>', 500), 'Support chat detail failed: SyntaxError'],
  ])('keeps the open ticket after %s', async (_, answer, line) => {
    const desk = fakeDesk()
    const { result } = await withOpen(desk, 301)
    desk.answer('GET /support-chats/302', answer)
    await act(() => result.current.openChat(302))
    expect(result.current.active?.id).toBe(301)
    expect(result.current.detailLoading).toBe(false)
    logged(line)
  })

  it.each<[string, BackendAnswer]>([
    ['an error object', json({ message: 'Ticket nicht gefunden.' }, 404)],
    ['an error object with a success status', json({ ok: false })],
    ['a ticket without an id', json({ subject: 'Vote-Belohnung fehlt', status: 'closed', messages: [] })],
    ['another ticket than the one asked for', json({ id: 999, subject: 'Fremd', status: 'open', messages: [] })],
    ['a list', json([{ id: 302 }])],
    ['null', json(null)],
  ])('goes back to the list when the reply is %s', async (_, answer) => {
    const desk = fakeDesk()
    const { result } = await withOpen(desk, 301)
    desk.answer('GET /support-chats/302', answer)
    await act(() => result.current.openChat(302))
    expect(result.current.active).toBeNull()
    expect(result.current.detailLoading).toBe(false)
    logged('Support chat detail failed: no ticket 302 in the reply')
  })

  it('drops a detail that arrives after another ticket was asked for, and stays loading for that one', async () => {
    const desk = fakeDesk()
    const { result } = await mounted(desk)
    const releaseFirst = desk.hold('GET /support-chats/301')
    const releaseSecond = desk.hold('GET /support-chats/302')
    let first: Promise<void> = Promise.resolve()
    let second: Promise<void> = Promise.resolve()
    act(() => {
      first = result.current.openChat(301)
      second = result.current.openChat(302)
    })
    await act(async () => {
      releaseFirst()
      await first
    })
    expect(result.current.active).toBeNull()
    expect(result.current.detailLoading).toBe(true)
    await act(async () => {
      releaseSecond()
      await second
    })
    expect(result.current.active?.id).toBe(302)
    expect(result.current.detailLoading).toBe(false)
  })

  it('drops a detail that arrives after the ticket was closed', async () => {
    const desk = fakeDesk()
    const { result } = await mounted(desk)
    const release = desk.hold('GET /support-chats/301')
    let late: Promise<void> = Promise.resolve()
    act(() => {
      late = result.current.openChat(301)
    })
    act(() => result.current.closeDetail())
    expect(result.current.detailLoading).toBe(false)
    await act(async () => {
      release()
      await late
    })
    expect(result.current.active).toBeNull()
  })

  it('closes the ticket without a request', async () => {
    const desk = fakeDesk()
    const { result } = await withOpen(desk, 301)
    const made = recorder(desk)
    act(() => result.current.closeDetail())
    expect(result.current.active).toBeNull()
    expect(made()).toEqual([])
  })
})

type Run = (support: SupportChatsState) => Promise<unknown>

/**
 * With ticket 301 open, runs `run` (an action on 301 that waits on `key`) and opens ticket 303 while it runs; 303
 * answers before or after the action has.
 */
async function chooseDuring(desk: FakeDesk, run: Run, key: string, when: 'before' | 'after', lastly = () => {}) {
  const { result } = await withOpen(desk, 301)
  const made = recorder(desk)
  const releaseAction = desk.hold(key)
  const releaseChosen = desk.hold('GET /support-chats/303')
  let acting: Promise<unknown> = Promise.resolve()
  let choosing: Promise<void> = Promise.resolve()
  act(() => {
    acting = run(result.current)
  })
  act(() => {
    choosing = result.current.openChat(303)
  })
  const answer = async (release: () => void, settled: Promise<unknown>) =>
    act(async () => {
      release()
      await settled
    })
  if (when === 'before') await answer(releaseChosen, choosing)
  await answer(releaseAction, acting)
  lastly()
  if (when === 'after') await answer(releaseChosen, choosing)
  return { result, made }
}

describe('useSupportChats actions', () => {
  // [name, the ticket open before, the action, its requests in order]
  const ORDER: [string, number | null, Run, string[]][] = [
    ['createTicket: the post, then the list', null, (s) => s.createTicket('Neu'), ['POST /support-chats', LIST]],
    [
      'sendMessage: the post, the ticket, then the list',
      301,
      (s) => s.sendMessage(301, 'Danke'),
      ['POST /support-chats/301/messages', 'GET /support-chats/301', LIST],
    ],
    [
      'assignToMe on the open ticket: the post, the list, then the ticket',
      303,
      (s) => s.assignToMe(303),
      ['POST /support-chats/303/assign', LIST, 'GET /support-chats/303'],
    ],
    ['assignToMe on another ticket: the post and the list', 301, (s) => s.assignToMe(303), ['POST /support-chats/303/assign', LIST]],
    ['assignToMe with no ticket open: the post and the list', null, (s) => s.assignToMe(303), ['POST /support-chats/303/assign', LIST]],
    [
      'setStatus on the open ticket: the patch, the list, then the ticket',
      301,
      (s) => s.setStatus(301, 'closed'),
      ['PATCH /support-chats/301/status', LIST, 'GET /support-chats/301'],
    ],
    ['setStatus on another ticket: the patch and the list', 302, (s) => s.setStatus(301, 'closed'), ['PATCH /support-chats/301/status', LIST]],
  ]

  it.each(ORDER)('%s', async (_, open, run, expected) => {
    const desk = fakeDesk()
    const { result } = open === null ? await mounted(desk) : await withOpen(desk, open)
    const made = recorder(desk)
    await act(async () => {
      await run(result.current)
    })
    expect(made()).toEqual(expected)
    expect(result.current.actionLoading).toBe(false)
  })

  // Every reload of every action, held in turn: nothing after it starts and the flag stays up until it answers.
  const HELD = ORDER.filter(([, , , requests]) => requests.length > 1).flatMap(([name, open, run, requests]) =>
    requests.slice(1).map((held, at) => [`${name}, holding ${held}`, open, run, requests, at + 1] as const),
  )

  it.each(HELD)('%s', async (_, open, run, requests, at) => {
    const desk = fakeDesk()
    const { result } = open === null ? await mounted(desk) : await withOpen(desk, open)
    const made = recorder(desk)
    const release = desk.hold(requests[at])
    let running: Promise<unknown> = Promise.resolve()
    act(() => {
      running = run(result.current)
    })
    await waitFor(() => expect(made()).toEqual(requests.slice(0, at + 1)))
    await new Promise((resolve) => setTimeout(resolve, 10))
    expect(made()).toEqual(requests.slice(0, at + 1))
    expect(result.current.actionLoading).toBe(true)
    await act(async () => {
      release()
      await running
    })
    expect(made()).toEqual(requests)
    expect(result.current.actionLoading).toBe(false)
  })

  it('keeps the open ticket until the reload after sending has answered, then shows the new message', async () => {
    const desk = fakeDesk()
    const { result } = await withOpen(desk, 301)
    const release = desk.hold('GET /support-chats/301')
    let sending: Promise<void> = Promise.resolve()
    act(() => {
      sending = result.current.sendMessage(301, 'Danke')
    })
    await waitFor(() => expect(result.current.detailLoading).toBe(true))
    expect(result.current.active?.messages).toHaveLength(2)
    await act(async () => {
      release()
      await sending
    })
    expect(result.current.active?.messages.map((message) => message.message).at(-1)).toBe('Danke')
  })

  it.each<[string, (s: SupportChatsState) => unknown, number | null]>([
    ['gone back to the list', (s) => s.closeDetail(), null],
    ['opened another ticket', (s) => s.openChat(302), 302],
  ])('does not reload a ticket the user has left meanwhile (%s)', async (_, leave, shown) => {
    const desk = fakeDesk()
    const { result } = await withOpen(desk, 301)
    const made = recorder(desk)
    const release = desk.hold('POST /support-chats/301/messages')
    let sending: Promise<void> = Promise.resolve()
    act(() => {
      sending = result.current.sendMessage(301, 'Danke')
    })
    await act(async () => {
      await leave(result.current)
    })
    await act(async () => {
      release()
      await sending
    })
    expect(made().filter((key) => key !== 'GET /support-chats/302')).toEqual(['POST /support-chats/301/messages', LIST])
    expect(result.current.active?.id ?? null).toBe(shown)
  })

  // [name, an action on the open ticket 301, the request it waits on]
  const ON_OPEN: [string, Run, string][] = [
    ['sending', (s) => s.sendMessage(301, 'Danke'), 'POST /support-chats/301/messages'],
    ['assigning', (s) => s.assignToMe(301), 'POST /support-chats/301/assign'],
    ['closing', (s) => s.setStatus(301, 'closed'), 'PATCH /support-chats/301/status'],
  ]
  const CHOSEN = ON_OPEN.flatMap(([name, run, key]) =>
    (['before', 'after'] as const).map((when) => [`${name}, 303 answering ${when} the action`, run, key, when] as const),
  )

  it.each(CHOSEN)('shows the ticket chosen while %s, and does not reload the one acted on', async (_, run, key, when) => {
    const desk = fakeDesk()
    const { result, made } = await chooseDuring(desk, run, key, when)
    expect(result.current.active?.id).toBe(303)
    expect(result.current.detailLoading).toBe(false)
    expect(made()).not.toContain('GET /support-chats/301')
  })

  it.each(CHOSEN)(
    'shows the result on the ticket acted on when the one chosen while %s fails to open',
    async (_, run, key, when) => {
      // Open, so that assigning changes the ticket too.
      const tickets = sampleTickets().map((ticket) => (ticket.id === 301 ? { ...ticket, status: 'open' } : ticket))
      const desk = fakeDesk(tickets)
      desk.answer('GET /support-chats/303', fail('offline'))
      const { result, made } = await chooseDuring(desk, run, key, when)
      const acted = parseSupportChatDetail(desk.tickets.find((ticket) => ticket.id === 301))
      expect(acted).not.toEqual(parseSupportChatDetail(tickets.find((ticket) => ticket.id === 301)))
      expect(result.current.active).toEqual(acted)
      expect(result.current.detailLoading).toBe(false)
      expect(made().filter((made) => made === 'GET /support-chats/301')).toHaveLength(1)
      logged('Support chat detail failed: offline')
    },
  )

  it('loads the ticket acted on only once when that reload fails too', async () => {
    const desk = fakeDesk()
    desk.answer('GET /support-chats/303', fail('offline'))
    const lastly = () => desk.answer('GET /support-chats/301', fail('offline'))
    const close: Run = (s) => s.setStatus(301, 'closed')
    const { result, made } = await chooseDuring(desk, close, 'PATCH /support-chats/301/status', 'after', lastly)
    expect(made().filter((made) => made === 'GET /support-chats/301')).toHaveLength(1)
    expect(result.current.active?.id).toBe(301)
    expect(result.current.detailLoading).toBe(false)
  })

  // A close of 301 runs while 303 is chosen and fails; the view falls back to 301 and reloads it, and while that
  // reload runs 302 is chosen and fails too, answering before or after the reload it cancelled.
  it.each<[string, 'before' | 'after']>([
    ['before the cancelled reload answers', 'before'],
    ['after the cancelled reload has answered', 'after'],
  ])('shows the close on 301 when a second choice fails %s', async (_, when) => {
    const desk = fakeDesk()
    const { result } = await withOpen(desk, 301)
    const made = recorder(desk)
    desk.answer('GET /support-chats/303', fail('offline'))
    desk.answer('GET /support-chats/302', fail('offline'))
    const releaseClose = desk.hold('PATCH /support-chats/301/status')
    const releaseFirst = desk.hold('GET /support-chats/303')
    const releaseReload = desk.hold('GET /support-chats/301')
    const releaseSecond = desk.hold('GET /support-chats/302')
    const later = () => act(() => new Promise((resolve) => setTimeout(resolve, 10)))
    let closing: Promise<void> = Promise.resolve()
    act(() => {
      closing = result.current.setStatus(301, 'closed')
    })
    act(() => void result.current.openChat(303))
    await act(async () => {
      releaseClose()
      await closing
    })
    releaseFirst()
    await waitFor(() => expect(made().filter((key) => key === 'GET /support-chats/301')).toHaveLength(1))
    act(() => void result.current.openChat(302))
    if (when === 'before') {
      releaseSecond()
      await later()
      releaseReload()
    } else {
      releaseReload()
      await later()
      releaseSecond()
    }
    await later()
    await waitFor(() => expect(result.current.detailLoading).toBe(false))
    expect(result.current.active?.id).toBe(301)
    expect(result.current.active?.status).toBe('closed')
    expect(desk.tickets.find((ticket) => ticket.id === 301)?.status).toBe('closed')
  })

  it('still reloads the shown ticket after sending when opening another one failed', async () => {
    const desk = fakeDesk()
    const { result } = await withOpen(desk, 301)
    desk.answer('GET /support-chats/303', fail('offline'))
    await act(() => result.current.openChat(303))
    expect(result.current.active?.id).toBe(301)
    const made = recorder(desk)
    await act(() => result.current.sendMessage(301, 'Danke'))
    expect(made()).toEqual(['POST /support-chats/301/messages', 'GET /support-chats/301', LIST])
    expect(result.current.active?.messages.at(-1)?.message).toBe('Danke')
  })

  it('keeps the flag up while two actions overlap', async () => {
    const desk = fakeDesk()
    const { result } = await withOpen(desk, 301)
    const release = desk.hold('POST /support-chats/301/messages')
    let first: Promise<void> = Promise.resolve()
    act(() => {
      first = result.current.sendMessage(301, 'eins')
    })
    await act(() => result.current.setStatus(303, 'closed'))
    expect(result.current.actionLoading).toBe(true)
    await act(async () => {
      release()
      await first
    })
    expect(result.current.actionLoading).toBe(false)
  })

  it('sends the subject unchanged and the message as typed, with their bodies', async () => {
    const desk = fakeDesk()
    const { result } = await withOpen(desk, 301)
    let created: unknown
    await act(async () => {
      created = await result.current.createTicket('Hilfe ')
      await result.current.sendMessage(301, '  mit Leerzeichen  ')
      await result.current.setStatus(301, 'closed')
      await result.current.assignToMe(301)
    })
    expect(created).toMatchObject({ id: 500, subject: 'Hilfe ', status: 'open' })
    const request = (key: string) => desk.backend.requestsTo(key)[0]
    expect(request('POST /support-chats').body).toEqual({ subject: 'Hilfe ' })
    expect(request('POST /support-chats/301/messages').body).toEqual({ message: '  mit Leerzeichen  ' })
    expect(request('PATCH /support-chats/301/status').body).toEqual({ status: 'closed' })
    const assign = request('POST /support-chats/301/assign')
    expect(assign.body).toBeNull()
    expect(assign.headers['content-type']).toBeUndefined()
    expect(assign.headers.authorization).toBe('Bearer tok-demo')
  })

  it.each<[string, Run, string | undefined]>([
    ['a blank subject', (s) => s.createTicket(' \t '), undefined],
    ['an empty subject', (s) => s.createTicket(''), undefined],
    ['a message of blanks', (s) => s.sendMessage(301, '   '), undefined],
    ['an empty message', (s) => s.sendMessage(301, ''), undefined],
  ])('sends nothing for %s', async (_, run) => {
    const desk = fakeDesk()
    const { result } = await mounted(desk)
    const made = recorder(desk)
    let outcome: unknown = 'unset'
    await act(async () => {
      outcome = await run(result.current)
    })
    expect(made()).toEqual([])
    expect(outcome === null || outcome === undefined).toBe(true)
  })

  // [name, the request that fails, the action, its console line]
  const FAILURES: [string, string, Run, string][] = [
    ['create', 'POST /support-chats', (s) => s.createTicket('Neu'), 'Ticket create failed:'],
    ['send', 'POST /support-chats/301/messages', (s) => s.sendMessage(301, 'Hallo'), 'Support message send failed:'],
    ['assign', 'POST /support-chats/301/assign', (s) => s.assignToMe(301), 'Ticket assign failed:'],
    ['status', 'PATCH /support-chats/301/status', (s) => s.setStatus(301, 'closed'), 'Ticket status update failed:'],
  ]

  it.each(FAILURES)('a %s without an answer writes its line, reloads nothing and changes nothing', async (_, key, run, line) => {
    const desk = fakeDesk()
    const { result } = await withOpen(desk, 301)
    const before = result.current.active
    desk.answer(key, fail('connection refused'))
    const made = recorder(desk)
    let outcome: unknown = 'unset'
    await act(async () => {
      outcome = await run(result.current)
    })
    expect(made()).toEqual([key])
    expect(outcome ?? null).toBeNull()
    expect(result.current.active).toBe(before)
    expect(result.current.actionLoading).toBe(false)
    logged(`${line} connection refused`)
  })

  it.each(FAILURES.slice(1))('a %s answered with an error status counts as done', async (_, key, run) => {
    const desk = fakeDesk()
    const { result } = await withOpen(desk, 301)
    desk.answer(key, text('<html>500</html>', 500))
    const made = recorder(desk)
    await act(async () => {
      await run(result.current)
    })
    expect(made().length).toBeGreaterThan(1)
    expect(consoleError).not.toHaveBeenCalled()
  })

  it.each<[string, BackendAnswer, string | null]>([
    ['a refusal with a JSON body', json({ message: 'Bitte gib einen Betreff an.' }, 422), null],
    ['a reply without an id', json({ ok: true }), null],
    ['a reply that is not JSON', text('<html>502</html>', 502), 'Ticket create failed: SyntaxError'],
  ])('creating gives null for %s', async (_, answer, line) => {
    const desk = fakeDesk()
    desk.answer('POST /support-chats', answer)
    const { result } = await mounted(desk)
    const made = recorder(desk)
    let created: unknown = 'unset'
    await act(async () => {
      created = await result.current.createTicket('Neu')
    })
    expect(created).toBeNull()
    expect(made()).toEqual(line === null ? ['POST /support-chats', LIST] : ['POST /support-chats'])
    if (line === null) expect(consoleError).not.toHaveBeenCalled()
    else logged(line)
  })

  it('goes back to the list when the ticket reloaded after sending is no ticket, and still reloads the list', async () => {
    const desk = fakeDesk()
    const { result } = await withOpen(desk, 301)
    desk.answer('GET /support-chats/301', json({ message: 'Ticket nicht gefunden.' }, 404))
    const made = recorder(desk)
    await act(() => result.current.sendMessage(301, 'Hallo'))
    expect(result.current.active).toBeNull()
    expect(made()).toEqual(['POST /support-chats/301/messages', 'GET /support-chats/301', LIST])
    logged('Support chat detail failed: no ticket 301 in the reply')
  })
})
