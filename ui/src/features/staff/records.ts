// The staff endpoints' records, checked once where a reply arrives: the panel, the cards and the lists only ever
// see these shapes. A hit or character without a usable id is dropped, texts that are not texts count as missing,
// a part of the player detail that is missing or of the wrong kind shows as absent (no account, no balance, no
// characters).
import { isRecord } from '../../api'
import type { User } from '../../lib/user'

/** One hit of the player search. */
export interface GmSearchHit {
  id: number
  /** Empty when missing. */
  name: string
  /** Empty when missing. */
  email: string
}

/** The current ban of a game account. */
export interface GmBan {
  permanent: boolean
  /** Empty when missing. */
  banreason: string
  /** The staff member's name; empty when missing. */
  bannedby: string
  /** Unix time in seconds; null when missing. */
  bandate: number | null
  unbandate: number | null
}

/** A player's account on one game. */
export interface GmAccountStatus {
  linked: boolean
  online: boolean
  banned: boolean
  /** Null when the reply gave none. */
  ban: GmBan | null
}

export interface GmCharacter {
  /** The character's id, unique within its list. */
  guid: number | string
  name: string
  /** Null when missing. */
  level: number | null
  /** The class id; null when missing (shown as "—"). */
  class: number | null
  online: boolean
}

/** The player record of a detail: what the header and the role badge read. */
export interface GmPlayer extends User {
  id: number
  name: string
  email: string
  /** Date-time texts; null when missing or empty. */
  mop_premium_until: string | null
  legion_premium_until: string | null
}

export interface GmPlayerDetail {
  user: GmPlayer
  status: { mop: GmAccountStatus | null; legion: GmAccountStatus | null }
  /** The balances; null when the reply gave no number. */
  wallet: { mop: { xts: number | null }; legion: { bpc: number | null } }
  characters: { mop: { nebelgrund: GmCharacter[]; wolkenbruecke: GmCharacter[] }; legion: GmCharacter[] }
}

const text = (value: unknown): string => (typeof value === 'string' ? value : '')
const nonEmptyText = (value: unknown): string | null => (typeof value === 'string' && value !== '' ? value : null)
// Flags come as booleans; a database's 1 counts too, any other value does not.
const flag = (value: unknown): boolean => value === true || value === 1

/** A finite number, or a text of digits (taken as its number); else null. */
function numberOf(value: unknown): number | null {
  if (typeof value === 'number') return Number.isFinite(value) ? value : null
  if (typeof value === 'string' && /^-?\d{1,15}$/.test(value)) return Number(value)
  return null
}

/** A record id: a whole number of at least 0, or a text of digits. */
function idOf(value: unknown): number | null {
  const id = numberOf(value)
  return id !== null && Number.isSafeInteger(id) && id >= 0 ? id : null
}

/** One search hit, or null for anything without a usable `id`. */
export function parseSearchHit(value: unknown): GmSearchHit | null {
  if (!isRecord(value)) return null
  const id = idOf(value.id)
  if (id === null) return null
  return { id, name: text(value.name), email: text(value.email) }
}

/** The hits of a search reply's `data`; anything that is not a list gives none. */
export function parseSearchHits(data: unknown): GmSearchHit[] {
  if (!Array.isArray(data)) return []
  const hits: GmSearchHit[] = []
  const seen = new Set<number>()
  for (const entry of data) {
    const hit = parseSearchHit(entry)
    if (hit === null || seen.has(hit.id)) continue
    seen.add(hit.id)
    hits.push(hit)
  }
  return hits
}

function parseBan(value: unknown): GmBan | null {
  if (!isRecord(value)) return null
  return {
    permanent: flag(value.permanent),
    banreason: text(value.banreason),
    bannedby: text(value.bannedby),
    bandate: numberOf(value.bandate),
    unbandate: numberOf(value.unbandate),
  }
}

/** A game account, or null when the reply gave no record for it (the card shows no account). */
export function parseAccountStatus(value: unknown): GmAccountStatus | null {
  if (!isRecord(value)) return null
  return {
    linked: flag(value.linked),
    online: flag(value.online),
    banned: flag(value.banned),
    ban: parseBan(value.ban),
  }
}

/** A character's id: a number or a non-empty text. */
function guidOf(value: unknown): number | string | null {
  if (typeof value === 'number') return Number.isFinite(value) ? value : null
  if (typeof value === 'string' && value.trim() !== '') return value
  return null
}

/**
 * One character, or null without a `guid` or a name: the in-game actions address a character by its name, so a
 * nameless one could not be acted on.
 */
export function parseCharacter(value: unknown): GmCharacter | null {
  if (!isRecord(value)) return null
  const guid = guidOf(value.guid)
  const name = nonEmptyText(value.name)
  if (guid === null || name === null) return null
  return { guid, name, level: numberOf(value.level), class: numberOf(value.class), online: flag(value.online) }
}

/** A character list in the order sent; later entries with a guid already seen are dropped. */
export function parseCharacters(value: unknown): GmCharacter[] {
  if (!Array.isArray(value)) return []
  const characters: GmCharacter[] = []
  const seen = new Set<string>()
  for (const entry of value) {
    const character = parseCharacter(entry)
    if (character === null || seen.has(String(character.guid))) continue
    seen.add(String(character.guid))
    characters.push(character)
  }
  return characters
}

const field = (value: unknown, key: string): unknown => (isRecord(value) ? value[key] : undefined)

/**
 * A detail reply's `data`, or null when it holds no player (not an object, or a player without a usable id when
 * no id was asked for). `askedId` stands in for a missing id: the actions need it.
 */
export function parsePlayerDetail(data: unknown, askedId?: number): GmPlayerDetail | null {
  if (!isRecord(data)) return null
  const record = isRecord(data.user) ? data.user : {}
  const id = idOf(record.id) ?? askedId ?? null
  if (id === null) return null
  const user: GmPlayer = {
    ...record,
    id,
    name: text(record.name),
    email: text(record.email),
    mop_premium_until: nonEmptyText(record.mop_premium_until),
    legion_premium_until: nonEmptyText(record.legion_premium_until),
  }
  return {
    user,
    status: { mop: parseAccountStatus(field(data.status, 'mop')), legion: parseAccountStatus(field(data.status, 'legion')) },
    wallet: {
      mop: { xts: numberOf(field(field(data.wallet, 'mop'), 'xts')) },
      legion: { bpc: numberOf(field(field(data.wallet, 'legion'), 'bpc')) },
    },
    characters: {
      mop: {
        nebelgrund: parseCharacters(field(field(data.characters, 'mop'), 'nebelgrund')),
        wolkenbruecke: parseCharacters(field(field(data.characters, 'mop'), 'wolkenbruecke')),
      },
      legion: parseCharacters(field(data.characters, 'legion')),
    },
  }
}

/** The outcome of an in-game action: the reply's `ok` and `message`, or the local record of a failed request. */
export interface GmActionResult {
  ok: boolean
  /** Null when the reply gave no text. */
  message: string | null
}

export function parseActionResult(body: unknown): GmActionResult {
  return { ok: isRecord(body) && body.ok === true, message: isRecord(body) ? nonEmptyText(body.message) : null }
}
