// The staff panel's player accounts: the search, the chosen player's detail, and the four account actions (ban,
// unban, wallet, premium time), each followed by a reload of the player's detail when it worked.
import { useCallback, useEffect, useRef, useState } from 'react'
import { isOkReply, logFailure, messageOf } from '../../api'
import { fetchPlayerDetail, fetchPlayerSearch, postAccountAction, type AccountAction } from './api'
import { parsePlayerDetail, parseSearchHits, type GmPlayerDetail, type GmSearchHit } from './records'
import type { GmGame } from './realms'

export const ACTION_FAILED_TEXT = 'Aktion fehlgeschlagen.'
export const UNREACHABLE_TEXT = 'Server nicht erreichbar.'

export interface BanArgs {
  realm: GmGame
  reason: string
  /** Hours of a timed ban; null, 0 or left out for a permanent one. */
  hours?: number | null
}

export interface UnbanArgs {
  realm: GmGame
  /** Sent as null when left out or empty. */
  reason?: string | null
}

export interface WalletArgs {
  realm: GmGame
  /** The signed change of the balance. */
  amount: number
  reason: string
}

export interface EssenceArgs {
  realm: GmGame
  /** The signed change of the premium time, in days. */
  days: number
  reason: string
}

export interface GmUsersState {
  query: string
  setQuery(text: string): void
  results: GmSearchHit[]
  searching: boolean
  search(text: string): Promise<void>
  detail: GmPlayerDetail | null
  detailLoading: boolean
  loadUser(id: number): Promise<void>
  actionLoading: boolean
  actionError: string | null
  banAccount(id: number, args: BanArgs): Promise<boolean>
  unbanAccount(id: number, args: UnbanArgs): Promise<boolean>
  updateWallet(id: number, args: WalletArgs): Promise<boolean>
  updateEssence(id: number, args: EssenceArgs): Promise<boolean>
}

const signedIn = (token: string | null): token is string => token !== null && token !== ''
const isWhole = (value: unknown): value is number => typeof value === 'number' && Number.isSafeInteger(value)

/** The `hours` of a ban body: null for a permanent ban, undefined for a value that must not be sent. */
function banHours(hours: number | null | undefined): number | null | undefined {
  if (hours === null || hours === undefined || hours === 0) return null
  return isWhole(hours) && hours > 0 ? hours : undefined
}

