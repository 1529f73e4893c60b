// The shoutbox's data: the latest messages, polled while a user is signed in, and sending and deleting.
import { useCallback, useEffect, useRef, useState } from 'react'
import { logFailure } from '../../api'
import { deleteShout, fetchShouts, postShout } from './api'
import { parseSendReply, parseShoutList, SEND_FAILED_TEXT, waitText, type ShoutMessage } from './records'

export const SHOUTBOX_POLL_MS = 5_000

export interface ShoutboxState {
  messages: ShoutMessage[]
  /** True while a send request runs. */
  sending: boolean
  /** The text of the last failed send, until the next send starts. */
  error: string | null
  sendMessage(text: string): Promise<void>
  deleteMessage(id: number): Promise<void>
}

export function useShoutbox(token: string | null): ShoutboxState {
  const [messages, setMessages] = useState<ShoutMessage[]>([])
  const [sending, setSending] = useState(false)
  const [error, setError] = useState<string | null>(null)

  // Loads at once and then every 5 s while a token is present; a new token starts the timer afresh.
  useEffect(() => {
    if (token === null || token === '') return
    let current = true
    const poll = () => {
      fetchShouts(token)
        .then((reply) => {
          if (!current) return
          const list = parseShoutList(reply.body)
          if (list !== null) setMessages(list)
        })
        .catch((failure: unknown) => logFailure('Shoutbox fetch failed:', failure))
    }
    poll()
    const timer = window.setInterval(poll, SHOUTBOX_POLL_MS)
    return () => {
      current = false
      window.clearInterval(timer)
    }
  }, [token])

  // The operations read the token at call time, so that they stay the same functions between renders.
  const tokenRef = useRef(token)
  useEffect(() => {
    tokenRef.current = token
  }, [token])

  const sendMessage = useCallback(async (text: string) => {
    const signedIn = tokenRef.current
    if (text.trim() === '' || signedIn === null || signedIn === '') return
    setSending(true)
    setError(null)
    try {
      const reply = await postShout(signedIn, text)
      const outcome = parseSendReply(reply.body)
      if (outcome.kind === 'sent') {
        // A poll may already have brought the new message; it is then not shown twice.
        const sent = outcome.message
        setMessages((list) => (list.some((m) => m.id === sent.id) ? list : [...list, sent]))
      } else if (outcome.kind === 'wait') {
        setError(waitText(outcome.seconds))
      }
    } catch (failure) {
      logFailure('Shoutbox send failed:', failure)
      setError(SEND_FAILED_TEXT)
    } finally {
      setSending(false)
    }
  }, [])

  const deleteMessage = useCallback(async (id: number) => {
    const signedIn = tokenRef.current
    if (signedIn === null || signedIn === '') return
    try {
      // Done once answered, whatever the status.
      await deleteShout(signedIn, id)
      setMessages((list) => list.filter((m) => m.id !== id))
    } catch (failure) {
      logFailure('Delete failed:', failure)
    }
  }, [])

  return { messages, sending, error, sendMessage, deleteMessage }
}
