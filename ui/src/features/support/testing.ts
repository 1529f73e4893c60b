// A scripted support desk for the tests: the six endpoints behind the fake shell bridge, answering from tickets
// held in memory, with answers that can be replaced or held back per request key. Only tests import this module.
import { installBackend, json, type BackendAnswer, type BackendRequest, type FakeBackend } from '../../api/testBackend'

export interface WireMessage {
  id?: unknown
  user_id?: unknown
  user?: unknown
  message?: unknown
  created_at?: unknown
  [field: string]: unknown
}

export interface WireTicket {
  id: number
  subject?: unknown
  status?: unknown
  updated_at?: unknown
  user?: unknown
  supporter?: unknown
  messages: WireMessage[]
}

/** An ISO time for a moment in local time (month from 1), so that expected texts do not depend on the zone. */
export function localTime(year: number, month: number, day: number, hour: number, minute: number): string {
  return new Date(year, month - 1, day, hour, minute).toISOString()
}

export const VIEWER = { id: 1, name: 'demo' }
export const STAFF = { id: 4, name: 'helfer' }

export function wireMessage(id: number, author: { id: number; name: string; is_admin?: boolean }, message: string, created_at: string): WireMessage {
  return { id, user_id: author.id, user: { name: author.name, is_admin: author.is_admin ?? false }, message, created_at }
}

/** Three tickets of the viewer: one being worked on with a staff answer, one closed, one without messages. */
export function sampleTickets(): WireTicket[] {
  return [
    {
      id: 301,
      subject: 'Client startet nicht',
      status: 'in_progress',
      updated_at: localTime(2026, 12, 13, 10, 20),
      user: { name: 'demo' },
      supporter: { name: 'helfer' },
      messages: [
        wireMessage(9001, VIEWER, 'Beim Klick auf Spielen passiert nichts.', localTime(2026, 12, 13, 10, 0)),
        wireMessage(9002, { ...STAFF, is_admin: true }, 'Hast du den Pfad gesetzt?', localTime(2026, 12, 13, 10, 20)),
      ],
    },
    {
      id: 302,
      subject: 'Vote-Belohnung fehlt',
      status: 'closed',
      updated_at: localTime(2026, 12, 5, 20, 2),
      user: { name: 'demo' },
      messages: [wireMessage(9003, VIEWER, 'Nichts bekommen.', localTime(2026, 12, 5, 19, 30))],
    },
    {
      id: 303,
      subject: 'Frage zu Premium',
      status: 'open',
      updated_at: localTime(2026, 12, 14, 21, 10),
      user: { name: 'demo' },
      messages: [],
    },
  ]
}

/** A ticket as the list gives it. */
function summaryOf(ticket: WireTicket): Record<string, unknown> {
  const last = ticket.messages.at(-1)
  const { messages: _, ...fields } = ticket
  return { ...fields, last_message: last ? { id: last.id, user_id: last.user_id, message: last.message } : null }
}

export interface FakeDesk {
  backend: FakeBackend
  /** The tickets as the desk holds them now. */
  tickets: WireTicket[]
  /** Every request as "METHOD /path", in order. */
  keys(): string[]
  /** From now on `key` gets `answer` instead of the desk's own reply. */
  answer(key: string, answer: BackendAnswer): void
  /** Back to the desk's own reply for `key`. */
  restore(key: string): void
  /** Holds every request to `key` until the returned function is called. */
  hold(key: string): () => void
}

export function fakeDesk(initial: WireTicket[] = sampleTickets(), viewer: { id: number; name: string } = VIEWER): FakeDesk {
  const tickets: WireTicket[] = structuredClone(initial)
  const overrides = new Map<string, BackendAnswer>()
  const holds = new Map<string, Promise<void>>()
  const backend = installBackend()
  let nextId = 500
  let clock = Date.UTC(2026, 11, 15, 12, 0)

  const handle =
    (key: string, own: (request: BackendRequest) => BackendAnswer) =>
    async (request: BackendRequest): Promise<BackendAnswer> => {
      await holds.get(key)
      return overrides.get(key) ?? own(request)
    }
  const find = (id: number) => tickets.find((ticket) => ticket.id === id)
  const bodyOf = (request: BackendRequest) => (request.body ?? {}) as Record<string, unknown>

  const routeTicket = (id: number) =>
    backend.route({
      [`GET /support-chats/${id}`]: handle(`GET /support-chats/${id}`, () => json(find(id))),
      [`POST /support-chats/${id}/messages`]: handle(`POST /support-chats/${id}/messages`, (request) => {
        const at = new Date((clock += 60_000)).toISOString()
        const ticket = find(id)!
        ticket.messages.push(wireMessage(nextId++, viewer, String(bodyOf(request).message), at))
        ticket.updated_at = at
        return json({ ok: true }, 201)
      }),
      [`POST /support-chats/${id}/assign`]: handle(`POST /support-chats/${id}/assign`, () => {
        const ticket = find(id)!
        ticket.supporter = { name: STAFF.name }
        if (ticket.status === 'open') ticket.status = 'in_progress'
        return json({ ok: true })
      }),
      [`PATCH /support-chats/${id}/status`]: handle(`PATCH /support-chats/${id}/status`, (request) => {
        find(id)!.status = bodyOf(request).status
        return json({ ok: true })
      }),
    })

  backend.route({
    'GET /support-chats': handle('GET /support-chats', () => json(tickets.map(summaryOf))),
    'POST /support-chats': handle('POST /support-chats', (request) => {
      const ticket: WireTicket = {
        id: nextId++,
        subject: bodyOf(request).subject,
        status: 'open',
        updated_at: new Date(clock).toISOString(),
        user: { name: viewer.name },
        messages: [],
      }
      tickets.push(ticket)
      routeTicket(ticket.id)
      return json(summaryOf(ticket), 201)
    }),
  })
  for (const ticket of tickets) routeTicket(ticket.id)

  return {
    backend,
    tickets,
    keys: () => backend.requests().map((request) => `${request.method} ${request.path}`),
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
