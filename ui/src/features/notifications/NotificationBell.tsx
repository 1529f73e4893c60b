import { Bell, CirclePlus, MessageCircle } from 'lucide-react'
import { useEffect, useId, useRef, useState } from 'react'
import type { SupportActivity } from './detect'
import { formatActivityAge } from './formatActivityAge'

export interface NotificationBellProps {
  unreadCount?: number
  recentActivity?: SupportActivity[]
  /** Called with the chosen entry's ticket id. */
  onOpenTicket(chatId: number): void
}

const NO_ACTIVITY: SupportActivity[] = []
const LABEL = 'Benachrichtigungen'

function ActivityRow({ entry, onChoose }: { entry: SupportActivity; onChoose(): void }) {
  const isTicket = entry.type === 'new_ticket'
  return (
    <li>
      <button
        type="button"
        onClick={onChoose}
        className="flex w-full cursor-pointer items-center gap-2.5 px-4 py-3 text-left transition-colors duration-150 hover:bg-white/[0.03]"
      >
        {isTicket ? (
          <CirclePlus size={13} aria-hidden="true" className="shrink-0 text-[#4ade80]" />
        ) : (
          <MessageCircle size={13} aria-hidden="true" className="shrink-0 text-[#f0abfc]" />
        )}
        <span className="flex min-w-0 flex-1 flex-col">
          <span className="truncate text-[10px] font-medium text-[#ddd]">
            {isTicket ? 'Neues Ticket' : `Antwort von ${entry.counterpart}`}
          </span>
          <span className="truncate text-[10px] text-[#777]">{entry.subject}</span>
        </span>
        <span className="shrink-0 text-[9px] text-[#555]">{formatActivityAge(entry.time)}</span>
      </button>
    </li>
  )
}

/** The user bar's support bell: the unread count, and a panel with the recent ticket activity. */
export function NotificationBell({ unreadCount = 0, recentActivity = NO_ACTIVITY, onOpenTicket }: NotificationBellProps) {
  const [open, setOpen] = useState(false)
  const root = useRef<HTMLDivElement>(null)
  const panelId = useId()

  // A mouse press anywhere outside the button and the panel closes it.
  useEffect(() => {
    if (!open) return
    const onPress = (press: MouseEvent) => {
      const inside = root.current
      if (inside !== null && press.target instanceof Node && inside.contains(press.target)) return
      setOpen(false)
    }
    document.addEventListener('mousedown', onPress)
    return () => document.removeEventListener('mousedown', onPress)
  }, [open])

  const unread = unreadCount > 0

  return (
    <div ref={root} className="relative">
      <button
        type="button"
        title={LABEL}
        aria-label={LABEL}
        aria-expanded={open}
        aria-controls={open ? panelId : undefined}
        onClick={() => setOpen((was) => !was)}
        className={`relative flex h-[34px] w-[34px] cursor-pointer items-center justify-center rounded-md border transition-colors duration-150 ${
          unread
            ? 'border-[#15803d]/40 bg-[#14532d]/20 text-[#4ade80] hover:bg-[#14532d]/30'
            : 'border-[#2a2a35] bg-black/20 text-[#777] hover:text-[#bbb]'
        }`}
      >
        <Bell size={15} aria-hidden="true" />
        {/* 3 px outside the button's 1 px border. */}
        {unread && (
          <span
            data-testid="notification-badge"
            className="absolute -top-[4px] -right-[4px] flex h-[14px] min-w-[14px] items-center justify-center rounded-full bg-[#4ade80] px-[3px] text-[8px] leading-none font-bold text-black shadow-[0_0_6px_rgba(74,222,128,0.8)]"
          >
            {String(unreadCount)}
          </span>
        )}
      </button>

      {open && (
        <div
          id={panelId}
          role="dialog"
          aria-label={LABEL}
          className="absolute top-[calc(100%+4px)] right-0 z-50 w-[300px] overflow-hidden rounded-lg border border-[#2a2a35] bg-[#0d0d10] shadow-2xl"
        >
          <div className="border-b border-[#1a1a22] px-4 py-2.5">
            <h3 className="text-[8px] font-bold tracking-[2px] text-[#777] uppercase">{LABEL}</h3>
          </div>
          <div className="max-h-[320px] overflow-y-auto">
            {recentActivity.length === 0 ? (
              <p className="py-6 text-center text-[10px] text-[#555]">Keine neuen Benachrichtigungen.</p>
            ) : (
              <ul className="divide-y divide-[#161620]">
                {recentActivity.map((entry) => (
                  <ActivityRow
                    key={`${entry.id}@${entry.time}`}
                    entry={entry}
                    onChoose={() => {
                      setOpen(false)
                      onOpenTicket(entry.chatId)
                    }}
                  />
                ))}
              </ul>
            )}
          </div>
        </div>
      )}
    </div>
  )
}
