// The spawner's decisions as pure functions: whether an event collects now, which collectibles may show, which one
// a draw picks, where it shows, and the glow of its rarity. The clock and the random source are read at each call
// (Date.now(), Math.random()) unless a caller passes its own.
import { dateMillis, type Collectible, type SiteEvent } from '../events'

export const EVENT_REFRESH_MS = 60_000
export const SPAWN_TICK_MS = 10_000
export const SPAWN_CHANCE = 0.08
export const SPAWN_VISIBLE_MS = 12_000
export const CLAIM_COOLDOWN_MS = 120_000
export const TOAST_MS = 3_000

/** Where a shown collectible's left edge may lie, in percent of the window width (min included, max not). */
export const SPAWN_X_RANGE = [6, 85] as const
/** Where its top edge may lie, in percent of the window height. */
export const SPAWN_Y_RANGE = [15, 80] as const

export type RandomSource = () => number

/** A collectible on screen; every spawn gets a new `spawnId`, so its element and animations start afresh. */
export interface SpawnedCollectible {
  spawnId: string
  x: number
  y: number
  collectible: Collectible
}

/**
 * Whether the event collects at `now`: its status is "active", `now` is not before `starts_at` and not after
 * `ends_at` (both instants count). A date that is missing or cannot be read limits nothing.
 */
export function isEventRunning(
  event: Pick<SiteEvent, 'status' | 'starts_at' | 'ends_at'> | null | undefined,
  now: number = Date.now(),
): boolean {
  if (event === null || event === undefined || event.status !== 'active') return false
  const start = dateMillis(event.starts_at)
  if (start !== null && now < start) return false
  const end = dateMillis(event.ends_at)
  if (end !== null && now > end) return false
  return true
}

const spawnable = (collectible: Collectible) => collectible.is_active && collectible.spawn_weight > 0

/**
 * The collectibles that may show: none unless the event runs; else its active ones with a weight above 0, by
 * `sort_order` ascending, equal orders as the reply gave them.
 */
export function spawnCandidates(event: SiteEvent | null, now: number = Date.now()): Collectible[] {
  if (event === null || !isEventRunning(event, now)) return []
  return event.collectibles.filter(spawnable).sort((a, b) => a.sort_order - b.sort_order)
}

/**
 * A weighted draw among the active entries with a weight above 0, in list order: r from 0 (included) to the sum
 * of the weights (not included); each entry's weight is taken from r, and the first after which r is at or
 * below 0 is chosen, so an r on the boundary of two entries goes to the earlier one. Rounding that leaves none
 * chosen picks the last. Null when no entry may be chosen.
 */
export function pickWeightedCollectible(list: readonly Collectible[], random: RandomSource = Math.random): Collectible | null {
  const entries = list.filter(spawnable)
  if (entries.length === 0) return null
  const total = entries.reduce((sum, entry) => sum + entry.spawn_weight, 0)
  if (!(total > 0)) return null
  let r = random() * total
  for (const entry of entries) {
    r -= entry.spawn_weight
    if (r <= 0) return entry
  }
  return entries[entries.length - 1]
}

/** A uniform random number from `min` (included) to `max` (not included). */
export function randomBetween(min: number, max: number, random: RandomSource = Math.random): number {
  return min + random() * (max - min)
}

export interface SpawnRarityStyle {
  /** The CSS filter of the collectible. */
  glow: string
  /** Tailwind classes of the rarity badge: background, text, border. */
  badge: string
}

const SPAWN_RARITY: Record<'legendary' | 'epic' | 'rare' | 'other', SpawnRarityStyle> = {
  legendary: {
    glow: 'drop-shadow(0 0 18px rgba(251,146,60,0.95))',
    badge: 'bg-[#f97316]/20 text-[#fdba74] border-[#fb923c]/40',
  },
  epic: {
    glow: 'drop-shadow(0 0 16px rgba(168,85,247,0.95))',
    badge: 'bg-[#a855f7]/20 text-[#d8b4fe] border-[#c084fc]/40',
  },
  rare: {
    glow: 'drop-shadow(0 0 15px rgba(125,211,252,0.95))',
    badge: 'bg-[#0ea5e9]/20 text-[#7dd3fc] border-[#38bdf8]/40',
  },
  other: {
    glow: 'drop-shadow(0 0 12px rgba(250,204,21,0.85))',
    badge: 'bg-[#eab308]/20 text-[#fef08a] border-[#facc15]/40',
  },
}

/** The glow and badge colours of a rarity; every value but legendary, epic and rare gets the yellow row. */
export function spawnRarityStyle(rarity: string): SpawnRarityStyle {
  if (rarity === 'legendary' || rarity === 'epic' || rarity === 'rare') return SPAWN_RARITY[rarity]
  return SPAWN_RARITY.other
}
