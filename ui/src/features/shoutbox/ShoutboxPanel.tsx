import { MessageSquare, Send } from 'lucide-react'
import { useEffect, useRef, useState, type FormEvent } from 'react'
import { formatCount } from '../../lib/format'
import type { User } from '../../lib/user'
import type { ShoutMessage } from './records'
import { ShoutMessageRow } from './ShoutMessageRow'
import { canDeleteMessages, isOwnMessage, viewerIdOf } from './viewer'

export const SHOUT_MAX_LENGTH = 500

export interface ShoutboxProps {
  messages: ShoutMessage[]
  sending: boolean
  error: string | null
  onSend(text: string): void
  onDelete(id: number): void
  /** The signed-in user record; null until it has arrived. */
  currentUser: User | null
}

/** The chat panel: header, message list, error line and input row. Fills its container. */
export function ShoutboxPanel({ messages, sending, error, onSend, onDelete, currentUser }: ShoutboxProps) {
  const [draft, setDraft] = useState('')
  const endMark = useRef<HTMLDivElement>(null)
  const viewerId = viewerIdOf(currentUser)
  const canDelete = canDeleteMessages(currentUser)
  const blank = draft.trim() === ''

  // Every new list (each poll replaces it) brings the newest message into view; so does the error line coming or
  // going, which changes the list's height.
  const errorShown = error !== null
  useEffect(() => {
    endMark.current?.scrollIntoView?.({ behavior: 'smooth', block: 'nearest' })
  }, [messages, errorShown])

  const submit = (event?: FormEvent) => {
    event?.preventDefault()
    if (blank || sending) return
    const text = draft.trim()
    setDraft('')
    onSend(text)
  }

  return (
    <div className="flex h-full flex-col overflow-hidden rounded-lg border border-[#181820] bg-[#0d0d10]">
      <div className="flex shrink-0 items-center gap-2 border-b border-[#181820] px-4 py-3">
        <MessageSquare size={14} className="text-[#4ade80]" aria-hidden="true" />
        <span className="text-[10px] font-medium tracking-[2.5px] text-[#777] uppercase">Shoutbox</span>
        <span className="ml-auto text-[8px] text-[#333]">{`${formatCount(messages.length)} Nachrichten`}</span>
      </div>

      {/* The end mark is also the list's bottom inset, so that scrolling it into view shows the very end. */}
      <div data-testid="shout-list" className="min-h-0 flex-1 overflow-y-auto px-3 pt-2">
        {messages.length === 0 ? (
          <div className="flex h-full items-center justify-center text-[10px] text-[#333]">Noch keine Nachrichten</div>
        ) : (
          <>
            <ul className="flex flex-col gap-1.5">
              {messages.map((message) => (
                <ShoutMessageRow
                  key={message.id}
                  message={message}
                  own={isOwnMessage(message, viewerId)}
                  canDelete={canDelete}
                  onDelete={onDelete}
                />
              ))}
            </ul>
            <div ref={endMark} data-testid="shout-end" className="h-2" />
          </>
        )}
      </div>

      {error !== null && (
        <div role="alert" className="shrink-0 border-t border-[#991b1b]/30 bg-[#7f1d1d]/20 px-4 py-1 text-[9px] text-[#f87171]">
          {error}
        </div>
      )}

      <form onSubmit={submit} className="flex shrink-0 items-center gap-2 border-t border-[#181820] px-3 py-2">
        <input
          type="text"
          aria-label="Nachricht"
          placeholder="Nachricht schreiben..."
          maxLength={SHOUT_MAX_LENGTH}
          value={draft}
          onChange={(event) => setDraft(event.target.value.slice(0, SHOUT_MAX_LENGTH))}
          className="min-w-0 flex-1 rounded-md border border-[#1e1e26] bg-[#141418] px-2.5 py-1.5 text-[11px] text-white outline-none placeholder:text-[#444] focus:border-[#2a5a18]"
        />
        <button
          type="submit"
          aria-label="Senden"
          disabled={blank || sending}
          className="flex h-[30px] w-[30px] shrink-0 cursor-pointer items-center justify-center rounded-md border border-[#2a5a18] bg-[#1a3a10] transition-[filter] duration-150 hover:brightness-125 disabled:cursor-default disabled:opacity-40 disabled:hover:brightness-100"
        >
          <Send size={13} className="text-[#4ade80]" aria-hidden="true" />
        </button>
      </form>
    </div>
  )
}
