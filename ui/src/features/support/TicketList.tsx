import { MessageCircle } from 'lucide-react'
import { PanelLoader, PanelNotice } from '../../components/ui'
import { formatTicketTime } from './formatTicketTime'
import type { SupportChat } from './records'
import { PANEL } from './styles'
import { TicketStatusBadge } from './TicketStatusBadge'

export const NO_TICKETS_TEXT = 'Noch keine Tickets. Erstell dir eins, wenn du Hilfe brauchst.'

export interface TicketListProps {
  chats: SupportChat[]
  loading: boolean
  error: string | null
  onOpen(id: number): void
}

/** The player's tickets in the order of the reply, or the loader, the failure text or the empty notice. */
export function TicketList({ chats, loading, error, onOpen }: TicketListProps) {
  const content = () => {
    if (loading) return <PanelLoader />
    if (error !== null) return <PanelNotice text={error} tone="error" />
    if (chats.length === 0) return <PanelNotice icon={MessageCircle} text={NO_TICKETS_TEXT} tone="empty" />
    return (
      <ul aria-label="Tickets">
        {chats.map((chat) => (
          <li key={chat.id}>
            <button
              type="button"
              onClick={() => onOpen(chat.id)}
              className="flex w-full cursor-pointer items-center gap-4 border-b border-[#161620] px-4 py-3 text-left transition-colors duration-150 hover:bg-white/[0.02]"
            >
              <span className="flex min-w-0 flex-1 flex-col gap-1">
                <span className="truncate text-[11px] font-medium text-[#ddd]">{chat.subject}</span>
                {chat.last_message !== null && (
                  <span className="truncate text-[10px] text-[#666]">{chat.last_message.message}</span>
                )}
              </span>
              <span className="flex shrink-0 flex-col items-end gap-1">
                <TicketStatusBadge status={chat.status} />
                <span className="text-[9px] text-[#555]">{formatTicketTime(chat.updated_at)}</span>
              </span>
            </button>
          </li>
        ))}
      </ul>
    )
  }

  return <div className={`${PANEL} min-h-0 flex-1 overflow-y-auto`}>{content()}</div>
}
