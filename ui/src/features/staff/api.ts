// The staff endpoints: the player search and detail, the four account actions and the two in-game actions. Every
// reply is read as JSON and judged by its `ok`, never by the HTTP status.
import { apiRequest, type ApiReply } from '../../api'

/** The search path: the text as typed, encoded as one query value. */
export function searchPath(text: string): string {
  return `/gm/users?q=${encodeURIComponent(text)}`
}

export function fetchPlayerSearch(token: string, text: string): Promise<ApiReply> {
  return apiRequest(searchPath(text), { token })
}

export function fetchPlayerDetail(token: string, id: number): Promise<ApiReply> {
  return apiRequest(`/gm/users/${id}`, { token })
}

export type AccountAction = 'ban' | 'unban' | 'wallet' | 'essence'

export function postAccountAction(token: string, id: number, action: AccountAction, body: Record<string, unknown>): Promise<ApiReply> {
  return apiRequest(`/gm/users/${id}/${action}`, { method: 'POST', token, body })
}

export type InGameAction = 'teleport' | 'mail'

export function postInGameAction(token: string, action: InGameAction, body: Record<string, unknown>): Promise<ApiReply> {
  return apiRequest(`/gm/soap/${action}`, { method: 'POST', token, body })
}
