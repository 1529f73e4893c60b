// The site-event replies' records, checked once where a reply arrives: the components and the spawner only ever see
// these shapes. Items that cannot be used (no numeric id, not an object) are dropped; numbers that are not numbers
// count as 0, texts that are not texts as empty.
import { isOkReply, isRecord } from '../../api'

/** The two currencies a reward can be redeemed in. */
export type RedeemCurrency = 'xts' | 'bpc'

export interface Collectible {
  id: number
  name: string
  /** As sent; a value outside the rarity table is drawn as "common". */
  rarity: string
  icon_emoji: string | null
  image_url: string | null
  is_active: boolean
  /** The weight read as a number (a numeric text counts); 0 when it is none. */
  spawn_weight: number
  sort_order: number
  xts_reward: number
  bpc_reward: number
}

export interface SiteEvent {
  name: string
  headline: string | null
  description: string | null
  /** "active", "redeem_only" or anything else (neither). */
  status: string
  /** Date-time texts that can be read; a missing or unreadable date is null. */
  starts_at: string | null
  ends_at: string | null
  redeem_ends_at: string | null
  collectibles: Collectible[]
}

export interface NextEvent {
  headline: string | null
  name: string | null
  title: string | null
  starts_at: string | null
}

export interface SiteEventStats {
  found_count: number
  total_xts: number
  total_bpc: number
  redeemed: boolean
}

/** One of the user's finds: the collectible's `id` and how many times it was found. */
export interface FoundItem {
  id: number
  claim_count: number
}

export interface EventTitle {
  id: number | string | null
  title_name: string
  description: string | null
  rank_from: number
  rank_to: number
}

/** The user's event record: the whole reply of "/siteevents/me". */
export interface SiteEventMe {
  event: SiteEvent | null
  stats: SiteEventStats
  collectibles: Collectible[]
  items: FoundItem[]
  titles: EventTitle[]
  event_meta: { total_collectibles: number }
}

export interface LeaderboardEntry {
  user_id: number | string | null
  rank: number
  username: string
  found_count: number
  total_xts: number
}

/** What "/siteevents/active" delivers to the user bar. */
export interface ActiveEvents {
  event: SiteEvent | null
  nextEvent: NextEvent | null
}

const isNumber = (value: unknown): value is number => typeof value === 'number' && Number.isFinite(value)
const numberOr0 = (value: unknown): number => (isNumber(value) ? value : 0)
const text = (value: unknown): string => (typeof value === 'string' ? value : '')
const nonEmptyText = (value: unknown): string | null => (typeof value === 'string' && value !== '' ? value : null)
const idOf = (value: unknown): number | string | null =>
  isNumber(value) || (typeof value === 'string' && value !== '') ? value : null

/** A number, or a text that reads as one ("2.5"); anything else is 0. */
export function numericValue(value: unknown): number {
  if (isNumber(value)) return value
  if (typeof value === 'string' && value.trim() !== '') {
    const parsed = Number(value)
    return Number.isFinite(parsed) ? parsed : 0
  }
  return 0
}

/** The milliseconds of a date-time text, or null when it is empty or cannot be read. */
export function dateMillis(value: string | null | undefined): number | null {
  if (typeof value !== 'string' || value === '') return null
  const millis = Date.parse(value)
  return Number.isFinite(millis) ? millis : null
}

const readableDate = (value: unknown): string | null =>
  typeof value === 'string' && dateMillis(value) !== null ? value : null

function listOf<T>(value: unknown, parse: (item: unknown) => T | null): T[] {
  if (!Array.isArray(value)) return []
  const out: T[] = []
  for (const item of value) {
    const parsed = parse(item)
    if (parsed !== null) out.push(parsed)
  }
  return out
}

/** One collectible, or null when it has no numeric `id`. */
export function parseCollectible(value: unknown): Collectible | null {
  if (!isRecord(value) || !isNumber(value.id)) return null
  return {
    id: value.id,
    name: text(value.name),
    rarity: text(value.rarity),
    icon_emoji: nonEmptyText(value.icon_emoji),
    image_url: nonEmptyText(value.image_url),
    is_active: value.is_active === true,
    spawn_weight: numericValue(value.spawn_weight),
    sort_order: numberOr0(value.sort_order),
    xts_reward: numberOr0(value.xts_reward),
    bpc_reward: numberOr0(value.bpc_reward),
  }
}

