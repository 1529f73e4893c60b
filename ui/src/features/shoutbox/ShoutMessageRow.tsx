import { Trash2 } from 'lucide-react'
import { useState } from 'react'
import { formatShoutTime, type ShoutMessage } from './records'
import { PLAIN_NAME_COLOR, roleTagOf } from './roleTag'
import { ShoutAvatar } from './ShoutAvatar'

export interface ShoutMessageRowProps {
  message: ShoutMessage
  own: boolean
  canDelete: boolean
  onDelete(id: number): void
}

/** One message: avatar and a column of name line and bubble; mirrored for the user's own messages. */
export function ShoutMessageRow({ message, own, canDelete, onDelete }: ShoutMessageRowProps) {
  const [hovered, setHovered] = useState(false)
  const tag = roleTagOf(message)
  return (
    <li
      data-own={own}
      className={`flex items-start gap-2 ${own ? 'flex-row-reverse' : ''}`}
      onMouseEnter={() => setHovered(true)}
      onMouseLeave={() => setHovered(false)}
    >
      <ShoutAvatar path={message.sender_avatar} name={message.sender_name} />
      <div className={`flex min-w-0 max-w-[75%] flex-col ${own ? 'items-end' : 'items-start'}`}>
        <div className={`mb-0.5 flex items-center gap-2 ${own ? 'flex-row-reverse' : ''}`}>
          <span data-testid="shout-name" className="text-[9px] font-bold" style={{ color: tag?.color ?? PLAIN_NAME_COLOR }}>
            {message.sender_name ?? ''}
          </span>
          {tag !== null && (
            <span className={`rounded-[1px] border px-[5px] py-px text-[7px] font-bold tracking-[1px] uppercase ${tag.className}`}>
              {tag.label}
            </span>
          )}
          <time className="text-[8px] text-[#333]">{formatShoutTime(message.created_at)}</time>
        </div>
        <div
          data-testid="shout-bubble"
          className={`relative rounded-lg border px-3 py-1.5 text-[11px] leading-relaxed whitespace-pre-wrap [overflow-wrap:anywhere] ${
            own ? 'border-[#2a5a18] bg-[#1a3a10] text-[#d0f0c0]' : 'border-[#1e1e26] bg-[#141418] text-[#ccc]'
          }`}
        >
          {message.content}
          {canDelete && hovered && (
            <button
              type="button"
              aria-label="Nachricht löschen"
              onClick={() => onDelete(message.id)}
              className="absolute -top-2 -right-2 flex h-4 w-4 cursor-pointer items-center justify-center rounded-full border border-[#b91c1c] bg-[#7f1d1d]"
            >
              <Trash2 size={8} className="text-[#f87171]" aria-hidden="true" />
            </button>
          )}
        </div>
      </div>
    </li>
  )
}