export function useGmUsers(token: string | null): GmUsersState {
  const [query, setQuery] = useState('')
  const [results, setResults] = useState<GmSearchHit[]>([])
  const [searching, setSearching] = useState(false)
  const [detail, setDetailState] = useState<GmPlayerDetail | null>(null)
  const [detailLoading, setDetailLoading] = useState(false)
  const [actionsRunning, setActionsRunning] = useState(0)
  const [actionError, setActionError] = useState<string | null>(null)

  // The operations read the token at call time, so that they stay the same functions.
  const tokenRef = useRef(token)
  useEffect(() => {
    tokenRef.current = token
  }, [token])

  // Only the newest search and the newest detail request apply their replies: an answer that arrives after a
  // later request was made would show another text's hits or another player than the one chosen.
  const searchAsked = useRef(0)
  const detailAsked = useRef(0)
  // The player whose detail was asked for last (null before the first). A failed load gives the choice back to
  // the player shown, so that actions on that player still reload it and show their errors.
  const playerAsked = useRef<number | null>(null)
  // The player on screen, read at call time.
  const shownRef = useRef<GmPlayerDetail | null>(null)
  const setDetail = useCallback((next: GmPlayerDetail) => {
    shownRef.current = next
    setDetailState(next)
  }, [])
  // Players whose reload after a successful action was skipped because another player was chosen meanwhile;
  // when that choice fails to load and falls back to one of them, it is loaded again so that the action shows.
  const unreloaded = useRef(new Set<number>())

  const search = useCallback(async (text: string) => {
    const searchToken = tokenRef.current
    if (!signedIn(searchToken)) return
    const mine = ++searchAsked.current
    const current = () => searchAsked.current === mine && tokenRef.current === searchToken
    setSearching(true)
    try {
      const reply = await fetchPlayerSearch(searchToken, text)
      if (!current()) return
      setResults(isOkReply(reply.body) ? parseSearchHits(reply.body.data) : [])
    } catch (failure) {
      logFailure('GM user search failed:', failure)
    } finally {
      if (searchAsked.current === mine) setSearching(false)
    }
  }, [])

  const loadUser = useCallback(
    async (id: number) => {
      const detailToken = tokenRef.current
      if (!signedIn(detailToken)) return
      const mine = ++detailAsked.current
      playerAsked.current = id
      const current = () => detailAsked.current === mine && tokenRef.current === detailToken
      setDetailLoading(true)
      setActionError(null)
      let shown = false
      try {
        const reply = await fetchPlayerDetail(detailToken, id)
        if (!current()) return
        const parsed = isOkReply(reply.body) ? parsePlayerDetail(reply.body.data, id) : null
        if (parsed !== null) {
          unreloaded.current.delete(id)
          setDetail(parsed)
          shown = true
        }
      } catch (failure) {
        logFailure('GM user detail failed:', failure)
      } finally {
        if (detailAsked.current === mine) setDetailLoading(false)
      }
      if (shown || !current()) return
      // The player asked for did not load: the one on screen stays the choice, loaded again when an action's
      // reload of it was skipped meanwhile (once: a failure of that reload ends here).
      const fallback = shownRef.current?.user.id ?? null
      playerAsked.current = fallback
      if (fallback !== null && fallback !== id && unreloaded.current.has(fallback)) await loadUser(fallback)
    },
    [setDetail],
  )

  const runAction = useCallback(
    async (id: number, action: AccountAction, body: Record<string, unknown> | null): Promise<boolean> => {
      const actionToken = tokenRef.current
      if (!signedIn(actionToken) || body === null) return false
      // A result belongs to the player it was taken on; once another player was chosen it is not shown.
      const stillChosen = () => playerAsked.current === null || playerAsked.current === id
      setActionsRunning((running) => running + 1)
      setActionError(null)
      try {
        const reply = await postAccountAction(actionToken, id, action, body)
        if (isOkReply(reply.body)) {
          if (stillChosen()) await loadUser(id)
          else unreloaded.current.add(id)
          return true
        }
        if (stillChosen()) setActionError(messageOf(reply.body) ?? ACTION_FAILED_TEXT)
        return false
      } catch (failure) {
        logFailure('GM action failed:', failure)
        if (stillChosen()) setActionError(UNREACHABLE_TEXT)
        return false
      } finally {
        setActionsRunning((running) => running - 1)
      }
    },
    [loadUser],
  )

  // A number that would not survive as JSON (NaN, a fraction, a negative number of hours) is never sent.
  const banAccount = useCallback(
    (id: number, { realm, reason, hours }: BanArgs) => {
      const sent = banHours(hours)
      return runAction(id, 'ban', sent === undefined ? null : { realm, reason, hours: sent })
    },
    [runAction],
  )

  const unbanAccount = useCallback(
    (id: number, { realm, reason }: UnbanArgs) =>
      runAction(id, 'unban', { realm, reason: reason === undefined || reason === null || reason === '' ? null : reason }),
    [runAction],
  )

  const updateWallet = useCallback(
    (id: number, { realm, amount, reason }: WalletArgs) =>
      runAction(id, 'wallet', isWhole(amount) ? { realm, amount, reason } : null),
    [runAction],
  )

  const updateEssence = useCallback(
    (id: number, { realm, days, reason }: EssenceArgs) =>
      runAction(id, 'essence', isWhole(days) ? { realm, days, reason } : null),
    [runAction],
  )

  return {
    query,
    setQuery,
    results,
    searching,
    search,
    detail,
    detailLoading,
    loadUser,
    actionLoading: actionsRunning > 0,
    actionError,
    banAccount,
    unbanAccount,
    updateWallet,
    updateEssence,
  }
}
