// The vote overview (sites, wait times, the global streak), loaded while signed in, and the claim of a vote.
import { useCallback, useEffect, useMemo, useRef, useState } from 'react'
import { logFailure } from '../../api'
import { fetchVoteOverview, postVoteClaim } from './api'
import {
  countVotable,
  parseClaimReply,
  parseVoteOverview,
  type ClaimResult,
  type VoteCurrency,
  type VoteSite,
  type VoteStreak,
} from './records'

export const VOTE_POLL_MS = 300_000

export interface VoteState {
  /** The sites of the last good overview, in its order. */
  sites: VoteSite[]
  /** The last global streak, or null. */
  streak: VoteStreak | null
  /** The `id` of the site whose claim runs (the one started last), or null. */
  claiming: number | null
  /** The last claim's reply, or null while a claim runs, after a failed request and before the first one. */
  claimResult: ClaimResult | null
  /** Sites that can be voted now. */
  availableCount: number
  /** Claims the reward of site `id` in `target`; settles when the claim and any reload after it are done. */
  claimVote(id: number, target?: VoteCurrency): Promise<void>
}

/**
 * Loads the overview at once and then every five minutes while `token` is set; a new token starts afresh, no token
 * stops it. What was shown stays after a failed load; sign-out and another token clear the sites, the streak, the
 * running claim's mark and the claim's result, so that nothing of one user shows for the next.
 */
export function useVote(token: string | null): VoteState {
  const [sites, setSites] = useState<VoteSite[]>([])
  const [streak, setStreak] = useState<VoteStreak | null>(null)
  const [claiming, setClaiming] = useState<number | null>(null)
  const [claimResult, setClaimResult] = useState<ClaimResult | null>(null)
  // Cleared in the render that sees the change, so that no frame shows the last user's overview or result.
  const [shownFor, setShownFor] = useState(token)
  if (shownFor !== token) {
    setShownFor(token)
    setSites([])
    setStreak(null)
    setClaiming(null)
    setClaimResult(null)
  }
  // A late overview for an earlier token must not replace the current user's.
  const latest = useRef(token)
  useEffect(() => {
    latest.current = token
  }, [token])

  const loadOverview = useCallback(async (forToken: string | null) => {
    try {
      const reply = await fetchVoteOverview(forToken)
      if (latest.current !== forToken) return
      const overview = parseVoteOverview(reply.body)
      if (overview === null) return
      setSites(overview.sites)
      setStreak(overview.streak)
    } catch (error) {
      logFailure('Vote fetch failed:', error)
    }
  }, [])

  useEffect(() => {
    if (token === null || token === '') return
    const poll = () => void loadOverview(token)
    poll()
    const timer = window.setInterval(poll, VOTE_POLL_MS)
    return () => window.clearInterval(timer)
  }, [token, loadOverview])

  const claimVote = useCallback(
    async (id: number, target: VoteCurrency = 'xts') => {
      const forToken = latest.current
      setClaiming(id)
      setClaimResult(null)
      try {
        const reply = await postVoteClaim(forToken, id, target)
        const result = parseClaimReply(reply.body, target)
        // The reply of a claim sent for an earlier token is not this user's.
        if (latest.current !== forToken) return
        setClaimResult(result)
        // The granted vote changes the site's wait and the count: show them before the claim counts as done.
        if (result.ok) await loadOverview(forToken)
      } catch (error) {
        logFailure('Vote claim failed:', error)
      } finally {
        // With claims overlapping, the first to end clears the mark of the one started last; a claim sent for an
        // earlier token leaves the mark alone: the change of token cleared it, and it may be the current user's now.
        if (latest.current === forToken) setClaiming(null)
      }
    },
    [loadOverview],
  )

  const availableCount = useMemo(() => countVotable(sites), [sites])

  return { sites, streak, claiming, claimResult, availableCount, claimVote }
}
