// The spawner's endpoints: the current event (loaded on its own, apart from the user bar's) and the claim of a find.
import { apiRequest, type ApiReply } from '../../api'

export function fetchSpawnEvent(token: string): Promise<ApiReply> {
  return apiRequest('/siteevents/active', { token })
}

export function postClaim(token: string, collectibleId: number): Promise<ApiReply> {
  return apiRequest('/siteevents/claim', { method: 'POST', token, body: { collectible_id: collectibleId } })
}
