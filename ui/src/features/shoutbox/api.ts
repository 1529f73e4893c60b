// The shoutbox's requests.
import { apiRequest, apiSend, type ApiReply } from '../../api'

export const SHOUTBOX_LIST_PATH = '/shoutbox?limit=50'

export function fetchShouts(token: string): Promise<ApiReply> {
  return apiRequest(SHOUTBOX_LIST_PATH, { token })
}

export function postShout(token: string, content: string): Promise<ApiReply> {
  return apiRequest('/shoutbox', { method: 'POST', token, body: { content } })
}

/** Resolves with the status once answered; the reply is not read. */
export function deleteShout(token: string, id: number): Promise<number> {
  return apiSend(`/shoutbox/${id}`, { method: 'DELETE', token })
}
