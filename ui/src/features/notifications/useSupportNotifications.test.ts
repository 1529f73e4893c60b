import { renderHook, waitFor } from '@testing-library/react'
import { createElement, useLayoutEffect } from 'react'
import { createRoot } from 'react-dom/client'
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
import { fail, hang, json, text, type BackendAnswer } from '../../api/testBackend'
import type { User } from '../../lib/user'
import { elapse, installNotifierWorld, settle, wireTicket, type NotifierWorld, type StoreFiles } from './testing'
import { ACTIVITY_LIMIT, SUPPORT_POLL_MS, useSupportNotifications, type SupportNotifications } from './useSupportNotifications'

const PLAYER: User = { id: 1, name: 'demo' }
const OTHER_PLAYER: User = { id: 6, name: 'kira_92' }
const ADMIN: User = { id: 3, name: 'admin', is_admin: true, is_gm: true }
const STAFF = 4
const TOKEN = 'tok-demo'
const PLAYER_FILE = 'support_notify_1.json'

/** The demo's tickets: 301 with a staff answer 9002, 302 without messages. */
const BASE = [wireTicket(301, { id: 9002, user_id: STAFF }, { subject: 'Client startet nicht' }), wireTicket(302, null)]
/** BASE after a staff answer 9010 in 301. */
const ANSWERED = [wireTicket(301, { id: 9010, user_id: STAFF }, { subject: 'Client startet nicht' }), BASE[1]]
const BASE_SEEN = { '301': 9002, '302': null }

interface Props {
  token: string | null
  user: User | null
  activeNav: string
}

/** GET /support-chats answers with `replies` in turn (the last one repeats); a function is called per request. */
function scriptedList(...replies: (unknown[] | BackendAnswer | (() => Promise<BackendAnswer>))[]) {
  let next = 0
  return () => {
    const reply = replies[Math.min(next++, replies.length - 1)]
    if (typeof reply === 'function') return reply()
    return Array.isArray(reply) ? json(reply) : reply
  }
}

/** A reply the test releases itself. */
function heldReply() {
  let release: (answer: BackendAnswer) => void = () => {}
  const promise = new Promise<BackendAnswer>((resolve) => (release = resolve))
  return { reply: () => promise, release }
}

function startNotifier(props: Partial<Props> = {}) {
  return renderHook((p: Props) => useSupportNotifications(p.token, p.user, p.activeNav), {
    initialProps: { token: TOKEN, user: PLAYER, activeNav: 'Spiele', ...props },
  })
}

const listRequests = (world: NotifierWorld) => world.backend.requestsTo('GET /support-chats').length
const storedSeen = (world: NotifierWorld, file = PLAYER_FILE) => world.store.files[file]?.support_last_seen

let consoleError: ReturnType<typeof vi.spyOn>
beforeEach(() => {
  vi.useFakeTimers()
  vi.setSystemTime(new Date('2026-12-15T12:00:00Z'))
  consoleError = vi.spyOn(console, 'error').mockImplementation(() => {})
})
afterEach(() => {
  vi.useRealTimers()
  vi.unstubAllGlobals()
})

