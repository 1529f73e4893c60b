// Support notifications: the notifier hook, the user bar's bell and the activity entries they share.
export { formatActivityAge } from './formatActivityAge'
export { NotificationBell } from './NotificationBell'
export type { NotificationBellProps } from './NotificationBell'
export type { SupportActivity } from './detect'
export { useSupportNotifications } from './useSupportNotifications'
export type { SupportNotifications } from './useSupportNotifications'
