import { Star } from 'lucide-react'
import { useCallback, useEffect, useId, useState } from 'react'
import { logFailure } from '../../api'
import { fetchLeaderboard } from './api'
import { CollectibleGrid } from './CollectibleGrid'
import { EventHeader } from './EventHeader'
import { loadEventRecord, redeemAndReload } from './eventRecordLoad'
import { useEventRecord } from './eventRecordStore'
import { LeaderboardList } from './LeaderboardList'
import { parseLeaderboardReply, type LeaderboardEntry, type RedeemCurrency } from './records'
import { TitleList } from './TitleList'
import { useRedeemAction } from './useRedeemAction'

export type EventsTab = 'event' | 'leaderboard' | 'titles'

const TABS: { key: EventsTab; label: string }[] = [
  { key: 'event', label: 'Collectibles' },
  { key: 'leaderboard', label: 'Rangliste' },
  { key: 'titles', label: 'Titel' },
]

const ME_FAILED = 'SiteEvent me failed:'

/**
 * The view "Events": the current event with progress and redeem, and the tabs of collectibles, leaderboard and
 * titles. Loads the user's record and the leaderboard each time it is opened; nothing is polled.
 */
export function EventsPage({ token }: { token: string | null }) {
  const [loading, setLoading] = useState(true)
  // The page's own first load failed or was refused: it shows no event, whatever the user bar holds.
  const [missed, setMissed] = useState(false)
  const [leaderboard, setLeaderboard] = useState<LeaderboardEntry[]>([])
  const [tab, setTab] = useState<EventsTab>('event')
  const record = useEventRecord(token)
  const send = useCallback((currency: RedeemCurrency) => redeemAndReload(token, currency, ME_FAILED), [token])
  const redeem = useRedeemAction(send)
  const tabsId = useId()

  useEffect(() => {
    if (token === null || token === '') return
    loadEventRecord(token, ME_FAILED).then((outcome) => {
      setMissed(outcome === 'refused' || outcome === 'failed')
      setLoading(false)
    })
    fetchLeaderboard(token).then(
      (reply) => {
        const entries = parseLeaderboardReply(reply.body)
        if (entries !== null) setLeaderboard(entries)
      },
      (error: unknown) => logFailure('Leaderboard failed:', error),
    )
  }, [token])

  if (loading) return <p className="py-10 text-center text-[11px] text-[#777]">Lade Event...</p>

  const event = missed ? null : (record?.event ?? null)
  if (record === null || event === null) {
    return (
      <div className="flex flex-col items-center gap-3 py-10">
        <Star size={32} aria-hidden="true" className="text-[#333]" />
        <p className="text-[12px] text-[#777]">Kein aktives Event</p>
      </div>
    )
  }

  return (
    <div className="flex flex-col gap-5">
      <EventHeader event={event} record={record} redeem={redeem} />
      <div>
        <div role="tablist" aria-label="Event" className="flex gap-1 border-b border-[#181820]">
          {TABS.map(({ key, label }) => {
            const active = tab === key
            return (
              <button
                key={key}
                type="button"
                role="tab"
                id={`${tabsId}-${key}`}
                aria-selected={active}
                aria-controls={`${tabsId}-panel`}
                onClick={() => setTab(key)}
                className={`-mb-px cursor-pointer border-b-2 px-4 py-2.5 text-[10px] font-bold tracking-[2px] uppercase transition-colors duration-150 ${
                  active ? 'border-[#4ade80] text-white' : 'border-transparent text-[#555] hover:text-[#888]'
                }`}
              >
                {label}
              </button>
            )
          })}
        </div>
        <div role="tabpanel" id={`${tabsId}-panel`} aria-labelledby={`${tabsId}-${tab}`} className="pt-4">
          {tab === 'event' && <CollectibleGrid collectibles={record.collectibles} items={record.items} />}
          {tab === 'leaderboard' && <LeaderboardList entries={leaderboard} />}
          {tab === 'titles' && <TitleList titles={record.titles} />}
        </div>
      </div>
    </div>
  )
}