describe('the start sequence', () => {
  it('opens the user store, reads it, polls at once with the token, and polls every 25 s after that poll', async () => {
    const world = installNotifierWorld(scriptedList(BASE))
    const { unmount } = startNotifier()
    await settle()
    expect(world.store.opened).toEqual([PLAYER_FILE])
    expect(world.backend.fake.callsTo('plugin:store|load')).toEqual([{ path: PLAYER_FILE, options: { autoSave: true } }])
    expect(world.backend.fake.callsTo('plugin:store|get')).toEqual([{ rid: 1, key: 'support_last_seen' }])
    const [first] = world.backend.requestsTo('GET /support-chats')
    expect(first.headers.authorization).toBe(`Bearer ${TOKEN}`)

    await elapse(SUPPORT_POLL_MS - 1)
    expect(listRequests(world)).toBe(1)
    await elapse(1)
    expect(listRequests(world)).toBe(2)
    await elapse(SUPPORT_POLL_MS)
    expect(listRequests(world)).toBe(3)

    unmount()
    await elapse(3 * SUPPORT_POLL_MS)
    expect(listRequests(world)).toBe(3)
  })

  it('starts the timer only when the first poll has ended', async () => {
    const held = heldReply()
    const world = installNotifierWorld(scriptedList(held.reply, BASE))
    startNotifier()
    await elapse(10_000)
    held.release(json(BASE))
    await settle()
    await elapse(SUPPORT_POLL_MS - 1)
    expect(listRequests(world)).toBe(1)
    await elapse(1)
    expect(listRequests(world)).toBe(2)
  })

  it('makes no second poll while a first one never answers', async () => {
    const world = installNotifierWorld(scriptedList(hang))
    startNotifier()
    await elapse(4 * SUPPORT_POLL_MS)
    expect(listRequests(world)).toBe(1)
  })

  it('polls for a user record without an id but never writes the shared anon file', async () => {
    const world = installNotifierWorld(scriptedList(BASE, ANSWERED))
    const { result } = startNotifier({ user: { name: 'ohne-id' } })
    await settle()
    await elapse(SUPPORT_POLL_MS)
    expect(world.store.opened).toEqual(['support_notify_anon.json'])
    expect(result.current.unreadCount).toBe(1)
    expect(world.store.writes).toEqual([])
  })

  it.each<[string, Partial<Props>, string]>([
    ['signed out', { token: null, user: null }, 'support_notify_anon.json'],
    ['a stored token before the user record has arrived', { user: null }, 'support_notify_anon.json'],
    ['a user record without a token', { token: null }, PLAYER_FILE],
  ])('%s: opens and reads %s, but neither polls nor writes', async (_, props, file) => {
    const world = installNotifierWorld(scriptedList(BASE), { [file]: { support_last_seen: BASE_SEEN } })
    startNotifier(props)
    await elapse(2 * SUPPORT_POLL_MS)
    expect(world.store.opened).toEqual([file])
    expect(listRequests(world)).toBe(0)
    expect(world.store.writes).toEqual([])
  })

  it.each<[string, User, string]>([
    ['a numeric id', { id: 42, name: 'x' }, 'support_notify_42.json'],
    ['an id as text', { id: '42', name: 'x' }, 'support_notify_42.json'],
  ])('names the store file after %s', async (_, user, file) => {
    const world = installNotifierWorld(scriptedList(BASE))
    startNotifier({ user })
    await settle()
    expect(world.store.opened).toEqual([file])
    expect(world.store.writes.map((w) => w.file)).toEqual([file])
  })
})

describe('priming', () => {
  it.each<[string, StoreFiles]>([
    ['no store file yet', {}],
    ['a store file without the key', { [PLAYER_FILE]: { other: 1 } }],
    ['an empty map', { [PLAYER_FILE]: { support_last_seen: {} } }],
  ])('with %s the first poll only records, however many tickets exist', async (_, files) => {
    const many = Array.from({ length: 12 }, (_, i) => wireTicket(400 + i, { id: 5000 + i, user_id: STAFF }))
    const world = installNotifierWorld(scriptedList(many), files)
    const { result } = startNotifier()
    await settle()
    expect(result.current).toEqual({ unreadCount: 0, recentActivity: [] })
    expect(world.notifications.shown).toEqual([])
    expect(world.sound.played).toEqual([])
    expect(storedSeen(world)).toEqual(Object.fromEntries(many.map((t) => [String(t.id), (t.last_message as { id: number }).id])))
  })

  it('announces a later staff answer after the first poll has primed', async () => {
    const world = installNotifierWorld(scriptedList(BASE, ANSWERED))
    const { result } = startNotifier()
    await settle()
    expect(result.current.unreadCount).toBe(0)
    await elapse(SUPPORT_POLL_MS)
    expect(result.current.unreadCount).toBe(1)
    expect(result.current.recentActivity).toEqual([
      {
        id: '301-9010',
        chatId: 301,
        subject: 'Client startet nicht',
        type: 'new_reply',
        counterpart: 'Support',
        time: new Date().toISOString(),
      },
    ])
    expect(world.notifications.shown).toEqual([{ title: 'Antwort auf dein Ticket', body: 'Client startet nicht' }])
    expect(world.sound.played).toEqual([{ src: expect.stringMatching(/^blob:/), volume: 0.6 }])
    expect(storedSeen(world)).toEqual({ '301': 9010, '302': null })
  })

  it('with a stored map announces at the first poll what changed since it was written', async () => {
    const world = installNotifierWorld(scriptedList(ANSWERED), { [PLAYER_FILE]: { support_last_seen: BASE_SEEN } })
    const { result } = startNotifier()
    await settle()
    expect(result.current.unreadCount).toBe(1)
    expect(world.notifications.shown).toHaveLength(1)
  })

  it('is not primed by a failed poll: the first good answer only records', async () => {
    const world = installNotifierWorld(scriptedList(text('<html>502</html>', 502), json({ message: 'x' }, 500), ANSWERED))
    const { result } = startNotifier()
    await settle()
    await elapse(SUPPORT_POLL_MS)
    await elapse(SUPPORT_POLL_MS)
    expect(listRequests(world)).toBe(3)
    expect(result.current.unreadCount).toBe(0)
    expect(world.notifications.shown).toEqual([])
    expect(storedSeen(world)).toEqual({ '301': 9010, '302': null })
  })
})

