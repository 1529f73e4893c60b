// Desktop notifications, through the notification plugin.
import { invoke } from './core'

export type Permission = 'granted' | 'denied' | 'default'

export interface NotificationOptions {
  title: string
  body?: string
}

/** The page's own permission state, or undefined where the page has no Notification API. */
function pagePermission(): Permission | undefined {
  return typeof window !== 'undefined' && 'Notification' in window
    ? (window.Notification.permission as Permission)
    : undefined
}

/**
 * Whether notifications may be shown: decided by the page's permission state when it is decided, else by asking
 * the notification service.
 */
export async function isPermissionGranted(): Promise<boolean> {
  const state = pagePermission()
  if (state !== undefined && state !== 'default') return state === 'granted'
  return (await invoke<boolean | null>('plugin:notification|is_permission_granted')) === true
}

export function requestPermission(): Promise<Permission> {
  return invoke<Permission>('plugin:notification|request_permission')
}

export async function sendNotification(options: NotificationOptions): Promise<void> {
  await invoke<void>('plugin:notification|notify', {
    options: { title: options.title, body: options.body ?? '' },
  })
}
