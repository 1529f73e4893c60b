// Placeholder until the support notifier lands: the names App and the user bar use.
import type { User } from '../../lib/user'
export type SupportActivity = Record<string, unknown>
export function useSupportNotifications(_token: string | null, _user: User | null, _activeNav: string) {
  return { unreadCount: 0, recentActivity: [] as SupportActivity[] }
}
export function NotificationBell(_: {
  unreadCount?: number
  recentActivity?: SupportActivity[]
  onOpenTicket(chatId: number): void
}) {
  return null
}
