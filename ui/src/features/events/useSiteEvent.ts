// The current and the next site event and the user's event record, loaded once per sign-in token; the redeem.
import { useCallback, useEffect, useRef, useState } from 'react'
import { logFailure } from '../../api'
import { fetchActiveEvent } from './api'
import { loadEventRecord, redeemAndReload } from './eventRecordLoad'
import { useEventRecord } from './eventRecordStore'
import { parseActiveReply, type ActiveEvents, type NextEvent, type RedeemCurrency, type SiteEvent, type SiteEventMe } from './records'

export interface SiteEventState {
  /** The current event, or null. */
  event: SiteEvent | null
  /** The next planned event, or null. */
  nextEvent: NextEvent | null
  /** The user's event record, or null until one has arrived. */
  me: SiteEventMe | null
  /**
   * Redeems the collected reward in `currency`. After a reply whose `ok` is true the record is reloaded first.
   * Resolves with the reply's body as received, or with nothing when the request failed.
   */
  redeem(currency: RedeemCurrency): Promise<unknown>
}

const NONE: ActiveEvents = { event: null, nextEvent: null }

/**
 * Sends "/siteevents/active" and "/siteevents/me" together whenever `token` becomes a non-empty value; nothing is
 * polled. A reply whose `ok` is not true and a failed request change nothing. The record is the one the events
 * page shares, so a redeem on either side shows on both.
 */
export function useSiteEvent(token: string | null): SiteEventState {
  const [active, setActive] = useState<ActiveEvents>(NONE)
  const me = useEventRecord(token)
  // A late answer for an earlier token must not replace the current user's events.
  const latest = useRef(token)
  useEffect(() => {
    latest.current = token
  }, [token])

  useEffect(() => {
    if (token === null || token === '') return
    fetchActiveEvent(token).then(
      (reply) => {
        if (latest.current !== token) return
        const parsed = parseActiveReply(reply.body)
        if (parsed !== null) setActive(parsed)
      },
      (error: unknown) => logFailure('SiteEvent fetch failed:', error),
    )
    void loadEventRecord(token, 'SiteEvent me fetch failed:')
  }, [token])

  const redeem = useCallback(
    (currency: RedeemCurrency) => redeemAndReload(latest.current, currency, 'SiteEvent me fetch failed:'),
    [],
  )

  return { event: active.event, nextEvent: active.nextEvent, me, redeem }
}
