// In-game actions on one character (teleport, mail), for one open character dialog: the running flag and the
// last action's result.
import { useCallback, useEffect, useRef, useState } from 'react'
import { logFailure } from '../../api'
import { postInGameAction, type InGameAction } from './api'
import { parseActionResult, type GmActionResult } from './records'
import { UNREACHABLE_TEXT } from './useGmUsers'

export interface TeleportBody {
  realm: string
  character: string
  location: string
  reason: string
}

export interface MailBody {
  realm: string
  character: string
  subject: string
  message: string
  /** Left out of the request when missing or empty. */
  items?: string
  reason: string
}

export interface GmActionsState {
  loading: boolean
  result: GmActionResult | null
  /** Resolve with the action's result (also kept as `result`); null without a token, when nothing is sent. */
  teleport(body: TeleportBody): Promise<GmActionResult | null>
  mail(body: MailBody): Promise<GmActionResult | null>
  clearResult(): void
}

const signedIn = (token: string | null): token is string => token !== null && token !== ''

export function useGmActions(token: string | null): GmActionsState {
  const [running, setRunning] = useState(0)
  const [result, setResult] = useState<GmActionResult | null>(null)
  const tokenRef = useRef(token)
  useEffect(() => {
    tokenRef.current = token
  }, [token])
  // The result shown is the newest action's; an earlier action that answers later does not replace it.
  const started = useRef(0)

  const run = useCallback(async (action: InGameAction, body: Record<string, unknown>) => {
    const actionToken = tokenRef.current
    if (!signedIn(actionToken)) return null
    const mine = ++started.current
    setRunning((count) => count + 1)
    setResult(null)
    let outcome: GmActionResult
    try {
      outcome = parseActionResult((await postInGameAction(actionToken, action, body)).body)
    } catch (failure) {
      logFailure('GM soap action failed:', failure)
      outcome = { ok: false, message: UNREACHABLE_TEXT }
    } finally {
      setRunning((count) => count - 1)
    }
    if (started.current === mine) setResult(outcome)
    return outcome
  }, [])

  const teleport = useCallback((body: TeleportBody) => run('teleport', { ...body }), [run])

  const mail = useCallback(
    (body: MailBody) => {
      const { items, ...rest } = body
      return run('mail', items === undefined || items === '' ? rest : { ...rest, items })
    },
    [run],
  )

  const clearResult = useCallback(() => setResult(null), [])

  return { loading: running > 0, result, teleport, mail, clearResult }
}
