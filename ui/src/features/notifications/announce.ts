// Announcing one ticket: a desktop notification where permission allows it, then the sound in every case.
import { logFailure } from '../../api'
import { isPermissionGranted, requestPermission, sendNotification } from '../../native/notification'
import type { Announcement } from './detect'
import { newTicketSound, type SoundPlayer } from './sound'

/**
 * How long the sound waits for the notification service: a service that does not answer must not hold the
 * sound back until its call times out.
 */
export const SOUND_WAIT_MS = 1_500

/** Shows a desktop notification when permission is granted (asking for it when it is not). Never rejects. */
export async function showDesktopNotification({ title, body }: Announcement): Promise<void> {
  try {
    let granted = await isPermissionGranted()
    if (!granted) granted = (await requestPermission()) === 'granted'
    if (granted) await sendNotification({ title, body })
  } catch (error) {
    logFailure('Native notify failed:', error)
  }
}

export async function announce(announcement: Announcement, sound: SoundPlayer = newTicketSound): Promise<void> {
  const notified = showDesktopNotification(announcement)
  let waited: number | undefined
  await Promise.race([notified, new Promise<void>((resolve) => (waited = window.setTimeout(resolve, SOUND_WAIT_MS)))])
  window.clearTimeout(waited)
  await sound.play()
}
