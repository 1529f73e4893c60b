import { formatCount } from '../../lib/format'
import type { AchievementStats } from './records'

function Tile({ label, value }: { label: string; value: string }) {
  return (
    <div className="flex flex-col gap-1 rounded-[6px] border border-[#1e1e26] bg-[#0d0d10] px-4 py-3">
      <span className="text-[8px] tracking-[1.5px] text-[#666] uppercase">{label}</span>
      <span className="text-[18px] font-bold text-[#e8e0c8]">{value}</span>
    </div>
  )
}

/** The four statistics in a row: unlocked of all, completion, points, titles. */
export function StatTiles({ stats }: { stats: AchievementStats }) {
  return (
    <div className="grid shrink-0 grid-cols-4 gap-3">
      <Tile label="Erfolge" value={`${formatCount(stats.unlocked_count)}/${formatCount(stats.total_count)}`} />
      {/* The completion is shown as the backend computed it. */}
      <Tile label="Fortschritt" value={`${stats.completion_percent}%`} />
      <Tile label="Punkte" value={formatCount(stats.achievement_points)} />
      <Tile label="Titel" value={formatCount(stats.titles_unlocked)} />
    </div>
  )
}
