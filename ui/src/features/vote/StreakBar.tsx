import { Clock, Zap } from 'lucide-react'
import { formatCount } from '../../lib/format'
import { formatRemainingTime } from './formatRemainingTime'
import type { VoteStreak } from './records'

/** The global vote streak: days and weeks, the bonus while there is one, and the time left of today's streak. */
export function StreakBar({ streak }: { streak: VoteStreak }) {
  return (
    <div
      data-testid="vote-streak"
      className="flex items-center gap-5 rounded-lg border border-[#181820] bg-[#0a0a0d] px-4 py-2.5"
    >
      <div className="flex items-baseline gap-2">
        <span className="text-[8px] tracking-[2px] text-[#999] uppercase">Streak</span>
        <span className="text-[15px] font-bold text-[#4ade80]">{formatCount(streak.days)}T</span>
        <span className="text-[#222]">·</span>
        <span className="text-[15px] font-bold text-[#c8a030]">{formatCount(streak.weeks)}W</span>
      </div>
      {streak.bonus_percent > 0 && (
        <div className="flex items-center gap-1 text-[10px] font-bold text-[#4ade80]">
          <Zap size={11} aria-hidden="true" />
          <span>+{formatCount(streak.bonus_percent)}%</span>
        </div>
      )}
      {streak.remain_seconds > 0 && (
        <div className="ml-auto flex items-center gap-1 text-[9px] text-[#999]">
          <Clock size={10} aria-hidden="true" />
          <span>{formatRemainingTime(streak.remain_seconds)}</span>
        </div>
      )}
    </div>
  )
}
