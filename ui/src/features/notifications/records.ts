// What the support notifier reads from the backend and keeps in its store, checked once where it arrives.
import { isRecord } from '../../api'

/** One ticket as the notifier sees it in the ticket list. */
export interface WatchedTicket {
  id: number
  /** Empty when the ticket has none. */
  subject: string
  /** The owner's name; null when missing or empty. */
  ownerName: string | null
  /** The id of the newest message; null when the ticket has none. */
  newestId: number | null
  /** The newest message's author; null when missing. */
  newestAuthorId: number | null
}

/** For each ticket id (decimal text), the newest message id as last seen, or null for a ticket without one. */
export type SeenMap = Map<string, number | null>

const finiteNumber = (value: unknown): value is number => typeof value === 'number' && Number.isFinite(value)

/** A record id: a finite number, or a text of digits (taken as its number), as the support desk reads them. */
function idOf(value: unknown): number | null {
  if (finiteNumber(value)) return value
  if (typeof value === 'string' && /^\d{1,15}$/.test(value)) return Number(value)
  return null
}

/** A list entry, or null for anything that is not a ticket with a usable `id`. */
export function parseWatchedTicket(value: unknown): WatchedTicket | null {
  if (!isRecord(value)) return null
  const id = idOf(value.id)
  if (id === null) return null
  const owner = isRecord(value.user) ? value.user.name : undefined
  const last = isRecord(value.last_message) ? value.last_message : null
  const newestId = last === null ? null : idOf(last.id)
  return {
    id,
    subject: typeof value.subject === 'string' ? value.subject : '',
    ownerName: typeof owner === 'string' && owner !== '' ? owner : null,
    newestId,
    newestAuthorId: newestId === null ? null : idOf(last?.user_id),
  }
}

/** The tickets of a GET /support-chats reply in reply order, bad entries dropped; null when it is not an array. */
export function parseTicketList(body: unknown): WatchedTicket[] | null {
  if (!Array.isArray(body)) return null
  const tickets: WatchedTicket[] = []
  for (const entry of body) {
    const ticket = parseWatchedTicket(entry)
    if (ticket !== null) tickets.push(ticket)
  }
  return tickets
}

const DECIMAL_ID = /^(0|[1-9][0-9]*)$/

/**
 * A stored `support_last_seen` value as a seen map: an object whose member names are decimal ticket ids and
 * whose values are message ids or null. Anything else, even one bad member, is not a map (null), so that a
 * damaged file is never taken as a base for comparison.
 */
export function parseSeenMap(value: unknown): SeenMap | null {
  if (!isRecord(value)) return null
  const seen: SeenMap = new Map()
  for (const [key, entry] of Object.entries(value)) {
    if (!DECIMAL_ID.test(key)) return null
    if (entry !== null && !(finiteNumber(entry) && Number.isInteger(entry))) return null
    seen.set(key, entry)
  }
  return seen
}

/** The seen map as the JSON object it is stored as. */
export function seenMapToJson(seen: SeenMap): Record<string, number | null> {
  return Object.fromEntries(seen)
}
