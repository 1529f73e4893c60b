import { apiRequest, type ApiReply } from '../../api'

/** The news list; an open endpoint, so no sign-in token goes with it. */
export function fetchNews(): Promise<ApiReply> {
  return apiRequest('/news')
}
