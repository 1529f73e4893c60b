// Loading the user's event record into the shared store, and the redeem that reloads it.
import { isOkReply, logFailure } from '../../api'
import { fetchEventMe, postRedeem } from './api'
import { startEventLoad, storeEventRecord } from './eventRecordStore'
import { parseMeReply, type RedeemCurrency } from './records'

/**
 * How a load ended: stored, answered well after the record of a later load was stored (that newer one stays),
 * answered without `ok` (nothing changes), or failed (console line written).
 */
export type LoadOutcome = 'stored' | 'outdated' | 'refused' | 'failed'

/**
 * Asks "/siteevents/me" for `token`; a good reply replaces the shared record unless the reply of a load sent later
 * has been stored. `failureLine` names a failure.
 */
export async function loadEventRecord(token: string, failureLine: string): Promise<LoadOutcome> {
  const load = startEventLoad(token)
  try {
    const reply = await fetchEventMe(token)
    const record = parseMeReply(reply.body)
    if (record === null) return 'refused'
    return storeEventRecord(token, load, record) ? 'stored' : 'outdated'
  } catch (error) {
    logFailure(failureLine, error)
    return 'failed'
  }
}

/**
 * Sends the redeem in `currency`; after a reply whose `ok` is true, reloads the record and waits for it. The
 * reload is numbered when it is sent, after the redeem's reply, so it is later than every load sent before. Resolves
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
