// Loading the user's event record into the shared store, and the redeem that reloads it.
import { isOkReply, logFailure } from '../../api'
import { fetchEventMe, postRedeem } from './api'
import { storeEventRecord } from './eventRecordStore'
import { parseMeReply, type RedeemCurrency } from './records'

/** How a load ended: stored, answered without `ok` (nothing changes), or failed (console line written). */
export type LoadOutcome = 'stored' | 'refused' | 'failed'

/** Asks "/siteevents/me" for `token`; a good reply replaces the shared record. `failureLine` names a failure. */
export async function loadEventRecord(token: string, failureLine: string): Promise<LoadOutcome> {
  try {
    const reply = await fetchEventMe(token)
    const record = parseMeReply(reply.body)
    if (record === null) return 'refused'
    storeEventRecord(token, record)
    return 'stored'
  } catch (error) {
    logFailure(failureLine, error)
    return 'failed'
  }
}

/**
 * Sends the redeem in `currency`; after a reply whose `ok` is true, reloads the record and waits for it. Resolves
 * with the reply's body as received (also when `ok` is false), or with nothing when the request failed or there
 * is no token.
 */
export async function redeemAndReload(
  token: string | null,
  currency: RedeemCurrency,
  reloadFailureLine: string,
): Promise<unknown> {
  if (token === null || token === '') return undefined
  let body: unknown
  try {
    body = (await postRedeem(token, currency)).body
  } catch (error) {
    logFailure('Redeem failed:', error)
    return undefined
  }
  if (isOkReply(body)) await loadEventRecord(token, reloadFailureLine)
  return body
}
