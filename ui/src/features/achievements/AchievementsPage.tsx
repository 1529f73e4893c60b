import { LoaderCircle } from 'lucide-react'
import { useState } from 'react'
import type { User } from '../../lib/user'
import { AchievementCard } from './AchievementCard'
import { HallOfFame } from './HallOfFame'
import type { AchievementsData } from './records'
import { StatTiles } from './StatTiles'
import { TitleCard } from './TitleCard'
import { useAchievements, type AchievementsState } from './useAchievements'

export type AchievementsTab = 'erfolge' | 'titel' | 'hall-of-fame'

const TABS: { key: AchievementsTab; label: string }[] = [
  { key: 'erfolge', label: 'Erfolge' },
  { key: 'titel', label: 'Titel' },
  { key: 'hall-of-fame', label: 'Hall of Fame' },
]

export const NO_TITLES_TEXT = 'Noch keine Titel freigeschaltet — über Erfolge verdienen.'

export interface AchievementsPageProps {
  token: string | null
  user: User | null
}

function TabButtons({ tab, onChoose }: { tab: AchievementsTab; onChoose(tab: AchievementsTab): void }) {
  return (
    <div role="tablist" className="flex shrink-0 gap-2">
      {TABS.map(({ key, label }) => {
        const active = key === tab
        return (
          <button
            key={key}
            type="button"
            role="tab"
            aria-selected={active}
            onClick={() => onChoose(key)}
            className={`cursor-pointer rounded-[6px] border px-4 py-2 text-[10px] tracking-[1.5px] uppercase transition-colors duration-150 ${
              active ? 'border-[#4ade80]/40 bg-[#4ade80]/10 text-[#4ade80]' : 'border-[#1e1e26] text-[#777] hover:text-[#bbb]'
            }`}
          >
            {label}
          </button>
        )
      })}
    </div>
  )
}

function TabContent({
  tab,
  data,
  state,
  user,
}: {
  tab: AchievementsTab
  data: AchievementsData
  state: AchievementsState
  user: User | null
}) {
  if (tab === 'erfolge') {
    return (
      <div className="grid grid-cols-2 content-start gap-3">
        {data.achievements.map((a, index) => (
          // The backend's ids are not checked for being unique.
          <AchievementCard key={`${index}:${a.id}`} a={a} onSetGoal={state.setGoal} actionLoading={state.actionLoading} />
        ))}
      </div>
    )
  }
  if (tab === 'titel') {
    if (data.titles.length === 0) return <p className="py-6 text-center text-[11px] text-[#555]">{NO_TITLES_TEXT}</p>
    return (
      <div className="grid grid-cols-3 content-start gap-3">
        {data.titles.map((t, index) => (
          <TitleCard
            key={`${index}:${t.id}`}
            t={t}
            isActive={t.id === data.active_title_id}
            onSelect={state.selectTitle}
            actionLoading={state.actionLoading}
          />
        ))}
      </div>
    )
  }
  return <HallOfFame leaders={state.leaderboard} loading={state.leaderboardLoading} user={user} />
}

/** The achievements view: the statistics, the three tabs and the chosen tab's content. */
export function AchievementsPage({ token, user }: AchievementsPageProps) {
  const state = useAchievements(token)
  const [tab, setTab] = useState<AchievementsTab>('erfolge')

  // Opening the hall of fame loads it while it is empty (and no load for it runs yet); an empty reply is not asked
  // for again until the tab is opened again.
  const choose = (next: AchievementsTab) => {
    if (next === tab) return
    setTab(next)
    if (next === 'hall-of-fame' && state.leaderboard.length === 0 && !state.leaderboardLoading) {
      void state.fetchLeaderboard()
    }
  }

  if (state.loading || (state.data === null && state.error === null)) {
    return (
      <p className="flex flex-1 items-center justify-center gap-1 text-[12px] text-[#555]">
        <LoaderCircle size={14} aria-hidden="true" className="animate-spin" /> Lade Erfolge…
      </p>
    )
  }
  if (state.error !== null || state.data === null) {
    return (
      <p role="alert" className="flex flex-1 items-center justify-center text-center text-[12px] text-[#f87171]">
        {state.error}
      </p>
    )
  }

  return (
    <div className="flex min-h-0 flex-1 flex-col gap-3">
      <StatTiles stats={state.data.stats} />
      <TabButtons tab={tab} onChoose={choose} />
      <div className="min-h-0 flex-1 overflow-y-auto">
        <TabContent tab={tab} data={state.data} state={state} user={user} />
      </div>
    </div>
  )
}
