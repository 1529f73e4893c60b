// Sample records for the shoutbox's tests. Only tests import this module.
import type { ShoutMessage } from './records'

/** A message record as the backend sends it, with `fields` changed. */
export function wireShout(fields: Record<string, unknown> = {}): Record<string, unknown> {
  return {
    id: 1,
    user_id: 7,
    sender_name: 'demo',
    sender_avatar: null,
    content: 'Hallo zusammen',
    created_at: '2025-03-01T14:05:00Z',
    is_admin: false,
    is_gm: false,
    is_support: false,
    ...fields,
  }
}

/** A parsed message, with `fields` changed. */
export function shout(fields: Partial<ShoutMessage> = {}): ShoutMessage {
  return {
    id: 1,
    user_id: 7,
    sender_name: 'demo',
    sender_avatar: null,
    content: 'Hallo zusammen',
    created_at: '2025-03-01T14:05:00Z',
    is_admin: false,
    is_gm: false,
    is_support: false,
    ...fields,
  }
}
