import { Plus } from 'lucide-react'
import { useState } from 'react'
import type { User } from '../../lib/user'
import { NewTicketForm } from './NewTicketForm'
import { TicketChat } from './TicketChat'
import { TicketList } from './TicketList'
import { useSupportChats, type SupportChatsState } from './useSupportChats'

export interface SupportPageProps {
  token: string | null
  /** The signed-in user record; null until it has arrived. */
  user: User | null
}

/** The signed-in user's id as a number, or null. */
function viewerIdOf(user: User | null): number | null {
  const id = user?.id
  if (typeof id === 'number') return Number.isFinite(id) ? id : null
  if (typeof id === 'string' && /^\d{1,15}$/.test(id)) return Number(id)
  return null
}

function ListMode({ support }: { support: SupportChatsState }) {
  const [formOpen, setFormOpen] = useState(false)

  // The new ticket opens only while the player's choice is still the one made when they pressed create: a ticket
  // they opened meanwhile stays, and the new one is listed either way.
  const create = async (subject: string) => {
    const choice = support.chosen()
    const created = await support.createTicket(subject)
    setFormOpen(false)
    if (created !== null && support.chosen() === choice) void support.openChat(created.id)
  }

  return (
    <>
      <div className="flex shrink-0 items-center justify-between gap-4">
        <h2 className="text-[12px] font-bold tracking-[1px] text-[#e8e0c8]">Meine Support-Tickets</h2>
        <button
          type="button"
          aria-expanded={formOpen}
          onClick={() => setFormOpen((open) => !open)}
          className="flex cursor-pointer items-center gap-1.5 rounded-[6px] border border-[#15803d]/40 px-3 py-1.5 text-[10px] tracking-[1px] text-[#4ade80] uppercase transition-colors duration-150 hover:bg-[#14532d]/20"
        >
          <Plus size={12} aria-hidden="true" />
          Neues Ticket
        </button>
      </div>
      {formOpen && <NewTicketForm busy={support.actionLoading} onCreate={(subject) => void create(subject)} />}
      <TicketList chats={support.chats} loading={support.loading} error={support.error} onOpen={(id) => void support.openChat(id)} />
    </>
  )
}

/** The player's support desk: the ticket list, or one ticket's chat while one is open. */
export function SupportPage({ token, user }: SupportPageProps) {
  const support = useSupportChats(token)
  // The reply being written belongs to one ticket; another ticket starts with an empty field.
  const [draft, setDraft] = useState<{ ticketId: number | null; text: string }>({ ticketId: null, text: '' })
  const active = support.active

  return (
    <section aria-label="Support" className="flex min-h-0 flex-1 flex-col gap-3">
      {active === null ? (
        <ListMode support={support} />
      ) : (
        <TicketChat
          ticket={active}
          detailLoading={support.detailLoading}
          actionLoading={support.actionLoading}
          viewerId={viewerIdOf(user)}
          draft={draft.ticketId === active.id ? draft.text : ''}
          onDraftChange={(text) => setDraft({ ticketId: active.id, text })}
          onBack={support.closeDetail}
          onSend={(id, text) => void support.sendMessage(id, text)}
        />
      )}
    </section>
  )
}
