// GET /status of the community backend (sent without a sign-in token).
import { API_BASE, SITE_ORIGIN } from '../../config'
import { fetch } from '../../native'

/** Resolves with the parsed body; rejects on a network failure or a body that is not JSON. */
export async function fetchStatus(): Promise<unknown> {
  const response = await fetch(`${API_BASE}/status`, {
    method: 'GET',
    headers: { Accept: 'application/json', Origin: SITE_ORIGIN },
  })
  return (await response.json()) as unknown
}
