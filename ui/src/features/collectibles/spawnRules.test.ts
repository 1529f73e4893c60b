import { describe, expect, it } from 'vitest'
import { parseCollectible, parseSiteEvent, type Collectible } from '../events'
import {
  isEventRunning,
  pickWeightedCollectible,
  randomBetween,
  spawnCandidates,
  spawnRarityStyle,
  type RandomSource,
} from './spawnRules'

const START = '2026-03-05T10:00:00.000Z'
const END = '2026-03-12T10:00:00.000Z'
const startMs = Date.parse(START)
const endMs = Date.parse(END)

function collectible(id: number, fields: Record<string, unknown> = {}): Collectible {
  const parsed = parseCollectible({ id, name: `C${id}`, rarity: 'common', is_active: true, spawn_weight: 1, sort_order: id, ...fields })
  if (parsed === null) throw new Error('bad fixture')
  return parsed
}

const fixed = (value: number): RandomSource => () => value

describe('isEventRunning', () => {
  const active = { status: 'active', starts_at: START, ends_at: END }
  it.each<[string, Parameters<typeof isEventRunning>[0], number, boolean]>([
    ['no event', null, startMs, false],
    ['status redeem_only', { ...active, status: 'redeem_only' }, startMs + 1, false],
    ['another status', { ...active, status: 'planned' }, startMs + 1, false],
    ['one millisecond before the start', active, startMs - 1, false],
    ['the start instant', active, startMs, true],
    ['between start and end', active, startMs + 3600_000, true],
    ['the end instant', active, endMs, true],
    ['one millisecond after the end', active, endMs + 1, false],
    ['no dates at all', { status: 'active', starts_at: null, ends_at: null }, 0, true],
    ['only an end, long before it', { status: 'active', starts_at: null, ends_at: END }, 0, true],
    ['an unreadable start limits nothing', { status: 'active', starts_at: 'bald', ends_at: END }, startMs - 86_400_000, true],
    ['an unreadable end limits nothing', { status: 'active', starts_at: START, ends_at: 'nie' }, endMs + 86_400_000, true],
  ])('%s -> %s', (_, event, now, running) => {
    expect(isEventRunning(event, now)).toBe(running)
  })

  it('reads the clock at each call when no time is given', () => {
    const soon = { status: 'active', starts_at: new Date(Date.now() + 60_000).toISOString(), ends_at: null }
    expect(isEventRunning(soon)).toBe(false)
    expect(isEventRunning({ ...soon, starts_at: new Date(Date.now() - 1).toISOString() })).toBe(true)
  })
})

describe('pickWeightedCollectible', () => {
  // Weights in list order, the roll of the random source (0 to 1), the id picked (null: none).
  it.each<[string, unknown[], number, number | null]>([
    ['1 and 3: r = 0 picks the first', [1, 3], 0, 1],
    ['1 and 3: r just below 1 picks the first', [1, 3], 0.2499, 1],
    ['1 and 3: r exactly on the boundary (1) goes to the earlier entry', [1, 3], 0.25, 1],
    ['1 and 3: r just above 1 picks the second', [1, 3], 0.2501, 2],
    ['1 and 3: the top of the range picks the second', [1, 3], 0.9999, 2],
    ['equal weights: the tie of the middle goes to the first', [2, 2], 0.5, 1],
    ['three entries: the second boundary goes to the second', [1, 1, 2], 0.5, 2],
    ['a numeric text counts as its number', ['2.5', 2.5], 0.5, 1],
    ['a numeric text counts as its number (second half)', ['2.5', 2.5], 0.51, 2],
    ['weight 0 is left out of the walk', [0, 1], 0, 2],
    ['negative, missing and non-numeric weights are left out', [-4, undefined, 'viel', 3], 0.9, 4],
    ['all weights 0: none', [0, 0, 0], 0.5, null],
    ['all negative: none', [-1, -2], 0.5, null],
    ['an empty list: none', [], 0.5, null],
  ])('%s', (_, weights, roll, picked) => {
    const list = weights.map((spawn_weight, index) => collectible(index + 1, { spawn_weight }))
    expect(pickWeightedCollectible(list, fixed(roll))?.id ?? null).toBe(picked)
  })

  it('leaves out inactive entries', () => {
    const list = [collectible(1, { is_active: false, spawn_weight: 100 }), collectible(2)]
    expect(pickWeightedCollectible(list, fixed(0))?.id).toBe(2)
    expect(pickWeightedCollectible([collectible(1, { is_active: false })], fixed(0))).toBeNull()
  })

  it('falls back to the last entry when rounding leaves r above 0 after the walk', () => {
    const list = [collectible(1, { spawn_weight: 0.1 }), collectible(2, { spawn_weight: 0.2 })]
    // 0.1 + 0.2 sums to 0.30000000000000004; a roll at the very top leaves a sliver above 0.
    expect(pickWeightedCollectible(list, fixed(1 - Number.EPSILON))?.id).toBe(2)
  })

  it('picks the first a quarter of the time with weights 1 and 3', () => {
    const list = [collectible(1), collectible(2, { spawn_weight: 3 })]
    const rolls = Array.from({ length: 400 }, (_, n) => n / 400)
    const firsts = rolls.filter((roll) => pickWeightedCollectible(list, fixed(roll))?.id === 1).length
    expect(firsts).toBe(101) // r from 0 up to and including 1: rolls 0/400 ... 100/400
  })
})

