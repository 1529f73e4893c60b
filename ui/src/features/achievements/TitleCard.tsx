import { Check } from 'lucide-react'
import type { RecordId, Title } from './records'
import { titleColorOf } from './titleColor'

export interface TitleCardProps {
  t: Title
  /** Its id equals the active title's. */
  isActive: boolean
  onSelect(titleId: RecordId | null): unknown
  actionLoading: boolean
}

/** One unlocked title as a button: choosing it makes it the active title; choosing the active one clears it. */
export function TitleCard({ t, isActive, onSelect, actionLoading }: TitleCardProps) {
  const look = isActive
    ? 'border-[#15803d]/50 bg-[#4ade80]/5'
    : 'border-[#1e1e26] bg-[#0d0d10] enabled:hover:bg-[#141417]'
  return (
    <button
      type="button"
      aria-pressed={isActive}
      disabled={actionLoading}
      onClick={() => void onSelect(isActive ? null : t.id)}
      className={`flex min-w-0 cursor-pointer flex-col gap-1 rounded-[6px] border p-3 text-left transition-[border-color,background-color] duration-150 disabled:cursor-default disabled:opacity-50 ${look}`}
    >
      <span className="flex w-full items-center gap-2">
        <span
          className={`min-w-0 flex-1 text-[12px] font-bold ${t.is_big ? 'tracking-[1px] uppercase' : ''}`}
          style={{ color: titleColorOf(t.color) }}
        >
          {t.icon !== '' && `${t.icon} `}
          {t.name}
        </span>
        {isActive && <Check size={13} aria-hidden="true" className="shrink-0 text-[#4ade80]" />}
      </span>
      {t.source_achievement_name !== null && (
        <span className="w-full truncate text-[9px] text-[#666]">aus: {t.source_achievement_name}</span>
      )}
    </button>
  )
}
