import { Crown } from 'lucide-react'
import type { EventTitle } from './records'

/** The rank range of a title, e.g. "Rang 4–10". */
export function rankRange(title: EventTitle): string {
  return `Rang ${title.rank_from}–${title.rank_to}`
}

/** The titles the event awards, each with the leaderboard ranks that earn it. */
export function TitleList({ titles }: { titles: EventTitle[] }) {
  if (titles.length === 0) return <p className="py-6 text-center text-[11px] text-[#555]">Keine Titel für dieses Event</p>
  return (
    <ul className="flex flex-col gap-2">
      {titles.map((title, index) => (
        <li
          key={`${index}:${String(title.id)}`}
          className="flex items-center gap-3 rounded-lg border border-[#181820] bg-[#0d0d10] px-4 py-3"
        >
          <Crown size={16} aria-hidden="true" className="shrink-0 text-[#c8a030]" />
          <div className="min-w-0 flex-1">
            <p className="text-[12px] font-bold text-[#c8a030]">{title.title_name}</p>
            {title.description !== null && <p className="text-[10px] text-[#777]">{title.description}</p>}
          </div>
          <span className="shrink-0 text-[10px] font-bold text-[#888]">{rankRange(title)}</span>
        </li>
      ))}
    </ul>
  )
}