/** An event, or null when the value is not an object. */
export function parseSiteEvent(value: unknown): SiteEvent | null {
  if (!isRecord(value)) return null
  return {
    name: text(value.name),
    headline: nonEmptyText(value.headline),
    description: nonEmptyText(value.description),
    status: text(value.status),
    starts_at: readableDate(value.starts_at),
    ends_at: readableDate(value.ends_at),
    redeem_ends_at: readableDate(value.redeem_ends_at),
    collectibles: listOf(value.collectibles, parseCollectible),
  }
}

export function parseNextEvent(value: unknown): NextEvent | null {
  if (!isRecord(value)) return null
  return {
    headline: nonEmptyText(value.headline),
    name: nonEmptyText(value.name),
    title: nonEmptyText(value.title),
    starts_at: readableDate(value.starts_at),
  }
}

/** Stats that are missing, or fields of the wrong type, count as 0 (false for `redeemed`). */
export function parseStats(value: unknown): SiteEventStats {
  const stats = isRecord(value) ? value : {}
  return {
    found_count: numberOr0(stats.found_count),
    total_xts: numberOr0(stats.total_xts),
    total_bpc: numberOr0(stats.total_bpc),
    redeemed: stats.redeemed === true,
  }
}

function parseFoundItem(value: unknown): FoundItem | null {
  if (!isRecord(value) || !isNumber(value.id)) return null
  return { id: value.id, claim_count: numberOr0(value.claim_count) }
}

function parseTitle(value: unknown): EventTitle | null {
  if (!isRecord(value)) return null
  return {
    id: idOf(value.id),
    title_name: text(value.title_name),
    description: nonEmptyText(value.description),
    rank_from: numberOr0(value.rank_from),
    rank_to: numberOr0(value.rank_to),
  }
}

function parseLeaderboardEntry(value: unknown): LeaderboardEntry | null {
  if (!isRecord(value)) return null
  return {
    user_id: idOf(value.user_id),
    rank: numberOr0(value.rank),
    username: text(value.username),
    found_count: numberOr0(value.found_count),
    total_xts: numberOr0(value.total_xts),
  }
}

/** The event and the next event of a reply whose `ok` is true; null for any other reply (it changes nothing). */
export function parseActiveReply(body: unknown): ActiveEvents | null {
  if (!isOkReply(body)) return null
  return { event: parseSiteEvent(body.event), nextEvent: parseNextEvent(body.next_event) }
}

/** The user's event record of a reply whose `ok` is true; null for any other reply. Missing lists count as empty. */
export function parseMeReply(body: unknown): SiteEventMe | null {
  if (!isOkReply(body)) return null
  const meta = isRecord(body.event_meta) ? body.event_meta : {}
  return {
    event: parseSiteEvent(body.event),
    stats: parseStats(body.stats),
    collectibles: listOf(body.collectibles, parseCollectible),
    items: listOf(body.items, parseFoundItem),
    titles: listOf(body.titles, parseTitle),
    event_meta: { total_collectibles: numberOr0(meta.total_collectibles) },
  }
}

/** The leaderboard of a reply whose `ok` is true (missing `items` count as empty); null for any other reply. */
export function parseLeaderboardReply(body: unknown): LeaderboardEntry[] | null {
  if (!isOkReply(body)) return null
  return listOf(body.items, parseLeaderboardEntry)
}

/** A redeem reply as the screens show it: its `ok`, and its `message` when that is a non-empty text. */
export interface RedeemOutcome {
  ok: boolean
  message: string | null
}

export function redeemOutcome(reply: unknown): RedeemOutcome {
  if (!isRecord(reply)) return { ok: false, message: null }
  return { ok: reply.ok === true, message: nonEmptyText(reply.message) }
}

/** The display title of an event: `headline`, else `name`, else the given fallback. */
export function eventTitle(event: SiteEvent, fallback = ''): string {
  return event.headline ?? (event.name !== '' ? event.name : fallback)
}

/** The display name of the next event: the first non-empty of `headline`, `name`, `title`. */
export function nextEventName(next: NextEvent): string {
  return next.headline ?? next.name ?? next.title ?? ''
}
