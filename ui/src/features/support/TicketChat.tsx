import { ArrowLeft, Send } from 'lucide-react'
import { useLayoutEffect, useRef, type KeyboardEvent } from 'react'
import { PanelLoader } from '../../components/ui'
import { formatTicketTime } from './formatTicketTime'
import type { SupportChatDetail, SupportMessage } from './records'
import { PANEL, TEXT_FIELD } from './styles'
import { TicketStatusBadge } from './TicketStatusBadge'

export const CLOSED_TEXT = 'Dieses Ticket ist geschlossen.'

export interface TicketChatProps {
  ticket: SupportChatDetail
  detailLoading: boolean
  actionLoading: boolean
  /** The signed-in user's id; their own messages are drawn on the right. */
  viewerId: number | null
  draft: string
  onDraftChange(text: string): void
  onBack(): void
  onSend(id: number, text: string): void
}

function MessageBlock({ message, own }: { message: SupportMessage; own: boolean }) {
  return (
    <li className={`flex flex-col gap-1 ${own ? 'items-end' : 'items-start'}`} data-own={own}>
      <div className="flex items-baseline gap-2">
        <span className={`text-[10px] font-bold ${message.user.is_admin ? 'text-[#f0abfc]' : 'text-[#c8a030]'}`}>
          {message.user.name !== null && message.user.name !== '' ? message.user.name : '?'}
        </span>
        <span className="text-[8px] text-[#555]">{formatTicketTime(message.created_at)}</span>
      </div>
      <p
        className={`max-w-[80%] rounded-[6px] px-3 py-2 text-[11px] leading-relaxed break-words whitespace-pre-wrap ${
          own ? 'border border-[#2a5a18] bg-[#1a3a10] text-[#d0f0c0]' : 'bg-[#15151b] text-[#ccc]'
        }`}
      >
        {message.message}
      </p>
    </li>
  )
}

/** One ticket's chat: the way back, the header, the messages and the reply field (or the closed notice). */
export function TicketChat({
  ticket,
  detailLoading,
  actionLoading,
  viewerId,
  draft,
  onDraftChange,
  onBack,
  onSend,
}: TicketChatProps) {
  const messageColumn = useRef<HTMLUListElement>(null)
  const blank = draft.trim() === ''

  // A ticket opens at its newest message, before it is first drawn.
  useLayoutEffect(() => {
    const column = messageColumn.current
    if (column !== null) column.scrollTop = column.scrollHeight
  }, [ticket, detailLoading])

  const send = () => {
    if (blank) return
    onDraftChange('')
    onSend(ticket.id, draft)
  }
  const onKeyDown = (event: KeyboardEvent<HTMLInputElement>) => {
    if (event.key !== 'Enter') return
    event.preventDefault()
    send()
  }

  return (
    <>
      <button
        type="button"
        onClick={onBack}
        className="flex w-fit shrink-0 cursor-pointer items-center gap-1.5 text-[10px] text-[#777] transition-colors duration-150 hover:text-[#bbb]"
      >
        <ArrowLeft size={12} aria-hidden="true" />
        Zurück zur Übersicht
      </button>

      <article aria-label={ticket.subject} className={`${PANEL} flex min-h-0 flex-1 flex-col overflow-hidden`}>
        {detailLoading ? (
          <PanelLoader />
        ) : (
          <>
            <header className="flex shrink-0 items-center gap-3 border-b border-[#181820] px-4 py-3">
              <h3 className="min-w-0 flex-1 truncate text-[12px] font-bold text-[#c8a030]">{ticket.subject}</h3>
              <TicketStatusBadge status={ticket.status} />
            </header>

            <ul ref={messageColumn} aria-label="Nachrichten" className="flex min-h-0 flex-1 flex-col gap-3 overflow-y-auto p-4">
              {ticket.messages.map((message) => (
                <MessageBlock key={message.id} message={message} own={viewerId !== null && message.user_id === viewerId} />
              ))}
            </ul>

            <footer className="shrink-0 border-t border-[#181820] p-3">
              {ticket.status === 'closed' ? (
                <p className="text-center text-[10px] text-[#555]">{CLOSED_TEXT}</p>
              ) : (
                <div className="flex items-center gap-2">
                  <input
                    type="text"
                    aria-label="Antwort"
                    placeholder="Antwort schreiben…"
                    value={draft}
                    onChange={(event) => onDraftChange(event.target.value)}
                    onKeyDown={onKeyDown}
                    className={TEXT_FIELD}
                  />
                  <button
                    type="button"
                    aria-label="Senden"
                    disabled={actionLoading || blank}
                    onClick={send}
                    className="flex h-[34px] w-[34px] shrink-0 cursor-pointer items-center justify-center rounded-[6px] border border-[#2a5a18] bg-[#1a3a10] text-[#6ee84a] transition-[filter] duration-150 hover:brightness-125 disabled:cursor-default disabled:opacity-40 disabled:hover:brightness-100"
                  >
                    <Send size={14} aria-hidden="true" />
                  </button>
                </div>
              )}
            </footer>
          </>
        )}
      </article>
    </>
  )
}
