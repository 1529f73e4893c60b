// The staff queue's derived values: the counters over every ticket held, the status filter and the order of the
// visible list. Pure functions of the list reply, so that the view recomputes them on every reply or filter.
import type { SupportChat, TicketStatus } from '../../support'

/** "all", or one status: the tickets with exactly that status. */
export type TicketFilter = 'all' | TicketStatus

export interface TicketCounts {
  open: number
  inProgress: number
  /** Every ticket, whatever its status. */
  total: number
}

/**
 * The list with one record per ticket id (the first one sent), in the order of the reply. A reply that names a
 * ticket twice would otherwise count it twice and draw two rows with one key.
 */
export function distinctTickets(chats: readonly SupportChat[]): SupportChat[] {
  const seen = new Set<number>()
  return chats.filter((chat) => {
    if (seen.has(chat.id)) return false
    seen.add(chat.id)
    return true
  })
}

/** The counters; a status outside the table counts only in the total. */
export function countTickets(chats: readonly SupportChat[]): TicketCounts {
  let open = 0
  let inProgress = 0
  for (const chat of chats) {
    if (chat.status === 'open') open += 1
    else if (chat.status === 'in_progress') inProgress += 1
  }
  return { open, inProgress, total: chats.length }
}

export function passesFilter(chat: SupportChat, filter: TicketFilter): boolean {
  return filter === 'all' || chat.status === filter
}

/** Milliseconds of a ticket's last change, or null when its time cannot be read. */
function updatedMs(chat: SupportChat): number | null {
  if (chat.updated_at === null) return null
  const ms = Date.parse(chat.updated_at)
  return Number.isNaN(ms) ? null : ms
}

/**
 * The tickets passing the filter, newest change first. Tickets with equal times keep the order of the reply;
 * tickets without a readable time come last, also in the order of the reply.
 */
export function visibleTickets(chats: readonly SupportChat[], filter: TicketFilter): SupportChat[] {
  return chats
    .filter((chat) => passesFilter(chat, filter))
    .map((chat, index) => ({ chat, index, ms: updatedMs(chat) }))
    .sort((a, b) => {
      if (a.ms !== b.ms) {
        if (a.ms === null) return 1
        if (b.ms === null) return -1
        return b.ms - a.ms
      }
      return a.index - b.index
    })
    .map(({ chat }) => chat)
}
