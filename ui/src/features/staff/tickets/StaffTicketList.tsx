import { Inbox } from 'lucide-react'
import { PanelLoader, PanelNotice } from '../../../components/ui'
import { formatTicketTime, TicketStatusBadge, type SupportChat } from '../../support'
import { assignmentText, nameOf } from './names'
import { PANEL } from './styles'

export const NO_TICKETS_TEXT = 'Keine Tickets in dieser Ansicht.'

export interface StaffTicketListProps {
  /** The visible tickets, in the order to draw them. */
  tickets: SupportChat[]
  loading: boolean
  error: string | null
  /** The id of the open ticket, whose row is marked. */
  activeId: number | null
  onOpen(id: number): void
}

/** The visible tickets with owner, assignment, status and time; or the loader, the failure text or the empty notice. */
export function StaffTicketList({ tickets, loading, error, activeId, onOpen }: StaffTicketListProps) {
  const content = () => {
    if (loading) return <PanelLoader />
    if (error !== null) return <PanelNotice text={error} tone="error" />
    if (tickets.length === 0) return <PanelNotice icon={Inbox} text={NO_TICKETS_TEXT} tone="empty" />
    return (
      <ul aria-label="Tickets">
        {tickets.map((ticket) => {
          const open = ticket.id === activeId
          return (
            <li key={ticket.id}>
              <button
                type="button"
                aria-current={open ? 'true' : undefined}
                data-ticket={ticket.id}
                onClick={() => onOpen(ticket.id)}
                className={`flex w-full cursor-pointer items-center gap-4 border-b border-[#161620] px-4 py-3 text-left transition-colors duration-150 ${
                  open ? 'bg-[#e879f9]/5' : 'hover:bg-white/[0.02]'
                }`}
              >
                <span className="flex min-w-0 flex-1 flex-col gap-1">
                  <span className="truncate text-[11px] font-medium text-[#ddd]">{ticket.subject}</span>
                  <span className="truncate text-[10px] text-[#666]">
                    {nameOf(ticket.user) ?? '?'} · {assignmentText(ticket.supporter)}
                  </span>
                </span>
                <span className="flex shrink-0 flex-col items-end gap-1">
                  <TicketStatusBadge status={ticket.status} />
                  <span className="text-[9px] text-[#555]">{formatTicketTime(ticket.updated_at)}</span>
                </span>
              </button>
            </li>
          )
        })}
      </ul>
    )
  }

  return <div className={`${PANEL} min-h-0 flex-1 overflow-y-auto`}>{content()}</div>
}
