// The site-event endpoints. Every reply is judged by its body's `ok`, whatever the HTTP status.
import { apiRequest, type ApiReply } from '../../api'
import type { RedeemCurrency } from './records'

export function fetchActiveEvent(token: string): Promise<ApiReply> {
  return apiRequest('/siteevents/active', { token })
}

export function fetchEventMe(token: string): Promise<ApiReply> {
  return apiRequest('/siteevents/me', { token })
}

export function fetchLeaderboard(token: string): Promise<ApiReply> {
  return apiRequest('/siteevents/leaderboard', { token })
}

export function postRedeem(token: string, currency: RedeemCurrency): Promise<ApiReply> {
  return apiRequest('/siteevents/redeem', { method: 'POST', token, body: { currency } })
}
