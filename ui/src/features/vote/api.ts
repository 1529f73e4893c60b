// The vote endpoints: the overview of sites and streak, and the claim of one vote's reward.
import { apiRequest, type ApiReply } from '../../api'
import type { VoteCurrency } from './records'

export function fetchVoteOverview(token: string | null): Promise<ApiReply> {
  return apiRequest('/vote/overview', { token })
}

export function postVoteClaim(token: string | null, siteId: number, target: VoteCurrency): Promise<ApiReply> {
  return apiRequest('/vote/claim', { method: 'POST', token, body: { site_id: siteId, target } })
}
