// The signed-in user's achievements, titles and statistics, the hall of fame, and the two choices the user makes
// (the goal, the active title). Lives inside the view: showing the view loads afresh; nothing is polled.
import { useCallback, useEffect, useRef, useState } from 'react'
import { logFailure } from '../../api'
import { fetchAchievementLeaderboard, fetchAchievements, postGoal, postSelectTitle } from './api'
import {
  parseAchievementsReply,
  parseLeaderboardReply,
  type AchievementsData,
  type Leader,
  type RecordId,
} from './records'

export const SERVER_UNREACHABLE_TEXT = 'Server nicht erreichbar.'

export interface AchievementsState {
  /** The last good GET /achievements reply; null until one has arrived. */
  data: AchievementsData | null
  /** True until the first load has ended, whatever its outcome; later loads leave it false. */
  loading: boolean
  /** The text of the last failed load, cleared by the next good one. */
  error: string | null
  leaderboard: Leader[]
  leaderboardLoading: boolean
  /** True while a goal or title change and the reload after it run. */
  actionLoading: boolean
  fetchLeaderboard(): Promise<void>
  setGoal(achievementId: RecordId | null): Promise<void>
  selectTitle(titleId: RecordId | null): Promise<void>
}

const hasToken = (token: string | null): token is string => token !== null && token !== ''

export function useAchievements(token: string | null): AchievementsState {
  const [data, setData] = useState<AchievementsData | null>(null)
  const [loading, setLoading] = useState(true)
  const [error, setError] = useState<string | null>(null)
  const [leaderboard, setLeaderboard] = useState<Leader[]>([])
  const [leaderboardLoading, setLeaderboardLoading] = useState(false)
  const [actionLoading, setActionLoading] = useState(false)
  // Replies for an earlier token are not applied to the current one.
  const latest = useRef(token)
  useEffect(() => {
    latest.current = token
  }, [token])

  const load = useCallback(async (forToken: string) => {
    try {
      const reply = await fetchAchievements(forToken)
      if (latest.current !== forToken) return
      const outcome = parseAchievementsReply(reply.body)
      if (outcome.ok) {
        setData(outcome.data)
        setError(null)
      } else {
        setError(outcome.error)
      }
    } catch (failure) {
      logFailure('Achievements fetch failed:', failure)
      if (latest.current === forToken) setError(SERVER_UNREACHABLE_TEXT)
    } finally {
      setLoading(false)
    }
  }, [])

  // The first load per token. The mark keeps a second run of the effect for the same token (strict mode in
  // development) from asking again.
  const loadedFor = useRef<string | null>(null)
  useEffect(() => {
    if (!hasToken(token) || loadedFor.current === token) return
    loadedFor.current = token
    void load(token)
  }, [token, load])

  const fetchLeaderboard = useCallback(async () => {
    const forToken = latest.current
    if (!hasToken(forToken)) return
    setLeaderboardLoading(true)
    try {
      const reply = await fetchAchievementLeaderboard(forToken)
      if (latest.current === forToken) setLeaderboard(parseLeaderboardReply(reply.body))
    } catch (failure) {
      logFailure('Achievement leaderboard fetch failed:', failure)
    } finally {
      setLeaderboardLoading(false)
    }
  }, [])

  // A choice: the POST (its reply is not read), then the list again, so the cards show the new state. Without an
  // answer to the POST nothing is reloaded.
  const choose = useCallback(
    async (send: (token: string) => Promise<number>, failureText: string) => {
      const forToken = latest.current
      if (!hasToken(forToken)) return
      setActionLoading(true)
      try {
        let answered = false
        try {
          await send(forToken)
          answered = true
        } catch (failure) {
          logFailure(failureText, failure)
        }
        if (answered) await load(forToken)
      } finally {
        setActionLoading(false)
      }
    },
    [load],
  )

  const setGoal = useCallback(
    (achievementId: RecordId | null) => choose((t) => postGoal(t, achievementId), 'Achievement goal set failed:'),
    [choose],
  )
  const selectTitle = useCallback(
    (titleId: RecordId | null) => choose((t) => postSelectTitle(t, titleId), 'Title select failed:'),
    [choose],
  )

  return {
    data,
    loading,
    error,
    leaderboard,
    leaderboardLoading,
    actionLoading,
    fetchLeaderboard,
    setGoal,
    selectTitle,
  }
}
