// The ticket statuses, their labels and badge colours, shared by the player's and the staff's ticket views.

export type TicketStatus = 'open' | 'in_progress' | 'closed'

export interface TicketStatusStyle {
  label: string
  /** The badge's text, border and fill. */
  badgeClass: string
}

export const TICKET_STATUS: Record<TicketStatus, TicketStatusStyle> = {
  open: { label: 'Offen', badgeClass: 'border-[#333] text-[#aaa]' },
  in_progress: { label: 'In Bearbeitung', badgeClass: 'border-[#e879f9]/40 bg-[#e879f9]/10 text-[#f0abfc]' },
  closed: { label: 'Geschlossen', badgeClass: 'border-[#14532d]/50 bg-[#4ade80]/5 text-[#4ade80]' },
}

/** The statuses in table order. */
export const TICKET_STATUS_KEYS = Object.keys(TICKET_STATUS) as TicketStatus[]

/** The row a status is shown with: its own, or "open" for a missing status or one the table lacks. */
export function ticketStatusOf(status: unknown): TicketStatus {
  return typeof status === 'string' && Object.hasOwn(TICKET_STATUS, status) ? (status as TicketStatus) : 'open'
}
