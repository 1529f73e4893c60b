import { formatCount } from '../../lib/format'
import type { LeaderboardEntry } from './records'

const MEDALS: Record<number, string> = { 1: '🥇', 2: '🥈', 3: '🥉' }

/** The rank cell: a medal for the first three, else "#" and the rank. */
export function rankLabel(rank: number): string {
  return MEDALS[rank] ?? `#${rank}`
}

/** The leaderboard in reply order; the first three ranks on the lighter rows. */
export function LeaderboardList({ entries }: { entries: LeaderboardEntry[] }) {
  if (entries.length === 0) return <p className="py-6 text-center text-[11px] text-[#555]">Noch keine Einträge</p>
  return (
    <ol className="flex flex-col gap-2">
      {entries.map((entry, index) => {
        const top = entry.rank >= 1 && entry.rank <= 3
        return (
          <li
            key={`${index}:${String(entry.user_id)}`}
            className={`flex items-center gap-3 rounded-lg border px-4 py-3 ${
              top ? 'border-[#2a2a35] bg-[#0f0f14]' : 'border-[#181820] bg-[#0d0d10]'
            }`}
          >
            <span className="w-8 shrink-0 text-center text-[13px] font-bold text-[#888]">{rankLabel(entry.rank)}</span>
            <span className="min-w-0 flex-1 truncate text-[12px] font-bold text-[#c8a030]">{entry.username}</span>
            <span className="flex flex-col items-center">
              <span className="text-[12px] font-bold text-white">{formatCount(entry.found_count)}</span>
              <span className="text-[8px] tracking-[1px] text-[#666] uppercase">Gefunden</span>
            </span>
            {entry.total_xts > 0 && (
              <span className="flex flex-col items-center">
                <span className="text-[12px] font-bold text-[#c8a030]">{formatCount(entry.total_xts)}</span>
                <span className="text-[8px] tracking-[1px] text-[#666] uppercase">XTS</span>
              </span>
            )}
          </li>
        )
      })}
    </ol>
  )
}
