// The notifier's one request: the signed-in user's ticket list (every ticket for staff).
import { apiRequest, type ApiReply } from '../../api'

export const SUPPORT_LIST_PATH = '/support-chats'

export function fetchSupportChats(token: string): Promise<ApiReply> {
  return apiRequest(SUPPORT_LIST_PATH, { token })
}
