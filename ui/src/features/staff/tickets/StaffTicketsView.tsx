import { useMemo, useState } from 'react'
import { useSupportChats } from '../../support'
import { StaffTicketDetail } from './StaffTicketDetail'
import { StaffTicketList } from './StaffTicketList'
import { TicketCounters } from './TicketCounters'
import { TicketFilterBar } from './TicketFilterBar'
import { countTickets, distinctTickets, visibleTickets, type TicketFilter } from './ticketQueue'

export interface StaffTicketsViewProps {
  token: string | null
}

/**
 * The staff side of the support desk: counters over every ticket, the status filter, the ticket list newest
 * change first, and the open ticket's chat with assignment, closing and answering. Everything runs through this
 * view's own support-chat hook, which polls the list while the view is mounted.
 */
export function StaffTicketsView({ token }: StaffTicketsViewProps) {
  const support = useSupportChats(token)
  const [filter, setFilter] = useState<TicketFilter>('all')
  // The reply being written belongs to one ticket; another ticket starts with an empty field.
  const [draft, setDraft] = useState<{ ticketId: number | null; text: string }>({ ticketId: null, text: '' })

  const tickets = useMemo(() => distinctTickets(support.chats), [support.chats])
  const counts = useMemo(() => countTickets(tickets), [tickets])
  const visible = useMemo(() => visibleTickets(tickets, filter), [tickets, filter])
  const active = support.active

  return (
    <section aria-label="Tickets" className="flex min-h-0 flex-1 gap-4">
      <div className="flex min-h-0 min-w-0 flex-1 flex-col gap-3">
        <TicketCounters counts={counts} />
        <TicketFilterBar filter={filter} onChange={setFilter} />
        <StaffTicketList
          tickets={visible}
          loading={support.loading}
          error={support.error}
          activeId={active?.id ?? null}
          onOpen={(id) => void support.openChat(id)}
        />
      </div>
      <StaffTicketDetail
        ticket={active}
        detailLoading={support.detailLoading}
        actionLoading={support.actionLoading}
        draft={active !== null && draft.ticketId === active.id ? draft.text : ''}
        onDraftChange={(text) => setDraft({ ticketId: active?.id ?? null, text })}
        onAssign={(id) => void support.assignToMe(id)}
        onClose={(id) => void support.setStatus(id, 'closed')}
        onSend={(id, text) => void support.sendMessage(id, text)}
      />
    </section>
  )
}
