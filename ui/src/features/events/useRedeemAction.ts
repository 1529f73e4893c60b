// The state of a redeem as a screen shows it: whether one runs, and the reply it holds until the next click.
import { useCallback, useRef, useState } from 'react'
import { logFailure } from '../../api'
import { redeemOutcome, type RedeemCurrency, type RedeemOutcome } from './records'

export interface RedeemAction {
  running: boolean
  /** The last reply, or null before the first, during a redeem and after one that got no reply. */
  outcome: RedeemOutcome | null
  redeem(currency: RedeemCurrency): void
}

/** Runs `send` for a click; a second click while one runs does nothing. */
export function useRedeemAction(send: (currency: RedeemCurrency) => Promise<unknown>): RedeemAction {
  const [running, setRunning] = useState(false)
  const [outcome, setOutcome] = useState<RedeemOutcome | null>(null)
  // Set at once, so a double click sends one redeem before the buttons are drawn disabled.
  const busy = useRef(false)

  const redeem = useCallback(
    (currency: RedeemCurrency) => {
      if (busy.current) return
      busy.current = true
      setRunning(true)
      setOutcome(null)
      send(currency)
        .then(
          (reply) => {
            if (reply !== undefined) setOutcome(redeemOutcome(reply))
          },
          (error: unknown) => logFailure('Redeem failed:', error),
        )
        .finally(() => {
          busy.current = false
          setRunning(false)
        })
    },
    [send],
  )

  return { running, outcome, redeem }
}
