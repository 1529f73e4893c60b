// What one ticket list means against the seen map: which tickets count, which are announced and with which texts.
import type { User } from '../../lib/user'
import type { SeenMap, WatchedTicket } from './records'

/** One entry of the bell's activity list. */
export interface SupportActivity {
  /** The ticket id and the newest message id joined by "-". */
  id: string
  chatId: number
  subject: string
  type: 'new_ticket' | 'new_reply'
  /** The name shown in a reply entry's title. */
  counterpart: string
  /** When the poll saw it, as an ISO 8601 time in UTC. */
  time: string
}

export interface Announcement {
  title: string
  body: string
}

export interface PollOutcome {
  /** How many tickets count as unread events. */
  count: number
  /** New activity entries, in reply order. */
  entries: SupportActivity[]
  /** The desktop notifications to raise, in reply order. */
  announcements: Announcement[]
  /** The seen map after this list. */
  seen: SeenMap
}

const OWNER_FALLBACK = 'Spieler'
const EMPTY_SUBJECT_BODY = 'Ein neues Ticket wurde erstellt.'

function sameId(a: unknown, b: unknown): boolean {
  return a !== null && a !== undefined && b !== null && b !== undefined && String(a) === String(b)
}

/**
 * Compares `tickets` with `seen` for `user`. Before priming nothing counts; every ticket's entry is updated either
 * way, also for the user's own messages. `seen` is not changed: the outcome holds the new map.
 */
export function detectActivity(
  tickets: WatchedTicket[],
  seen: SeenMap,
  primed: boolean,
  user: User,
  now: Date,
): PollOutcome {
  const next: SeenMap = new Map(seen)
  const admin = Boolean(user.is_admin)
  const time = now.toISOString()
  const outcome: PollOutcome = { count: 0, entries: [], announcements: [], seen: next }

  for (const ticket of tickets) {
    const key = String(ticket.id)
    const newest = ticket.newestId
    const own = newest !== null && sameId(ticket.newestAuthorId, user.id)
    const isNew = !next.has(key)
    const changed = !isNew && newest !== null && next.get(key) !== newest
    const owner = ticket.ownerName ?? OWNER_FALLBACK

    if (primed && !own && (isNew || changed)) {
      outcome.count += 1
      const entry = { id: `${ticket.id}-${newest}`, chatId: ticket.id, subject: ticket.subject, time }
      if (isNew && admin) {
        outcome.announcements.push({ title: 'Neues Support-Ticket', body: ticket.subject || EMPTY_SUBJECT_BODY })
        outcome.entries.push({ ...entry, type: 'new_ticket', counterpart: owner })
      } else if (changed) {
        outcome.announcements.push({
          title: admin ? `Neue Antwort von ${owner}` : 'Antwort auf dein Ticket',
          body: ticket.subject,
        })
        outcome.entries.push({ ...entry, type: 'new_reply', counterpart: admin ? owner : 'Support' })
      }
    }
    next.set(key, newest)
  }
  return outcome
}