describe('across a restart', () => {
  it('announces what arrived while closed once, and nothing of it again at the next start', async () => {
    let replies: unknown[] = BASE
    const world = installNotifierWorld(() => json(replies))
    const first = startNotifier()
    await settle()
    first.unmount()
    expect(storedSeen(world)).toEqual(BASE_SEEN)

    replies = ANSWERED
    const second = startNotifier()
    await settle()
    expect(second.result.current.unreadCount).toBe(1)
    expect(world.notifications.shown).toHaveLength(1)
    second.unmount()

    const third = startNotifier()
    await settle()
    await elapse(SUPPORT_POLL_MS)
    expect(third.result.current).toEqual({ unreadCount: 0, recentActivity: [] })
    expect(world.notifications.shown).toHaveLength(1)
    expect(world.sound.played).toHaveLength(1)
  })
})

describe('what is announced', () => {
  it.each<[string, User, unknown[], number, { title: string; body: string }[], [string, string][]]>([
    ['a player: an answer', PLAYER, ANSWERED, 1, [{ title: 'Antwort auf dein Ticket', body: 'Client startet nicht' }], [['new_reply', 'Support']]],
    ['a player: a new ticket only counts', PLAYER, [...BASE, wireTicket(310, { id: 9100, user_id: STAFF })], 1, [], []],
    ['a player: the own message is neither counted nor announced', PLAYER,
      [wireTicket(301, { id: 9010, user_id: 1 }), BASE[1]], 0, [], []],
    ['an admin: a new ticket without a subject', ADMIN, [...BASE, wireTicket(310, null, { subject: '', user: { name: 'kira_92' } })], 1,
      [{ title: 'Neues Support-Ticket', body: 'Ein neues Ticket wurde erstellt.' }], [['new_ticket', 'kira_92']]],
    ['an admin: an answer from a player without a name', ADMIN,
      [wireTicket(301, { id: 9010, user_id: 1 }, { subject: 'Client startet nicht', user: {} }), BASE[1]], 1,
      [{ title: 'Neue Antwort von Spieler', body: 'Client startet nicht' }], [['new_reply', 'Spieler']]],
    ['the first message in a ticket seen without one', PLAYER, [BASE[0], wireTicket(302, { id: 9011, user_id: STAFF })], 1,
      [{ title: 'Antwort auf dein Ticket', body: 'Ticket 302' }], [['new_reply', 'Support']]],
  ])('%s', async (_, user, later, count, shown, entries) => {
    const world = installNotifierWorld(scriptedList(BASE, later))
    const { result } = startNotifier({ user })
    await settle()
    await elapse(SUPPORT_POLL_MS)
    expect(result.current.unreadCount).toBe(count)
    expect(world.notifications.shown).toEqual(shown)
    expect(world.sound.played).toHaveLength(shown.length)
    expect(result.current.recentActivity.map((e) => [e.type, e.counterpart])).toEqual(entries)
  })

  it('does not announce the own message later either', async () => {
    const own = [wireTicket(301, { id: 9010, user_id: 1 }), BASE[1]]
    const world = installNotifierWorld(scriptedList(BASE, own, own))
    const { result } = startNotifier()
    await settle()
    await elapse(SUPPORT_POLL_MS)
    await elapse(SUPPORT_POLL_MS)
    expect(result.current.unreadCount).toBe(0)
    expect(world.notifications.shown).toEqual([])
    expect(storedSeen(world)).toEqual({ '301': 9010, '302': null })
  })

  it('keeps the first eight of ten announced tickets in reply order, newest poll in front', async () => {
    const ids = Array.from({ length: 10 }, (_, i) => 500 + i)
    const before = ids.map((id) => wireTicket(id, { id: id * 10, user_id: STAFF }))
    const answered = ids.map((id) => wireTicket(id, { id: id * 10 + 1, user_id: STAFF }))
    const twoMore = answered.map((t, i) => (i < 2 ? wireTicket(ids[i], { id: ids[i] * 10 + 2, user_id: STAFF }) : t))
    const world = installNotifierWorld(scriptedList(before, answered, twoMore))
    const { result } = startNotifier()
    await settle()
    await elapse(SUPPORT_POLL_MS)
    expect(world.notifications.shown).toHaveLength(10)
    expect(world.sound.played).toHaveLength(10)
    expect(result.current.unreadCount).toBe(10)
    expect(result.current.recentActivity.map((e) => e.chatId)).toEqual(ids.slice(0, ACTIVITY_LIMIT))

    await elapse(SUPPORT_POLL_MS)
    expect(result.current.unreadCount).toBe(12)
    expect(result.current.recentActivity.map((e) => e.id)).toEqual([
      '500-5002', '501-5012', '500-5001', '501-5011', '502-5021', '503-5031', '504-5041', '505-5051',
    ])
  })
})

