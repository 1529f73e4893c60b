// The support desk's records as the backend sends them, checked once where a reply arrives: the hook, the views
// and the notifier only ever see these shapes. A ticket or message without a usable `id` is dropped, texts that
// are not texts count as missing, lists that are not lists as empty, and a time that is not a date as none.
import { isRecord } from '../../api'

/** A person named in a ticket (its owner, its supporter). */
export interface SupportPerson {
  /** Null when missing or not a text. */
  name: string | null
}

/** A ticket's newest message as the list gives it. */
export interface SupportLastMessage {
  /** Null when missing or not a number. */
  id: number | null
  /** The author's user id; null when missing. */
  user_id: number | null
  /** Empty when missing. */
  message: string
}

/** One ticket as the list endpoint delivers it. */
export interface SupportChat {
  id: number
  /** Empty when missing. */
  subject: string
  /** The status text as sent ("open", "in_progress", "closed", or anything else); null when not a text. */
  status: string | null
  /** A date-time text that parses, else null. */
  updated_at: string | null
  user: SupportPerson
  /** Null when the ticket is not assigned. */
  supporter: SupportPerson | null
  last_message: SupportLastMessage | null
}

/** One message of a ticket's chat. */
export interface SupportMessage {
  id: number
  /** The author's user id; null when missing. */
  user_id: number | null
  user: { name: string | null; is_admin: boolean }
  /** Plain text, shown as it comes; empty when missing. */
  message: string
  /** A date-time text that parses, else null. */
  created_at: string | null
}

/** One ticket as the detail endpoint delivers it: the list's fields and its messages in the order shown. */
export interface SupportChatDetail extends SupportChat {
  messages: SupportMessage[]
}

const textOrNull = (value: unknown): string | null => (typeof value === 'string' ? value : null)
// Flags come as booleans; a database's 1 counts too, any other value does not.
const flag = (value: unknown): boolean => value === true || value === 1

/** A record id: a finite number, or a text of digits (taken as its number). */
function idOf(value: unknown): number | null {
  if (typeof value === 'number') return Number.isFinite(value) ? value : null
  if (typeof value === 'string' && /^\d{1,15}$/.test(value)) return Number(value)
  return null
}

/** A date-time text that the page can read as a date; anything else is no time. */
function timeOf(value: unknown): string | null {
  if (typeof value !== 'string' || value.trim() === '') return null
  return Number.isNaN(new Date(value).getTime()) ? null : value
}

function personOf(value: unknown): SupportPerson {
  return { name: isRecord(value) ? textOrNull(value.name) : null }
}

function lastMessageOf(value: unknown): SupportLastMessage | null {
  if (!isRecord(value)) return null
  return { id: idOf(value.id), user_id: idOf(value.user_id), message: textOrNull(value.message) ?? '' }
}

/** A ticket record, or null for anything that is not an object with a usable `id`. */
export function parseSupportChat(value: unknown): SupportChat | null {
  if (!isRecord(value)) return null
  const id = idOf(value.id)
  if (id === null) return null
  return {
    id,
    subject: textOrNull(value.subject) ?? '',
    status: textOrNull(value.status),
    updated_at: timeOf(value.updated_at),
    user: personOf(value.user),
    supporter: isRecord(value.supporter) ? personOf(value.supporter) : null,
    last_message: lastMessageOf(value.last_message),
  }
}

export function parseSupportMessage(value: unknown): SupportMessage | null {
  if (!isRecord(value)) return null
  const id = idOf(value.id)
  if (id === null) return null
  const author = isRecord(value.user) ? value.user : {}
  return {
    id,
    user_id: idOf(value.user_id),
    user: { name: textOrNull(author.name), is_admin: flag(author.is_admin) },
    message: textOrNull(value.message) ?? '',
    created_at: timeOf(value.created_at),
  }
}

function parseList<T>(value: unknown, parse: (entry: unknown) => T | null): T[] {
  const list: T[] = []
  if (!Array.isArray(value)) return list
  for (const entry of value) {
    const parsed = parse(entry)
    if (parsed !== null) list.push(parsed)
  }
  return list
}

/**
 * The tickets of a GET /support-chats reply in the order sent, entries without an id dropped; null when the
 * reply is not a list at all (the hook shows that as no tickets, the notifier skips the poll).
 */
export function parseSupportChatList(body: unknown): SupportChat[] | null {
  return Array.isArray(body) ? parseList(body, parseSupportChat) : null
}

/** A detail reply, or null when it is not a ticket (an error object, a record without an id). */
export function parseSupportChatDetail(body: unknown): SupportChatDetail | null {
  const chat = parseSupportChat(body)
  if (chat === null || !isRecord(body)) return null
  return { ...chat, messages: parseList(body.messages, parseSupportMessage) }
}
