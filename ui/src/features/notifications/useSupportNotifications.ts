// The support notifier: while a user is signed in it reads the ticket list every 25 s, counts and announces new
// tickets and new answers, and keeps what it has seen in a per-user store file between runs.
import { useEffect, useRef, useState } from 'react'
import { logFailure } from '../../api'
import type { User } from '../../lib/user'
import type { Store } from '../../native/store'
import { announce } from './announce'
import { fetchSupportChats } from './api'
import { detectActivity, type SupportActivity } from './detect'
import { parseTicketList, type SeenMap } from './records'
import { openSeenStore, readSeenMap, SEEN_KEY, writeSeenMap } from './seenStore'

export const SUPPORT_POLL_MS = 25_000
export const ACTIVITY_LIMIT = 8

/** The views that show the tickets themselves: while one is shown nothing is added to the count. */
const TICKET_VIEWS = new Set(['Support', 'GM Panel'])

export interface SupportNotifications {
  unreadCount: number
  recentActivity: SupportActivity[]
}

/** What the notifier knows for the current user; replaced as a whole when the user changes. */
interface NotifierMemory {
  seen: SeenMap
  /** Whether `seen` is a valid base for comparison. */
  primed: boolean
  /** The store opened for the current user. */
  target: Store | null
}

/** One run of the start sequence; it ends when the token or the user record changes. */
interface Sequence {
  ended: boolean
  /** True while a poll waits for its answer: the timer skips its tick then. */
  polling: boolean
}

const freshMemory = (): NotifierMemory => ({ seen: new Map(), primed: false, target: null })

function userIdOf(user: User | null): string | null {
  const id = user?.id
  return id === undefined || id === null || id === '' ? null : String(id)
}

const NOT_YET = Symbol('before the first render')

export function useSupportNotifications(
  token: string | null,
  user: User | null,
  activeNav: string,
): SupportNotifications {
  const [unreadCount, setUnreadCount] = useState(0)
  const [recentActivity, setRecentActivity] = useState<SupportActivity[]>([])
  // Another user (or none): the count and the list are emptied in the same render, so that no frame shows the
  // last user's activity beside the new one.
  const userId = userIdOf(user)
  const [shownFor, setShownFor] = useState(userId)
  if (shownFor !== userId) {
    setShownFor(userId)
    setUnreadCount(0)
    setRecentActivity([])
  }
  // The user of the latest render. React ends the last user's sequence only in the cleanup after the commit; a poll
  // answer that lands in between must not count, announce or store anything of that user.
  const renderedUserId = useRef(userId)
  renderedUserId.current = userId
  const memory = useRef<NotifierMemory>(freshMemory())
  const lastUserId = useRef<string | null | typeof NOT_YET>(NOT_YET)
  // A poll reads the view shown when its answer arrives.
  const view = useRef(activeNav)
  useEffect(() => {
    view.current = activeNav
    if (TICKET_VIEWS.has(activeNav)) setUnreadCount(0)
  }, [activeNav])

  useEffect(() => {
    if (lastUserId.current !== NOT_YET && lastUserId.current !== userId) {
      // Another user (or none): nothing the notifier knew of the last one carries over.
      memory.current = freshMemory()
    }
    lastUserId.current = userId

    const sequence: Sequence = { ended: false, polling: false }
    const ended = () => sequence.ended || renderedUserId.current !== userId
    let timer: number | undefined

    const loadStore = async () => {
      try {
        const store = await openSeenStore(user)
        if (ended()) return
        // A record without an id reads the shared "anon" file, which the notifier never writes.
        if (userId !== null) memory.current.target = store
        const stored = await readSeenMap(store)
        if (ended()) return
        if (stored.kind === 'map' && stored.seen.size > 0) {
          memory.current.seen = stored.seen
          memory.current.primed = true
        } else if (stored.kind === 'unreadable') {
          // Not a base for comparison: the first poll only records, and its save replaces the value.
          logFailure('Support notify store load failed:', new Error(`${SEEN_KEY} is not a map of ticket ids to message ids`))
        }
      } catch (error) {
        if (!ended()) logFailure('Support notify store load failed:', error)
      }
    }

    const apply = (body: unknown, signedIn: User) => {
      const tickets = parseTicketList(body)
      if (tickets === null) return
      const state = memory.current
      const outcome = detectActivity(tickets, state.seen, state.primed, signedIn, new Date())
      state.seen = outcome.seen
      state.primed = true
      if (outcome.entries.length > 0) {
        setRecentActivity((list) => [...outcome.entries, ...list].slice(0, ACTIVITY_LIMIT))
      }
      // A failed write is not reported: the map in memory stays valid and is written again after the next poll.
      if (state.target !== null) writeSeenMap(state.target, state.seen).catch(() => {})
      if (outcome.count > 0 && !TICKET_VIEWS.has(view.current)) setUnreadCount((count) => count + outcome.count)
      for (const announcement of outcome.announcements) void announce(announcement)
    }

    const poll = async () => {
      if (token === null || token === '' || user === null) return
      sequence.polling = true
      try {
        const reply = await fetchSupportChats(token)
        if (!ended()) apply(reply.body, user)
      } catch (error) {
        logFailure('Support notify poll failed:', error)
      } finally {
        sequence.polling = false
      }
    }

    const start = async () => {
      await loadStore()
      if (ended()) return
      await poll()
      if (ended()) return
      // A backend slower than the interval must not have two answers in flight: a tick during a poll is skipped.
      timer = window.setInterval(() => {
        if (!sequence.polling) void poll()
      }, SUPPORT_POLL_MS)
    }
    void start()

    return () => {
      sequence.ended = true
      window.clearInterval(timer)
    }
  }, [token, user, userId])

  return { unreadCount, recentActivity }
}