describe('the count and the views', () => {
  it.each(['Support', 'GM Panel'])('%s: entering resets the count, polls there add nothing, one after leaving shows 1', async (view) => {
    const third = [wireTicket(301, { id: 9020, user_id: STAFF }), BASE[1]]
    const fourth = [wireTicket(301, { id: 9030, user_id: STAFF }), BASE[1]]
    const world = installNotifierWorld(scriptedList(BASE, ANSWERED, third, fourth))
    const { result, rerender } = startNotifier()
    await settle()
    await elapse(SUPPORT_POLL_MS)
    expect(result.current.unreadCount).toBe(1)

    rerender({ token: TOKEN, user: PLAYER, activeNav: view })
    expect(result.current.unreadCount).toBe(0)
    await elapse(SUPPORT_POLL_MS)
    expect(result.current.unreadCount).toBe(0)
    expect(world.notifications.shown).toHaveLength(2)
    expect(result.current.recentActivity).toHaveLength(2)

    rerender({ token: TOKEN, user: PLAYER, activeNav: 'Spiele' })
    await elapse(SUPPORT_POLL_MS)
    expect(result.current.unreadCount).toBe(1)
  })

  it('reads the view when the answer arrives, not when the poll started', async () => {
    const held = heldReply()
    installNotifierWorld(scriptedList(BASE, held.reply))
    const { result, rerender } = startNotifier({ activeNav: 'Support' })
    await settle()
    await elapse(SUPPORT_POLL_MS)
    rerender({ token: TOKEN, user: PLAYER, activeNav: 'Community' })
    held.release(json(ANSWERED))
    await settle()
    expect(result.current.unreadCount).toBe(1)
  })
})