describe('randomBetween', () => {
  it.each([
    [0, 6],
    [0.5, 45.5],
    [0.999999, 84.999921],
  ])('roll %s in 6..85 -> %s', (roll, value) => {
    expect(randomBetween(6, 85, fixed(roll))).toBeCloseTo(value, 5)
  })

  it('stays inside the range for the extreme rolls', () => {
    expect(randomBetween(15, 80, fixed(0))).toBe(15)
    expect(randomBetween(15, 80, fixed(1 - Number.EPSILON))).toBeLessThan(80)
  })
})

describe('spawnCandidates', () => {
  const event = (collectibles: unknown[], status = 'active') =>
    parseSiteEvent({ name: 'E', status, starts_at: START, ends_at: END, collectibles })

  it('keeps active entries with a weight above 0, by sort_order, equal orders in reply order', () => {
    const list = [
      { id: 1, sort_order: 3, is_active: true, spawn_weight: 1 },
      { id: 2, sort_order: 1, is_active: true, spawn_weight: 1 },
      { id: 3, sort_order: 2, is_active: true, spawn_weight: 1 },
      { id: 4, sort_order: 1, is_active: true, spawn_weight: '2' },
      { id: 5, sort_order: 0, is_active: false, spawn_weight: 9 },
      { id: 6, sort_order: 0, is_active: true, spawn_weight: 0 },
      { id: 7, sort_order: 0, is_active: 'true', spawn_weight: 9 },
    ]
    expect(spawnCandidates(event(list), startMs).map((c) => c.id)).toEqual([2, 4, 3, 1])
  })

  it.each<[string, ReturnType<typeof event>, number]>([
    ['an event that does not run yet', event([{ id: 1, is_active: true, spawn_weight: 1 }]), startMs - 1],
    ['a redeem-only event', event([{ id: 1, is_active: true, spawn_weight: 1 }], 'redeem_only'), startMs],
    ['no collectibles', event([]), startMs],
    ['no event', null, startMs],
  ])('none for %s', (_, value, now) => {
    expect(spawnCandidates(value, now)).toEqual([])
  })
})

describe('spawnRarityStyle', () => {
  it.each([
    ['legendary', 'drop-shadow(0 0 18px rgba(251,146,60,0.95))', 'text-[#fdba74]'],
    ['epic', 'drop-shadow(0 0 16px rgba(168,85,247,0.95))', 'text-[#d8b4fe]'],
    ['rare', 'drop-shadow(0 0 15px rgba(125,211,252,0.95))', 'text-[#7dd3fc]'],
    ['uncommon', 'drop-shadow(0 0 12px rgba(250,204,21,0.85))', 'text-[#fef08a]'],
    ['common', 'drop-shadow(0 0 12px rgba(250,204,21,0.85))', 'text-[#fef08a]'],
    ['mythic', 'drop-shadow(0 0 12px rgba(250,204,21,0.85))', 'text-[#fef08a]'],
    ['constructor', 'drop-shadow(0 0 12px rgba(250,204,21,0.85))', 'text-[#fef08a]'],
  ])('%s', (rarity, glow, text) => {
    const style = spawnRarityStyle(rarity)
    expect(style.glow).toBe(glow)
    expect(style.badge).toContain(text)
  })
})
