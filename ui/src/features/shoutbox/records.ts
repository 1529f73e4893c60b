// The shoutbox's records as the backend sends them, checked once where the reply arrives.
import { isRecord } from '../../api'

/** One chat message. Texts the backend left out (or sent as something else) are null. */
export interface ShoutMessage {
  id: number
  /** The sender's user id; null when missing. */
  user_id: number | null
  sender_name: string | null
  /** Avatar path on the backend (or a full address); null when missing or empty. */
  sender_avatar: string | null
  content: string
  created_at: string | null
  is_admin: boolean
  is_gm: boolean
  is_support: boolean
}

const textOrNull = (value: unknown): string | null => (typeof value === 'string' ? value : null)
const finiteNumber = (value: unknown): value is number => typeof value === 'number' && Number.isFinite(value)
// Role flags come as booleans; a database's 1 counts too, any other value does not.
const flag = (value: unknown): boolean => value === true || value === 1

/** A message record, or null for anything that is not an object with a numeric `id`. */
export function parseShoutMessage(value: unknown): ShoutMessage | null {
  if (!isRecord(value) || !finiteNumber(value.id)) return null
  const avatar = textOrNull(value.sender_avatar)
  return {
    id: value.id,
    user_id: finiteNumber(value.user_id) ? value.user_id : null,
    sender_name: textOrNull(value.sender_name),
    sender_avatar: avatar === '' ? null : avatar,
    content: textOrNull(value.content) ?? '',
    created_at: textOrNull(value.created_at),
    is_admin: flag(value.is_admin),
    is_gm: flag(value.is_gm),
    is_support: flag(value.is_support),
  }
}

/** The list of a GET /shoutbox reply, bad entries dropped; null when the reply holds no `messages` list. */
export function parseShoutList(body: unknown): ShoutMessage[] | null {
  if (!isRecord(body) || !Array.isArray(body.messages)) return null
  const list: ShoutMessage[] = []
  for (const entry of body.messages) {
    const message = parseShoutMessage(entry)
    if (message !== null) list.push(message)
  }
  return list
}

/** What a POST /shoutbox reply means for the chat. */
export type SendOutcome =
  | { kind: 'sent'; message: ShoutMessage }
  | { kind: 'wait'; seconds: number }
  | { kind: 'none' }

/**
 * A send reply: the created record, or the seconds to wait before the next message. A `message` that is no
 * record (the backend's own refusal text) is not a message; `retry_after` then decides.
 */
export function parseSendReply(body: unknown): SendOutcome {
  if (!isRecord(body)) return { kind: 'none' }
  const message = parseShoutMessage(body.message)
  if (message !== null) return { kind: 'sent', message }
  const wait = body.retry_after
  if (finiteNumber(wait) && wait > 0) return { kind: 'wait', seconds: Math.ceil(wait) }
  return { kind: 'none' }
}

/** The text shown while the user must wait before sending again. */
export function waitText(seconds: number): string {
  return `Bitte warte noch ${seconds}s`
}

export const SEND_FAILED_TEXT = 'Nachricht konnte nicht gesendet werden.'

const TIME = new Intl.DateTimeFormat('de-DE', { hour: '2-digit', minute: '2-digit' })

/** `created_at` as hour and minute in local time ("14:05"); empty when missing or not a date. */
export function formatShoutTime(createdAt: string | null): string {
  if (createdAt === null || createdAt === '') return ''
  const date = new Date(createdAt)
  return Number.isNaN(date.getTime()) ? '' : TIME.format(date)
}
