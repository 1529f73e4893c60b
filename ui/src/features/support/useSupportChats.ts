// The support-chat endpoints for one view: the ticket list, polled every 30 s while the view is mounted, the
// open ticket's detail, and the four actions (create, send, assign, status), each followed by its reloads.
import { useCallback, useEffect, useRef, useState } from 'react'
import { errorText, logFailure } from '../../api'
import { fetchSupportChat, fetchSupportChats, patchTicketStatus, postAssign, postTicket, postTicketMessage } from './api'
import {
  parseSupportChat,
  parseSupportChatDetail,
  parseSupportChatList,
  type SupportChat,
  type SupportChatDetail,
} from './records'

export const SUPPORT_POLL_MS = 30_000
export const LIST_FAILED_TEXT = 'Tickets konnten nicht geladen werden.'

export interface SupportChatsState {
  chats: SupportChat[]
  /** True until the first list request has ended. */
  loading: boolean
  /** The list's failure text after a failed request, until the next good one. */
  error: string | null
  refetch(): Promise<void>
  /** The open ticket with its messages, or null. */
  active: SupportChatDetail | null
  /** True while the open ticket's detail is being requested. */
  detailLoading: boolean
  openChat(id: number): Promise<void>
  closeDetail(): void
  /** The ticket the user chose last (null: the list), read at call time. */
  chosen(): number | null
  /** True while any of the four actions runs, reloads included. */
  actionLoading: boolean
  /** Resolves with the created ticket (the caller opens it by its id), or null. */
  createTicket(subject: string): Promise<SupportChat | null>
  sendMessage(id: number, text: string): Promise<void>
  assignToMe(id: number): Promise<void>
  setStatus(id: number, status: string): Promise<void>
}

const signedIn = (token: string | null): token is string => token !== null && token !== ''

/** A short form of a reply for a console line. */
function sketch(body: unknown): string {
  const text = errorText(body)
  return text.length > 120 ? `${text.slice(0, 120)}…` : text
}

