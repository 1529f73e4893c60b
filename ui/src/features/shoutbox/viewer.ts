// What the signed-in user's record decides in the chat: which messages are the user's own, and who may delete.
import { staffRoleOf } from '../../lib/roles'
import type { User } from '../../lib/user'
import type { ShoutMessage } from './records'

/** The signed-in user's id as a number; null while the record is unknown or has no usable id. */
export function viewerIdOf(user: User | null | undefined): number | null {
  const id = user?.id
  if (typeof id === 'number') return Number.isFinite(id) ? id : null
  if (typeof id === 'string' && id.trim() !== '') {
    const parsed = Number(id)
    return Number.isFinite(parsed) ? parsed : null
  }
  return null
}

/** Whether the message was sent by the signed-in user; never while that user is unknown. */
export function isOwnMessage(message: ShoutMessage, viewerId: number | null): boolean {
  return viewerId !== null && message.user_id !== null && message.user_id === viewerId
}

/** Staff (admins, gamemasters, supporters) may delete any message. */
export function canDeleteMessages(user: User | null | undefined): boolean {
  return staffRoleOf(user) !== null
}
