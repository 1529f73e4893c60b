import { describe, expect, it } from 'vitest'
import type { User } from '../../lib/user'
import { detectActivity } from './detect'
import { parseWatchedTicket, type SeenMap, type WatchedTicket } from './records'
import { wireTicket } from './testing'

const NOW = new Date('2026-12-15T12:00:00.000Z')
const PLAYER: User = { id: 1, name: 'demo' }
const ADMIN: User = { id: 3, name: 'admin', is_admin: true, is_gm: true }
const STAFF = 4

const ticket = (...args: Parameters<typeof wireTicket>): WatchedTicket => parseWatchedTicket(wireTicket(...args))!
const seen = (entries: Record<string, number | null>): SeenMap => new Map(Object.entries(entries))

type Expected = {
  count: number
  announcements: { title: string; body: string }[]
  entries: { type: string; counterpart: string; id: string }[]
}
const nothing: Expected = { count: 0, announcements: [], entries: [] }
const reply = (title: string, body: string, counterpart: string, id: string): Expected => ({
  count: 1,
  announcements: [{ title, body }],
  entries: [{ type: 'new_reply', counterpart, id }],
})
const newTicket = (body: string, counterpart: string, id: string): Expected => ({
  count: 1,
  announcements: [{ title: 'Neues Support-Ticket', body }],
  entries: [{ type: 'new_ticket', counterpart, id }],
})

describe('detectActivity, primed', () => {
  it.each<[string, User, WatchedTicket, SeenMap, Expected]>([
    [
      'player: a staff answer',
      PLAYER,
      ticket(301, { id: 9010, user_id: STAFF }, { subject: 'Client startet nicht' }),
      seen({ '301': 9002 }),
      reply('Antwort auf dein Ticket', 'Client startet nicht', 'Support', '301-9010'),
    ],
    [
      'player: the first message of a ticket seen without one',
      PLAYER,
      ticket(5, { id: 11, user_id: STAFF }),
      seen({ '5': null }),
      reply('Antwort auf dein Ticket', 'Ticket 5', 'Support', '5-11'),
    ],
    [
      'player: an answer to a ticket without a subject has an empty body',
      PLAYER,
      ticket(5, { id: 11, user_id: STAFF }, { subject: '' }),
      seen({ '5': 10 }),
      reply('Antwort auf dein Ticket', '', 'Support', '5-11'),
    ],
    ['player: a new ticket only counts', PLAYER, ticket(7, { id: 12, user_id: STAFF }), seen({ '1': 1 }), { ...nothing, count: 1 }],
    ['player: the own newest message', PLAYER, ticket(301, { id: 9010, user_id: 1 }), seen({ '301': 9002 }), nothing],
    ['player: the own message of a new ticket', PLAYER, ticket(8, { id: 13, user_id: 1 }), seen({ '1': 1 }), nothing],
    ['player: nothing new', PLAYER, ticket(301, { id: 9002, user_id: STAFF }), seen({ '301': 9002 }), nothing],
    ['player: a ticket whose messages are gone', PLAYER, ticket(301, null), seen({ '301': 9002 }), nothing],
    ['player: the own message, the id a text in the record', { id: '1' }, ticket(301, { id: 9010, user_id: 1 }), seen({ '301': 9002 }), nothing],
    [
      'admin: a new ticket',
      ADMIN,
      ticket(303, { id: 9005, user_id: 2 }, { subject: 'Frage zu Premium', user: { name: 'gamemaster' } }),
      seen({ '1': 1 }),
      newTicket('Frage zu Premium', 'gamemaster', '303-9005'),
    ],
    [
      'admin: a new ticket without a subject',
      ADMIN,
      ticket(303, { id: 9005, user_id: 2 }, { subject: '' }),
      seen({ '1': 1 }),
      newTicket('Ein neues Ticket wurde erstellt.', 'demo', '303-9005'),
    ],
    [
      'admin: a new ticket without messages or owner name',
      ADMIN,
      ticket(304, null, { user: null }),
      seen({ '1': 1 }),
      newTicket('Ticket 304', 'Spieler', '304-null'),
    ],
    [
      'admin: an answer from the owner',
      ADMIN,
      ticket(301, { id: 9010, user_id: 1 }, { subject: 'Hilfe' }),
      seen({ '301': 9002 }),
      reply('Neue Antwort von demo', 'Hilfe', 'demo', '301-9010'),
    ],
    [
      'admin: an answer in a ticket whose owner has no name',
      ADMIN,
      ticket(301, { id: 9010, user_id: 1 }, { user: {} }),
      seen({ '301': 9002 }),
      reply('Neue Antwort von Spieler', 'Ticket 301', 'Spieler', '301-9010'),
    ],
    ['admin: the own answer', ADMIN, ticket(301, { id: 9010, user_id: 3 }), seen({ '301': 9002 }), nothing],
  ])('%s', (_, user, watched, before, expected) => {
    const outcome = detectActivity([watched], before, true, user, NOW)
    expect(outcome.count).toBe(expected.count)
    expect(outcome.announcements).toEqual(expected.announcements)
    expect(outcome.entries).toEqual(
      expected.entries.map((entry) => ({ ...entry, chatId: watched.id, subject: watched.subject, time: '2026-12-15T12:00:00.000Z' })),
    )
    expect(outcome.seen.get(String(watched.id))).toBe(watched.newestId)
  })

  it('keeps the reply order and leaves the given map alone', () => {
    const before = seen({ '1': 10, '2': 20, '3': 30 })
    const tickets = [3, 1, 2].map((id) => ticket(id, { id: id * 10 + 1, user_id: STAFF }))
    const outcome = detectActivity(tickets, before, true, PLAYER, NOW)
    expect(outcome.entries.map((e) => e.chatId)).toEqual([3, 1, 2])
    expect(outcome.count).toBe(3)
    expect(before).toEqual(seen({ '1': 10, '2': 20, '3': 30 }))
    expect(outcome.seen).toEqual(seen({ '1': 11, '2': 21, '3': 31 }))
  })

  it('keeps entries of tickets that have left the list', () => {
    const outcome = detectActivity([ticket(2, null)], seen({ '1': 10 }), true, PLAYER, NOW)
    expect(outcome.seen).toEqual(seen({ '1': 10, '2': null }))
  })
})

describe('detectActivity, not primed', () => {
  it.each<[string, User]>([
    ['player', PLAYER],
    ['admin', ADMIN],
  ])('%s: records every ticket and counts nothing', (_, user) => {
    const tickets = [ticket(1, { id: 10, user_id: STAFF }), ticket(2, null), ticket(3, { id: 30, user_id: 1 })]
    const outcome = detectActivity(tickets, seen({ '1': 9 }), false, user, NOW)
    expect(outcome).toEqual({ count: 0, entries: [], announcements: [], seen: seen({ '1': 10, '2': null, '3': 30 }) })
  })
})
