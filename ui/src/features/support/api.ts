// The support desk's requests. The list and the detail are read; the message, the assignment and the status
// change count as done once answered, whatever the status.
import { apiRequest, apiSend, type ApiReply } from '../../api'

export const SUPPORT_LIST_PATH = '/support-chats'

export function fetchSupportChats(token: string): Promise<ApiReply> {
  return apiRequest(SUPPORT_LIST_PATH, { token })
}

export function fetchSupportChat(token: string, id: number): Promise<ApiReply> {
  return apiRequest(`/support-chats/${id}`, { token })
}

export function postTicket(token: string, subject: string): Promise<ApiReply> {
  return apiRequest('/support-chats', { method: 'POST', token, body: { subject } })
}

export function postTicketMessage(token: string, id: number, message: string): Promise<number> {
  return apiSend(`/support-chats/${id}/messages`, { method: 'POST', token, body: { message } })
}

/** Sent without a body, so without a Content-Type. */
export function postAssign(token: string, id: number): Promise<number> {
  return apiSend(`/support-chats/${id}/assign`, { method: 'POST', token })
}

export function patchTicketStatus(token: string, id: number, status: string): Promise<number> {
  return apiSend(`/support-chats/${id}/status`, { method: 'PATCH', token, body: { status } })
}
