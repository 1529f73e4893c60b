import { TICKET_STATUS, ticketStatusOf } from './ticketStatus'

/** A ticket's status as a pill; an unknown or missing status shows as open. */
export function TicketStatusBadge({ status }: { status: string | null | undefined }) {
  const key = ticketStatusOf(status)
  const { label, badgeClass } = TICKET_STATUS[key]
  return (
    <span
      data-status={key}
      className={`inline-block shrink-0 rounded-full border px-[6px] py-[2px] text-[8px] leading-none font-bold tracking-[1px] whitespace-nowrap uppercase ${badgeClass}`}
    >
      {label}
    </span>
  )
}
