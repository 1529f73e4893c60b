// A scripted support desk as staff see it, for the tests: every player's tickets behind the fake shell bridge,
// answering from tickets held in memory, with answers that can be replaced or held back per request key.
// Assigning, closing and answering change the tickets the way the backend does. Only tests import this module.
import { installBackend, json, type BackendAnswer, type BackendRequest, type FakeBackend } from '../../../api/testBackend'

export interface WireTicket {
  id: number
  subject?: unknown
  status?: unknown
  updated_at?: unknown
  user?: unknown
  supporter?: unknown
  messages: unknown[]
}

/** An ISO time for a moment in local time (month from 1), so that expected texts do not depend on the zone. */
export function localTime(year: number, month: number, day: number, hour: number, minute: number): string {
  return new Date(year, month - 1, day, hour, minute).toISOString()
}

/** The staff member signed in; the desk's assignments and answers are theirs. */
export const STAFF = { id: 4, name: 'helfer', is_admin: true }

export function wireMessage(id: number, author: { id: number; name: string; is_admin?: boolean }, message: string, created_at: string) {
  return { id, user_id: author.id, user: { name: author.name, is_admin: author.is_admin ?? false }, message, created_at }
}

/** Four tickets of three players, in no particular order: two open, one being worked on, one closed. */
export function queueTickets(): WireTicket[] {
  return [
    {
      id: 302,
      subject: 'Vote-Belohnung fehlt',
      status: 'closed',
      updated_at: localTime(2026, 12, 5, 20, 2),
      user: { name: 'demo' },
      supporter: { name: 'gamemaster' },
      messages: [wireMessage(9003, { id: 1, name: 'demo' }, 'Nichts bekommen.', localTime(2026, 12, 5, 19, 30))],
    },
    {
      id: 303,
      subject: 'Gildenbank zeigt falsche Gegenstände',
      status: 'open',
      updated_at: localTime(2026, 12, 14, 21, 10),
      user: { name: 'spieler5' },
      messages: [wireMessage(9005, { id: 5, name: 'spieler5' }, 'Da liegen fremde Sachen.', localTime(2026, 12, 14, 21, 10))],
    },
    {
      id: 301,
      subject: 'Client startet nicht',
      status: 'in_progress',
      updated_at: localTime(2026, 12, 13, 10, 20),
      user: { name: 'demo' },
      supporter: { name: 'helfer' },
      messages: [
        wireMessage(9001, { id: 1, name: 'demo' }, 'Beim Klick auf Spielen passiert nichts.', localTime(2026, 12, 13, 10, 0)),
        wireMessage(9002, STAFF, 'Hast du den Pfad gesetzt?', localTime(2026, 12, 13, 10, 20)),
      ],
    },
    {
      id: 305,
      subject: 'Charakter hängt fest',
      status: 'open',
      updated_at: localTime(2026, 12, 15, 7, 40),
      user: { name: 'spieler6' },
      messages: [],
    },
  ]
}

/** A ticket as the list gives it. */
function summaryOf(ticket: WireTicket): Record<string, unknown> {
  const { messages, ...fields } = ticket
  const last = messages.at(-1) as Record<string, unknown> | undefined
  return { ...fields, last_message: last ? { id: last.id, user_id: last.user_id, message: last.message } : null }
}

export interface FakeDesk {
  backend: FakeBackend
  /** The tickets as the desk holds them now. */
  tickets: WireTicket[]
  /** Every request as "METHOD /path", in order. */
  keys(): string[]
  /** The requests made from now on, as keys. */
  from(): () => string[]
  /** From now on `key` gets `answer` instead of the desk's own reply. */
  answer(key: string, answer: BackendAnswer): void
  /** Back to the desk's own reply for `key`. */
  restore(key: string): void
  /** Holds every request to `key` until the returned function is called. */
  hold(key: string): () => void
}

export function fakeDesk(initial: WireTicket[] = queueTickets()): FakeDesk {
  const tickets: WireTicket[] = structuredClone(initial)
  const overrides = new Map<string, BackendAnswer>()
  const holds = new Map<string, Promise<void>>()
  const backend = installBackend()
  let nextId = 9500
  let clock = new Date(2026, 11, 16, 9, 0).getTime()
  const tick = () => new Date((clock += 60_000)).toISOString()

  const handle =
    (key: string, own: (request: BackendRequest) => BackendAnswer) =>
    async (request: BackendRequest): Promise<BackendAnswer> => {
      await holds.get(key)
      return overrides.get(key) ?? own(request)
    }
  const find = (id: number) => tickets.find((ticket) => ticket.id === id)!
  const bodyOf = (request: BackendRequest) => (request.body ?? {}) as Record<string, unknown>

  backend.route({ 'GET /support-chats': handle('GET /support-chats', () => json(tickets.map(summaryOf))) })
  for (const { id } of tickets) {
    backend.route({
      [`GET /support-chats/${id}`]: handle(`GET /support-chats/${id}`, () => json(find(id))),
      [`POST /support-chats/${id}/messages`]: handle(`POST /support-chats/${id}/messages`, (request) => {
        const ticket = find(id)
        ticket.updated_at = tick()
        ticket.messages.push(wireMessage(nextId++, STAFF, String(bodyOf(request).message), ticket.updated_at as string))
        return json({ ok: true }, 201)
      }),
      [`POST /support-chats/${id}/assign`]: handle(`POST /support-chats/${id}/assign`, () => {
        const ticket = find(id)
        ticket.supporter = { name: STAFF.name }
        if (ticket.status === 'open') ticket.status = 'in_progress'
        ticket.updated_at = tick()
        return json({ ok: true })
      }),
      [`PATCH /support-chats/${id}/status`]: handle(`PATCH /support-chats/${id}/status`, (request) => {
        const ticket = find(id)
        ticket.status = bodyOf(request).status
        ticket.updated_at = tick()
        return json({ ok: true })
      }),
    })
  }

  const keys = () => backend.requests().map((request) => `${request.method} ${request.path}`)
  return {
    backend,
    tickets,
    keys,
    from: () => {
      const start = keys().length
      return () => keys().slice(start)
    },
    answer: (key, answer) => void overrides.set(key, answer),
    restore: (key) => void overrides.delete(key),
    hold: (key) => {
      let release = () => {}
      holds.set(key, new Promise<void>((resolve) => (release = resolve)))
      return () => {
        holds.delete(key)
        release()
      }
    },
  }
}
