import { apiRequest, type ApiReply } from '../../api'

export function fetchDashboard(token: string): Promise<ApiReply> {
  return apiRequest('/dashboard', { token })
}