export function useSupportChats(token: string | null): SupportChatsState {
  const [chats, setChats] = useState<SupportChat[]>([])
  const [loading, setLoading] = useState(true)
  const [error, setError] = useState<string | null>(null)
  const [active, setActiveState] = useState<SupportChatDetail | null>(null)
  const [detailLoading, setDetailLoading] = useState(false)
  const [actionsRunning, setActionsRunning] = useState(0)

  // The operations read the token and the open ticket at call time, so that they stay the same functions.
  const tokenRef = useRef(token)
  useEffect(() => {
    tokenRef.current = token
  }, [token])
  const activeRef = useRef<SupportChatDetail | null>(null)
  const setActive = useCallback((detail: SupportChatDetail | null) => {
    activeRef.current = detail
    setActiveState(detail)
  }, [])

  // Polls and reloads overlap; a list reply older than the one already shown is dropped, and so is a detail
  // reply once another ticket was opened or the ticket closed since it was asked for.
  const listStarted = useRef(0)
  const listShown = useRef(0)
  const detailAsked = useRef(0)
  // The ticket the user last asked to open (null: the list). An action reloads its ticket only while it is this
  // one, so that a ticket chosen while the action ran is not replaced by the one acted on.
  const wanted = useRef<number | null>(null)
  // Tickets whose reload after an action was skipped because the user had chosen another one (or the list), until
  // a detail of them is shown. When opening that other one fails, the choice falls back to the ticket shown,
  // loaded again when it is among these.
  const unreloaded = useRef(new Set<number>())

  const loadList = useCallback(async (listToken: string) => {
    const mine = ++listStarted.current
    const current = () => tokenRef.current === listToken && mine > listShown.current
    try {
      const reply = await fetchSupportChats(listToken)
      if (!current()) return
      listShown.current = mine
      setChats(parseSupportChatList(reply.body) ?? [])
      setError(null)
    } catch (failure) {
      logFailure('Support chats fetch failed:', failure)
      if (!current()) return
      listShown.current = mine
      setError(LIST_FAILED_TEXT)
    } finally {
      setLoading(false)
    }
  }, [])

  useEffect(() => {
    if (!signedIn(token)) return
    void loadList(token)
    const timer = window.setInterval(() => void loadList(token), SUPPORT_POLL_MS)
    return () => window.clearInterval(timer)
  }, [token, loadList])

  const refetch = useCallback(async () => {
    const current = tokenRef.current
    if (signedIn(current)) await loadList(current)
  }, [loadList])

  const openChat = useCallback(
    async (id: number) => {
      const detailToken = tokenRef.current
      if (!signedIn(detailToken)) return
      const mine = ++detailAsked.current
      wanted.current = id
      const current = () => tokenRef.current === detailToken && detailAsked.current === mine
      setDetailLoading(true)
      try {
        const reply = await fetchSupportChat(detailToken, id)
        if (!current()) return
        const detail = parseSupportChatDetail(reply.body)
        if (detail !== null && detail.id === id) {
          unreloaded.current.delete(id)
          setActive(detail)
        } else {
          // Not the ticket asked for (an error object, a record without an id): back to the list, so that
          // nothing is written to a ticket this view does not hold.
          logFailure('Support chat detail failed:', `no ticket ${id} in the reply: ${sketch(reply.body)}`)
          wanted.current = null
          setActive(null)
        }
      } catch (failure) {
        logFailure('Support chat detail failed:', failure)
        if (!current()) return
        // The ticket shown before stays, and with it the choice; it is loaded again when an action's reload of
        // it was skipped meanwhile, so that the action's result shows. The mark goes only once such a reload has
        // been shown (a reload cancelled by a later choice leaves it), and a failed reload of the ticket shown
        // does not start another.
        const shown = activeRef.current?.id ?? null
        wanted.current = shown
        if (shown !== null && shown !== id && unreloaded.current.has(shown)) await openChat(shown)
      } finally {
        if (detailAsked.current === mine) setDetailLoading(false)
      }
    },
    [setActive],
  )

  const closeDetail = useCallback(() => {
    detailAsked.current += 1
    wanted.current = null
    setActive(null)
    setDetailLoading(false)
  }, [setActive])

  const chosen = useCallback(() => wanted.current, [])

  /** After an action on ticket `id`: reloads it when it is the user's choice, else notes the skipped reload. */
  const reloadChosen = useCallback(
    async (id: number) => {
      if (wanted.current === id) await openChat(id)
      else unreloaded.current.add(id)
    },
    [openChat],
  )

  /** Runs an action with its reloads under the one action flag; a failure gets `consoleText` and gives null. */
  const runAction = useCallback(
    async <T>(consoleText: string, work: (actionToken: string) => Promise<T>): Promise<T | null> => {
      const actionToken = tokenRef.current
      if (!signedIn(actionToken)) return null
      setActionsRunning((running) => running + 1)
      try {
        return await work(actionToken)
      } catch (failure) {
        logFailure(consoleText, failure)
        return null
      } finally {
        setActionsRunning((running) => running - 1)
      }
    },
    [],
  )

  const createTicket = useCallback(
    async (subject: string) => {
      if (subject.trim() === '') return null
      return runAction('Ticket create failed:', async (actionToken) => {
        const reply = await postTicket(actionToken, subject)
        await loadList(actionToken)
        return parseSupportChat(reply.body)
      })
    },
    [runAction, loadList],
  )

  const sendMessage = useCallback(
    async (id: number, text: string) => {
      if (text.trim() === '') return
      await runAction('Support message send failed:', async (actionToken) => {
        await postTicketMessage(actionToken, id, text)
        // The ticket is reloaded unless the user has left it for the list or another ticket meanwhile.
        await reloadChosen(id)
        await loadList(actionToken)
      })
    },
    [runAction, reloadChosen, loadList],
  )

  /** An action on a ticket that reloads the list, then the ticket when it is still the one the user chose. */
  const ticketAction = useCallback(
    async (consoleText: string, id: number, post: (actionToken: string) => Promise<number>) => {
      await runAction(consoleText, async (actionToken) => {
        await post(actionToken)
        await loadList(actionToken)
        await reloadChosen(id)
      })
    },
    [runAction, loadList, reloadChosen],
  )

  const assignToMe = useCallback(
    (id: number) => ticketAction('Ticket assign failed:', id, (actionToken) => postAssign(actionToken, id)),
    [ticketAction],
  )

  const setStatus = useCallback(
    (id: number, status: string) =>
      ticketAction('Ticket status update failed:', id, (actionToken) => patchTicketStatus(actionToken, id, status)),
    [ticketAction],
  )

  return {
    chats,
    loading,
    error,
    refetch,
    active,
    detailLoading,
    openChat,
    closeDetail,
    chosen,
    actionLoading: actionsRunning > 0,
    createTicket,
    sendMessage,
    assignToMe,
    setStatus,
  }
}