describe('a change of user', () => {
  it('empties the count and the list at once and uses the new user\'s own store', async () => {
    const otherFile = 'support_notify_6.json'
    const world = installNotifierWorld(
      (request) => json(request.headers.authorization === `Bearer ${TOKEN}` ? ANSWERED : [wireTicket(320, { id: 9500, user_id: STAFF })]),
      { [PLAYER_FILE]: { support_last_seen: BASE_SEEN } },
    )
    const { result, rerender } = startNotifier()
    await settle()
    expect(result.current.unreadCount).toBe(1)

    rerender({ token: null, user: null, activeNav: 'Spiele' })
    expect(result.current).toEqual({ unreadCount: 0, recentActivity: [] })
    rerender({ token: 'tok-kira', user: OTHER_PLAYER, activeNav: 'Spiele' })
    await settle()
    await elapse(SUPPORT_POLL_MS)
    expect(world.store.opened).toEqual([PLAYER_FILE, 'support_notify_anon.json', otherFile])
    expect(result.current).toEqual({ unreadCount: 0, recentActivity: [] })
    expect(world.notifications.shown).toHaveLength(1)
    expect(storedSeen(world, otherFile)).toEqual({ '320': 9500 })
    expect(world.store.files['support_notify_anon.json']).toBeUndefined()
  })

  it('never draws the last user\'s count or list beside the next user', async () => {
    installNotifierWorld(
      (request) => json(request.headers.authorization === `Bearer ${TOKEN}` ? ANSWERED : []),
      { [PLAYER_FILE]: { support_last_seen: BASE_SEEN } },
    )
    const drawn: [unknown, number, number][] = []
    const { result, rerender } = renderHook(
      (p: Props) => {
        const state = useSupportNotifications(p.token, p.user, p.activeNav)
        useLayoutEffect(() => void drawn.push([p.user?.id, state.unreadCount, state.recentActivity.length]))
        return state
      },
      { initialProps: { token: TOKEN, user: PLAYER, activeNav: 'Spiele' } as Props },
    )
    await settle()
    expect(result.current.unreadCount).toBe(1)
    rerender({ token: 'tok-kira', user: OTHER_PLAYER, activeNav: 'Spiele' })
    await settle()
    const forNext = drawn.filter(([id]) => id === OTHER_PLAYER.id)
    expect(forNext.length).toBeGreaterThan(0)
    expect(forNext).toEqual(forNext.map(() => [OTHER_PLAYER.id, 0, 0]))
  })

  it('keeps the count for a new record of the same user, and starts the sequence again', async () => {
    const world = installNotifierWorld(scriptedList(BASE, ANSWERED, ANSWERED))
    const { result, rerender } = startNotifier()
    await settle()
    await elapse(SUPPORT_POLL_MS)
    expect(result.current.unreadCount).toBe(1)
    rerender({ token: TOKEN, user: { ...PLAYER }, activeNav: 'Spiele' })
    await settle()
    expect(listRequests(world)).toBe(3)
    expect(world.store.opened).toEqual([PLAYER_FILE, PLAYER_FILE])
    expect(result.current.unreadCount).toBe(1)
    expect(world.notifications.shown).toHaveLength(1)
  })

  it('lets a poll of the ended sequence change nothing when its answer arrives', async () => {
    const held = heldReply()
    const world = installNotifierWorld(
      (request) => (request.headers.authorization === `Bearer ${TOKEN}` ? held.reply() : json([])),
      { [PLAYER_FILE]: { support_last_seen: BASE_SEEN } },
    )
    const { result, rerender } = startNotifier()
    await settle()
    rerender({ token: 'tok-kira', user: OTHER_PLAYER, activeNav: 'Spiele' })
    await settle()
    held.release(json(ANSWERED))
    await settle()
    expect(result.current).toEqual({ unreadCount: 0, recentActivity: [] })
    expect(world.notifications.shown).toEqual([])
    expect(storedSeen(world)).toEqual(BASE_SEEN)
    expect(world.store.writes.map((w) => w.file)).toEqual(['support_notify_6.json'])
  })

  // [name, what follows the first user, the store file the next sequence opens, what it writes]
  it.each<[string, Props, string, string[]]>([
    ['another user', { token: 'tok-kira', user: OTHER_PLAYER, activeNav: 'Spiele' }, 'support_notify_6.json', ['support_notify_6.json']],
    ['a sign-out', { token: null, user: null, activeNav: 'Spiele' }, 'support_notify_anon.json', []],
  ])('drops a poll answer that lands after %s was drawn, before the old sequence was cleaned up', async (_, next, file, writes) => {
    // Rendered as the app renders, outside act, so that React runs the effects after the commit in a later task.
    vi.useRealTimers()
    const actEnvironment = globalThis as { IS_REACT_ACT_ENVIRONMENT?: boolean }
    const wasAct = actEnvironment.IS_REACT_ACT_ENVIRONMENT
    actEnvironment.IS_REACT_ACT_ENVIRONMENT = false
    const held = heldReply()
    const world = installNotifierWorld(
      (request) => (request.headers.authorization === `Bearer ${TOKEN}` ? held.reply() : json([])),
      { [PLAYER_FILE]: { support_last_seen: BASE_SEEN } },
    )
    let shown: SupportNotifications | null = null
    function Notifier(p: Props) {
      shown = useSupportNotifications(p.token, p.user, p.activeNav)
      // Runs in the commit that draws the next user: the last user's poll answers right after it.
      useLayoutEffect(() => {
        if (p.user !== PLAYER) held.release(json(ANSWERED))
      }, [p.user])
      return null
    }
    const root = createRoot(document.createElement('div'))
    try {
      root.render(createElement(Notifier, { token: TOKEN, user: PLAYER, activeNav: 'Spiele' }))
      await waitFor(() => expect(listRequests(world)).toBe(1))
      root.render(createElement(Notifier, next))
      await waitFor(() => expect(world.store.opened).toContain(file))
      await new Promise((resolve) => setTimeout(resolve, 20))
      expect(shown).toEqual({ unreadCount: 0, recentActivity: [] })
      expect(world.notifications.shown).toEqual([])
      expect(world.sound.played).toEqual([])
      expect(storedSeen(world)).toEqual(BASE_SEEN)
      expect(world.store.writes.map((w) => w.file)).toEqual(writes)
    } finally {
      root.unmount()
      actEnvironment.IS_REACT_ACT_ENVIRONMENT = wasAct
    }
  })

  it('lets a store read of the ended sequence neither prime nor become the save target', async () => {
    const world = installNotifierWorld(scriptedList(ANSWERED, ANSWERED), {
      'support_notify_anon.json': { support_last_seen: BASE_SEEN },
    })
    const releaseAnonRead = world.store.hold('get')
    const { result, rerender } = startNotifier({ user: null })
    await settle()
    // The record arrives while the anon store's read still waits; then that read answers.
    rerender({ token: TOKEN, user: PLAYER, activeNav: 'Spiele' })
    releaseAnonRead()
    await settle()
    expect(result.current.unreadCount).toBe(0)
    expect(world.notifications.shown).toEqual([])
    expect(world.store.writes.map((w) => w.file)).toEqual([PLAYER_FILE])
  })
})

