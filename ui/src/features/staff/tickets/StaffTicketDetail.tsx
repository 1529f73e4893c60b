import { CircleCheck, Send, UserPlus } from 'lucide-react'
import { useLayoutEffect, useRef, type KeyboardEvent } from 'react'
import { PanelLoader } from '../../../components/ui'
import { formatTicketTime, TicketStatusBadge, type SupportChatDetail, type SupportMessage } from '../../support'
import { nameOf } from './names'
import { PANEL } from './styles'

export const CHOOSE_TICKET_TEXT = 'Ticket aus der Liste wählen.'

export interface StaffTicketDetailProps {
  /** The open ticket, or null. */
  ticket: SupportChatDetail | null
  detailLoading: boolean
  actionLoading: boolean
  draft: string
  onDraftChange(text: string): void
  onAssign(id: number): void
  onClose(id: number): void
  onSend(id: number, text: string): void
}

const ACTION_BUTTON =
  'flex flex-1 cursor-pointer items-center justify-center gap-1.5 rounded-[6px] border py-2 text-[9px] tracking-[1px] uppercase transition-colors duration-150 disabled:cursor-default disabled:opacity-40 disabled:hover:bg-transparent'

function MessageBlock({ message }: { message: SupportMessage }) {
  return (
    <li className="flex flex-col items-start gap-1">
      <div className="flex items-baseline gap-2">
        <span className={`text-[10px] font-bold ${message.user.is_admin ? 'text-[#f0abfc]' : 'text-[#c8a030]'}`}>
          {nameOf(message.user) ?? '?'}
        </span>
        <span className="text-[8px] text-[#555]">{formatTicketTime(message.created_at)}</span>
      </div>
      <p className="rounded-[6px] bg-[#15151b] px-3 py-2 text-[11px] leading-relaxed break-words whitespace-pre-wrap text-[#ccc]">
        {message.message}
      </p>
    </li>
  )
}

function ReplyField({
  ticketId,
  draft,
  actionLoading,
  onDraftChange,
  onSend,
}: {
  ticketId: number
  draft: string
  actionLoading: boolean
  onDraftChange(text: string): void
  onSend(id: number, text: string): void
}) {
  const blank = draft.trim() === ''
  const send = () => {
    if (blank) return
    onDraftChange('')
    onSend(ticketId, draft)
  }
  const onKeyDown = (event: KeyboardEvent<HTMLInputElement>) => {
    if (event.key !== 'Enter') return
    event.preventDefault()
    send()
  }

  return (
    <div className="flex items-center gap-2">
      <input
        type="text"
        aria-label="Antwort"
        placeholder="Antwort schreiben…"
        value={draft}
        onChange={(event) => onDraftChange(event.target.value)}
        onKeyDown={onKeyDown}
        className="min-w-0 flex-1 rounded-[6px] border border-[#222] bg-[#15151b] px-3 py-2 text-[11px] text-[#ddd] outline-none transition-colors duration-150 placeholder:text-[#555] focus:border-[#e879f9]/40"
      />
      <button
        type="button"
        aria-label="Senden"
        disabled={actionLoading || blank}
        onClick={send}
        className="flex h-[32px] w-[32px] shrink-0 cursor-pointer items-center justify-center text-[#aaa] transition-colors duration-150 hover:text-white disabled:cursor-default disabled:opacity-40 disabled:hover:text-[#aaa]"
      >
        <Send size={14} aria-hidden="true" />
      </button>
    </div>
  )
}

/** The open ticket's chat with the staff actions, the loader while it loads, or the hint to choose one. */
export function StaffTicketDetail({
  ticket,
  detailLoading,
  actionLoading,
  draft,
  onDraftChange,
  onAssign,
  onClose,
  onSend,
}: StaffTicketDetailProps) {
  const messageColumn = useRef<HTMLUListElement>(null)

  // A ticket opens at its newest message, before it is first drawn.
  useLayoutEffect(() => {
    const column = messageColumn.current
    if (column !== null) column.scrollTop = column.scrollHeight
  }, [ticket, detailLoading])

  const content = () => {
    if (ticket === null) return <p className="m-auto px-6 text-center text-[12px] text-[#444]">{CHOOSE_TICKET_TEXT}</p>
    if (detailLoading) return <PanelLoader />
    return (
      <>
        <header className="shrink-0 border-b border-[#181820] p-4">
          <div className="flex items-center gap-3">
            <h3 className="min-w-0 flex-1 truncate text-[11px] font-bold text-[#c8a030]">{ticket.subject}</h3>
            <TicketStatusBadge status={ticket.status} />
          </div>
          <p className="mt-1 truncate text-[10px] text-[#666]">von {nameOf(ticket.user) ?? '?'}</p>
        </header>

        {/* The column's top and bottom insets are margins of its first and last message, so that a short panel
            (room left below for the resume notice) shrinks the column to nothing before it cuts off the footer. */}
        <ul
          ref={messageColumn}
          aria-label="Nachrichten"
          className="flex min-h-0 flex-1 flex-col gap-3 overflow-y-auto px-4 [&>li:first-child]:mt-4 [&>li:last-child]:mb-4"
        >
          {ticket.messages.map((message) => (
            <MessageBlock key={message.id} message={message} />
          ))}
        </ul>

        <footer className="flex shrink-0 flex-col gap-2 border-t border-[#181820] p-3">
          <div className="flex gap-2">
            <button
              type="button"
              disabled={actionLoading}
              onClick={() => onAssign(ticket.id)}
              className={`${ACTION_BUTTON} border-[#e879f9]/30 text-[#f0abfc] hover:bg-[#e879f9]/10`}
            >
              <UserPlus size={12} aria-hidden="true" />
              Mir zuweisen
            </button>
            <button
              type="button"
              disabled={actionLoading}
              onClick={() => onClose(ticket.id)}
              className={`${ACTION_BUTTON} border-[#14532d]/50 text-[#4ade80] hover:bg-[#4ade80]/10`}
            >
              <CircleCheck size={12} aria-hidden="true" />
              Schließen
            </button>
          </div>
          {ticket.status !== 'closed' && (
            <ReplyField
              ticketId={ticket.id}
              draft={draft}
              actionLoading={actionLoading}
              onDraftChange={onDraftChange}
              onSend={onSend}
            />
          )}
        </footer>
      </>
    )
  }

  return (
    <aside aria-label="Ticket" className={`${PANEL} flex w-[360px] shrink-0 flex-col overflow-hidden`}>
      {content()}
    </aside>
  )
}
