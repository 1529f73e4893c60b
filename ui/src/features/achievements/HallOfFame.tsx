import { LoaderCircle, Trophy } from 'lucide-react'
import { useState } from 'react'
import { formatCount } from '../../lib/format'
import { backendImageUrl, type User } from '../../lib/user'
import { RankIcon } from './RankIcon'
import type { Leader } from './records'
import { titleColorOf } from './titleColor'

export interface HallOfFameProps {
  leaders: Leader[]
  loading: boolean
  /** The signed-in user, whose own row is marked. */
  user: User | null
}

/** A 28 px round avatar: the picture (while it loads), else the name's first letter in capitals. */
function LeaderAvatar({ leader }: { leader: Leader }) {
  const [broken, setBroken] = useState<string | null>(null)
  const showPicture = leader.avatar !== null && broken !== leader.avatar
  const initial = leader.name !== '' ? [...leader.name][0].toUpperCase() : '?'
  return (
    <span className="flex h-7 w-7 shrink-0 items-center justify-center overflow-hidden rounded-full border border-[#2a5a18] bg-[#1a3a10]">
      {showPicture ? (
        <img
          src={backendImageUrl(leader.avatar as string)}
          alt=""
          draggable={false}
          onError={() => setBroken(leader.avatar)}
          className="h-full w-full object-cover"
        />
      ) : (
        <span className="text-[10px] font-bold text-[#4ade80]">{initial}</span>
      )}
    </span>
  )
}

function LeaderRow({ leader, own }: { leader: Leader; own: boolean }) {
  const title = leader.active_title
  return (
    <li
      aria-current={own ? 'true' : undefined}
      className={`flex items-center gap-3 px-4 py-[10px] ${own ? 'bg-[#4ade80]/5' : ''}`}
    >
      <span className="flex w-5 shrink-0 justify-center">
        <RankIcon rank={leader.rank} />
      </span>
      <LeaderAvatar leader={leader} />
      <span className="flex min-w-0 flex-1 flex-col">
        <span className="truncate text-[11px] text-[#ddd]">{leader.name}</span>
        {title !== null && (
          <span className="truncate text-[9px] font-bold" style={{ color: titleColorOf(title.color) }}>
            {title.icon !== '' && `${title.icon} `}
            {title.name}
          </span>
        )}
      </span>
      <span className="flex shrink-0 items-center gap-1 text-[10px] text-[#777]">
        <Trophy size={11} aria-hidden="true" className="text-[#555]" />
        {formatCount(leader.unlocked_count)}
      </span>
      <span className="w-[50px] shrink-0 text-right text-[12px] font-bold text-[#c8a030]">
        {formatCount(leader.total_achievement_points)}
      </span>
    </li>
  )
}

/** The leaderboard box: a loader while it loads, then one row per leader in the reply's order. */
export function HallOfFame({ leaders, loading, user }: HallOfFameProps) {
  return (
    <div className="rounded-[6px] border border-[#1e1e26] bg-[#0d0d10]">
      {loading ? (
        <p className="flex items-center justify-center gap-1 py-6 text-[12px] text-[#555]">
          <LoaderCircle size={14} aria-hidden="true" className="animate-spin" /> Lade…
        </p>
      ) : (
        leaders.length > 0 && (
          <ol className="divide-y divide-[#161620]">
            {leaders.map((leader, index) => (
              <LeaderRow
                // The backend's ids are not checked for being unique.
                key={`${index}:${leader.id}`}
                leader={leader}
                own={user?.id !== undefined && leader.id === user.id}
              />
            ))}
          </ol>
        )
      )}
    </div>
  )
}