describe('a backend slower than the interval', () => {
  it('never has two polls in flight: a tick during a poll is skipped, and an answer is announced once', async () => {
    const slow = heldReply()
    const world = installNotifierWorld(scriptedList(BASE, slow.reply, ANSWERED))
    const { result } = startNotifier()
    await settle()
    await elapse(SUPPORT_POLL_MS) // the second poll starts and waits
    expect(listRequests(world)).toBe(2)
    await elapse(SUPPORT_POLL_MS) // its tick is skipped
    await elapse(SUPPORT_POLL_MS)
    expect(listRequests(world)).toBe(2)
    slow.release(json(ANSWERED))
    await settle()
    expect(result.current.unreadCount).toBe(1)
    await elapse(SUPPORT_POLL_MS)
    expect(listRequests(world)).toBe(3)
    expect(result.current.unreadCount).toBe(1)
    expect(world.notifications.shown).toHaveLength(1)
    expect(world.sound.played).toHaveLength(1)
  })
})

describe('a store that cannot be read', () => {
  it.each<[string, unknown]>([
    ['a text', 'kaputt'],
    ['an array', [301, 9002]],
    ['message ids as text', { '301': '9002' }],
    ['a member that is no ticket id', { '301': 9002, tickets: 2 }],
    ['a number', 7],
  ])('holding %s: the first poll only records and replaces it, and the next start is primed again', async (_, damaged) => {
    let replies: unknown[] = BASE
    const world = installNotifierWorld(() => json(replies), { [PLAYER_FILE]: { support_last_seen: damaged } })
    const first = startNotifier()
    await settle()
    expect(consoleError).toHaveBeenCalledWith(expect.stringMatching(/^Support notify store load failed: /))
    expect(first.result.current.unreadCount).toBe(0)
    expect(world.notifications.shown).toEqual([])
    expect(storedSeen(world)).toEqual(BASE_SEEN)
    first.unmount()

    replies = ANSWERED
    const second = startNotifier()
    await settle()
    expect(second.result.current.unreadCount).toBe(1)
    second.unmount()
    const third = startNotifier()
    await settle()
    expect(third.result.current.unreadCount).toBe(0)
    expect(world.notifications.shown).toHaveLength(1)
  })

  it.each<['load' | 'get', string, number]>([
    ['load', 'failed to read the store file', 0],
    ['get', 'no such store', 1],
  ])('when %s fails: a console line, the first poll only records, later answers are announced', async (command, reason, writes) => {
    const world = installNotifierWorld(scriptedList(BASE, ANSWERED), { [PLAYER_FILE]: { support_last_seen: BASE_SEEN } })
    world.store.fail(command, reason)
    const { result } = startNotifier()
    await settle()
    expect(consoleError).toHaveBeenCalledWith(`Support notify store load failed: ${reason}`)
    expect(result.current.unreadCount).toBe(0)
    expect(listRequests(world)).toBe(1)
    await elapse(SUPPORT_POLL_MS)
    expect(result.current.unreadCount).toBe(1)
    // Without a save target nothing is written.
    expect(world.store.writes).toHaveLength(writes * 2)
  })

  it('keeps working when writing the store fails, and writes again after the next poll', async () => {
    const world = installNotifierWorld(scriptedList(BASE, ANSWERED))
    world.store.fail('set', 'disk full')
    const { result } = startNotifier()
    await settle()
    world.store.heal('set')
    await elapse(SUPPORT_POLL_MS)
    expect(result.current.unreadCount).toBe(1)
    expect(storedSeen(world)).toEqual({ '301': 9010, '302': null })
    expect(consoleError).not.toHaveBeenCalled()
  })
})

