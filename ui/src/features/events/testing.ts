// Sample replies of the site-event endpoints for the feature's tests. Only tests import this module.
import type { BackendAnswer } from '../../api/testBackend'

export const DATE_START = '2026-03-01T12:00:00.000Z'
export const DATE_END = '2026-03-05T12:00:00.000Z'
export const DATE_REDEEM_END = '2026-03-19T12:00:00.000Z'

export const COLLECTIBLES = [
  { id: 71, name: 'Schneeflocke', rarity: 'common', icon_emoji: '❄️', image_url: null, is_active: true, spawn_weight: 60, sort_order: 1, xts_reward: 5, bpc_reward: 0 },
  { id: 72, name: 'Lebkuchen', rarity: 'uncommon', icon_emoji: '🍪', image_url: null, is_active: true, spawn_weight: '25', sort_order: 2, xts_reward: 10, bpc_reward: 2 },
  { id: 75, name: 'Eisdrache', rarity: 'legendary', icon_emoji: '🐉', image_url: null, is_active: true, spawn_weight: 1, sort_order: 5, xts_reward: 250, bpc_reward: 50 },
]

export const EVENT = {
  name: 'Winterfest 2026',
  headline: 'Winterfest',
  description: 'Sammle Schneeflocken und Lebkuchen.',
  status: 'active',
  starts_at: DATE_START,
  ends_at: DATE_END,
  redeem_ends_at: DATE_REDEEM_END,
  collectibles: COLLECTIBLES,
}

export const NEXT_EVENT = { headline: 'Frühlingserwachen', name: 'Frühling 2027', title: '', starts_at: '2027-03-21T12:00:00.000Z' }

export const ACTIVE_REPLY = { ok: true, event: EVENT, next_event: NEXT_EVENT }

export interface MeReplyOptions {
  status?: string
  found?: number
  xts?: number
  bpc?: number
  redeemed?: boolean
  event?: Record<string, unknown>
}

/** A "/siteevents/me" reply; the event's status and the stats as given. */
export function meReply({ status = 'active', found = 9, xts = 60, bpc = 4, redeemed = false, event = {} }: MeReplyOptions = {}) {
  return {
    ok: true,
    event: { ...EVENT, status, ...event },
    stats: { found_count: found, total_xts: xts, total_bpc: bpc, redeemed },
    collectibles: COLLECTIBLES,
    items: [
      { id: 71, claim_count: 6 },
      { id: 72, claim_count: 1 },
    ],
    titles: [
      { id: 1, title_name: 'Frostkönig', description: 'Platz 1 der Rangliste', rank_from: 1, rank_to: 1 },
      { id: 2, title_name: 'Schneesammler', rank_from: 4, rank_to: 10 },
    ],
    event_meta: { total_collectibles: COLLECTIBLES.length },
  }
}

let tokens = 0
/** A token no earlier test has used: the shared record is kept per token. */
export function freshToken(): string {
  return `tok-${++tokens}-${Date.now()}`
}

/** The counter badge "1" on the bell's button, or null. */
export function badgeOf(button: HTMLElement): HTMLElement | null {
  return Array.from(button.querySelectorAll('span')).find((span) => span.textContent === '1') ?? null
}

/** A promise-backed answer that the test gives when it wants. */
export function later() {
  let give: (answer: BackendAnswer) => void = () => {}
  const answer = new Promise<BackendAnswer>((resolve) => (give = resolve))
  return { answer, give: (value: BackendAnswer) => give(value) }
}
