import { Target } from 'lucide-react'
import { formatCount } from '../../lib/format'
import { ProgressBar } from './ProgressBar'
import type { Achievement, RecordId, TitleReward } from './records'
import { rewardBorderColor, titleColorOf } from './titleColor'

export interface AchievementCardProps {
  a: Achievement
  onSetGoal(achievementId: RecordId | null): unknown
  actionLoading: boolean
}

function RewardPill({ reward }: { reward: TitleReward }) {
  return (
    <span
      className={`rounded-full border px-2 py-[2px] text-[8px] font-bold tracking-[1px] uppercase ${
        reward.is_unlocked ? '' : 'opacity-40'
      }`}
      style={{ color: titleColorOf(reward.color), borderColor: rewardBorderColor(reward.color) }}
    >
      {reward.icon !== '' && `${reward.icon} `}
      {reward.name}
    </span>
  )
}

function GoalButton({ a, onSetGoal, actionLoading }: AchievementCardProps) {
  const look = a.is_goal
    ? 'border-[#c8a030]/40 bg-[#c8a030]/10 text-[#c8a030]'
    : 'border-[#1e1e26] text-[#777] enabled:hover:text-[#bbb]'
  return (
    <button
      type="button"
      disabled={actionLoading}
      onClick={() => void onSetGoal(a.is_goal ? null : a.id)}
      className={`flex cursor-pointer items-center gap-1 self-start rounded-[6px] border px-3 py-[5px] text-[9px] tracking-[1px] uppercase transition-colors duration-150 disabled:cursor-default disabled:opacity-40 ${look}`}
    >
      <Target size={11} aria-hidden="true" />
      {a.is_goal ? 'Ist aktuelles Ziel' : 'Als Ziel setzen'}
    </button>
  )
}

/** One achievement: icon, name and points; the description; the progress; the titles it grants; the goal button. */
export function AchievementCard({ a, onSetGoal, actionLoading }: AchievementCardProps) {
  const look = a.is_unlocked ? 'border-[#14532d]/50 bg-[#4ade80]/5' : 'border-[#1e1e26] bg-[#0d0d10]'
  return (
    <article aria-label={a.name} className={`flex flex-col gap-2 rounded-[6px] border p-4 ${look}`}>
      <div className="flex items-center gap-2">
        <span className="shrink-0 text-[18px] leading-none">{a.icon}</span>
        <span className={`min-w-0 flex-1 text-[12px] font-bold ${a.is_unlocked ? 'text-[#4ade80]' : 'text-[#ddd]'}`}>
          {a.name}
        </span>
        <span className="shrink-0 text-[10px] font-bold text-[#c8a030]">{formatCount(a.points)} P</span>
      </div>

      {a.description !== null && <p className="text-[10px] text-[#777]">{a.description}</p>}

      {a.requirements_count > 0 && (
        <div className="flex items-center gap-2">
          <div className="min-w-0 flex-1">
            <ProgressBar value={a.requirements_unlocked_count} max={a.requirements_count} />
          </div>
          <span className="shrink-0 text-[9px] text-[#666]">
            {a.requirements_unlocked_count}/{a.requirements_count}
          </span>
        </div>
      )}

      {a.title_rewards.length > 0 && (
        <div className="flex flex-wrap gap-1.5">
          {a.title_rewards.map((reward, index) => (
            // The backend's ids are not checked for being unique.
            <RewardPill key={`${index}:${reward.id}`} reward={reward} />
          ))}
        </div>
      )}

      {!a.is_unlocked && <GoalButton a={a} onSetGoal={onSetGoal} actionLoading={actionLoading} />}
    </article>
  )
}