describe('bad answers of the list endpoint', () => {
  it.each<[string, BackendAnswer, string | null]>([
    ['a body that is not JSON', text('<html><h1>502 Bad Gateway</h1></html>', 502), 'Support notify poll failed: SyntaxError'],
    ['a dropped connection', fail('connection closed without an answer'), 'Support notify poll failed: connection closed without an answer'],
    ['500 with a JSON body', json({ message: 'Interner Serverfehler.' }, 500), null],
    ['an object instead of the list', json({ data: ANSWERED }), null],
    ['null', json(null), null],
    ['no answer at all', hang, null],
  ])('%s: nothing is counted, saved or announced', async (_, answer, line) => {
    const world = installNotifierWorld(scriptedList(BASE, answer, answer), { [PLAYER_FILE]: { support_last_seen: BASE_SEEN } })
    const { result } = startNotifier()
    await settle()
    const writes = world.store.writes.length
    await elapse(SUPPORT_POLL_MS)
    await elapse(SUPPORT_POLL_MS)
    expect(result.current).toEqual({ unreadCount: 0, recentActivity: [] })
    expect(world.notifications.shown).toEqual([])
    expect(world.sound.played).toEqual([])
    expect(world.store.writes).toHaveLength(writes)
    if (line === null) expect(consoleError).not.toHaveBeenCalled()
    else expect(consoleError).toHaveBeenCalledWith(expect.stringContaining(line))
  })

  it('drops bad entries and announces the good ones', async () => {
    const world = installNotifierWorld(scriptedList(BASE, [null, { id: 'x' }, 'ticket', ...ANSWERED]))
    const { result } = startNotifier()
    await settle()
    await elapse(SUPPORT_POLL_MS)
    expect(result.current.unreadCount).toBe(1)
    expect(world.notifications.shown).toHaveLength(1)
  })
})

describe('without a working notification service', () => {
  it.each<[string, (world: NotifierWorld) => void, number, string | null]>([
    ['permission refused', (w) => ((w.notifications.granted = false), (w.notifications.requestAnswer = 'denied')), 0, null],
    ['no notification server', (w) => (w.notifications.granted = 'fail'), 0, 'Native notify failed: no notification server answered'],
    ['a server that refuses', (w) => (w.notifications.notifyFails = true), 0, 'Native notify failed: the notification could not be shown: refused'],
    ['a server that never answers', (w) => (w.notifications.granted = 'hang'), 0, null],
  ])('%s: the count, the list and the sound still work for every announced ticket', async (_, breakIt, shown, line) => {
    const two = [wireTicket(301, { id: 9010, user_id: STAFF }), wireTicket(302, { id: 9011, user_id: STAFF })]
    const world = installNotifierWorld(scriptedList(BASE, two))
    breakIt(world)
    const { result } = startNotifier()
    await settle()
    await elapse(SUPPORT_POLL_MS)
    await elapse(2_000)
    expect(result.current.unreadCount).toBe(2)
    expect(result.current.recentActivity).toHaveLength(2)
    expect(world.notifications.shown).toHaveLength(shown)
    expect(world.sound.played).toHaveLength(2)
    if (line !== null) expect(consoleError).toHaveBeenCalledWith(line)
  })
})
