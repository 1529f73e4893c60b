import { describe, expect, it } from 'vitest'
import {
  eventTitle,
  nextEventName,
  parseActiveReply,
  parseCollectible,
  parseLeaderboardReply,
  parseMeReply,
  parseSiteEvent,
  redeemOutcome,
  type SiteEventMe,
} from './records'
import { rarityStyle, RARITY_STYLES } from './rarity'

const DATE = '2026-03-05T12:00:00.000Z'
const COLLECTIBLE = { id: 71, name: 'Schneeflocke', rarity: 'common', icon_emoji: '❄️', image_url: null, is_active: true, spawn_weight: 60, sort_order: 1, xts_reward: 5, bpc_reward: 0 }

describe('parseCollectible', () => {
  it.each<[string, unknown, Partial<ReturnType<typeof parseCollectible>> | null]>([
    ['a complete entry', COLLECTIBLE, { id: 71, name: 'Schneeflocke', spawn_weight: 60, icon_emoji: '❄️', image_url: null }],
    ['a weight as numeric text', { ...COLLECTIBLE, spawn_weight: '2.5' }, { spawn_weight: 2.5 }],
    ['a weight as other text', { ...COLLECTIBLE, spawn_weight: 'viel' }, { spawn_weight: 0 }],
    ['a missing weight', { ...COLLECTIBLE, spawn_weight: undefined }, { spawn_weight: 0 }],
    ['a negative weight stays negative (never spawned)', { ...COLLECTIBLE, spawn_weight: -3 }, { spawn_weight: -3 }],
    ['is_active as text is not true', { ...COLLECTIBLE, is_active: 'true' }, { is_active: false }],
    ['rewards of the wrong type count as 0', { ...COLLECTIBLE, xts_reward: '5', bpc_reward: null }, { xts_reward: 0, bpc_reward: 0 }],
    ['an empty emoji counts as none', { ...COLLECTIBLE, icon_emoji: '' }, { icon_emoji: null }],
    ['a name that is not text is empty', { ...COLLECTIBLE, name: 7 }, { name: '' }],
    ['an id as text: dropped', { ...COLLECTIBLE, id: '71' }, null],
    ['no id: dropped', { ...COLLECTIBLE, id: undefined }, null],
    ['not an object: dropped', 'Schneeflocke', null],
  ])('%s', (_, value, expected) => {
    const parsed = parseCollectible(value)
    if (expected === null) expect(parsed).toBeNull()
    else expect(parsed).toMatchObject(expected)
  })
})

describe('parseSiteEvent', () => {
  it('keeps readable dates and drops the ones that cannot be read', () => {
    const event = parseSiteEvent({ name: 'Winterfest', status: 'active', starts_at: DATE, ends_at: 'bald', redeem_ends_at: 12 })
    expect(event).toMatchObject({ starts_at: DATE, ends_at: null, redeem_ends_at: null, collectibles: [] })
  })

  it.each<[string, unknown]>([
    ['a text', 'Winterfest'],
    ['a list', [{ name: 'Winterfest' }]],
    ['null', null],
  ])('an event that is %s is none', (_, value) => {
    expect(parseSiteEvent(value)).toBeNull()
  })

  it('keeps only usable collectibles', () => {
    const event = parseSiteEvent({ name: 'E', collectibles: [COLLECTIBLE, null, { id: 'x' }, { ...COLLECTIBLE, id: 72 }] })
    expect(event?.collectibles.map((c) => c.id)).toEqual([71, 72])
    expect(parseSiteEvent({ name: 'E', collectibles: 'keine' })?.collectibles).toEqual([])
  })

  it.each<[Record<string, unknown>, string, string]>([
    [{ headline: 'Frostnacht', name: 'Winterfest' }, 'Frostnacht', 'Frostnacht'],
    [{ headline: '', name: 'Winterfest' }, 'Winterfest', 'Winterfest'],
    [{ headline: null, name: '' }, '', 'Event'],
  ])('title of %j: %j, with a fallback %j', (fields, title, withFallback) => {
    const event = parseSiteEvent(fields)!
    expect(eventTitle(event)).toBe(title)
    expect(eventTitle(event, 'Event')).toBe(withFallback)
  })
})

describe('parseActiveReply', () => {
  it.each<[string, unknown, string | null]>([
    ['headline first', { headline: 'Frühling', name: 'Frühling 2027', title: 'T' }, 'Frühling'],
    ['then name', { headline: '', name: 'Frühling 2027', title: 'T' }, 'Frühling 2027'],
    ['then title', { name: '', title: 'Titel' }, 'Titel'],
    ['a next event that is not an object is none', 'bald', null],
  ])('next event: %s', (_, next, name) => {
    const parsed = parseActiveReply({ ok: true, event: null, next_event: next })
    expect(parsed?.event).toBeNull()
    expect(parsed?.nextEvent === null ? null : nextEventName(parsed!.nextEvent)).toBe(name)
  })

  it.each<[string, unknown]>([
    ['ok false', { ok: false, event: {} }],
    ['ok as text', { ok: 'true', event: {} }],
    ['a list', [{ ok: true }]],
    ['null', null],
  ])('%s changes nothing (null)', (_, body) => {
    expect(parseActiveReply(body)).toBeNull()
  })
})

describe('parseMeReply', () => {
  const ZERO = { found_count: 0, total_xts: 0, total_bpc: 0, redeemed: false }
  it.each<[string, Record<string, unknown>, Partial<SiteEventMe>]>([
    ['no stats, lists or meta', { ok: true }, { event: null, stats: ZERO, collectibles: [], items: [], titles: [], event_meta: { total_collectibles: 0 } }],
    ['stats of the wrong type', { ok: true, stats: 'viele' }, { stats: ZERO }],
    [
      'stats fields of the wrong type',
      { ok: true, stats: { found_count: '3', total_xts: null, total_bpc: 7, redeemed: 'yes' } },
      { stats: { found_count: 0, total_xts: 0, total_bpc: 7, redeemed: false } },
    ],
    ['lists that are not lists', { ok: true, collectibles: {}, items: 'x', titles: 5 }, { collectibles: [], items: [], titles: [] }],
    [
      'items without a numeric id are dropped, counts default to 0',
      { ok: true, items: [{ id: 71, claim_count: 2 }, { id: '72', claim_count: 1 }, { id: 73 }, null] },
      { items: [{ id: 71, claim_count: 2 }, { id: 73, claim_count: 0 }] },
    ],
    [
      'titles keep their ranks; a missing description is none',
      { ok: true, titles: [{ id: 1, title_name: 'Frostkönig', rank_from: 4, rank_to: 10 }, 'x'] },
      { titles: [{ id: 1, title_name: 'Frostkönig', description: null, rank_from: 4, rank_to: 10 }] },
    ],
    ['meta of the wrong type', { ok: true, event_meta: { total_collectibles: '6' } }, { event_meta: { total_collectibles: 0 } }],
  ])('%s', (_, body, expected) => {
    expect(parseMeReply(body)).toMatchObject(expected)
  })

  it.each([[{ ok: false }], [{ message: 'Server Error' }], ['ok'], [null]])('a reply without ok true (%j) is none', (body) => {
    expect(parseMeReply(body)).toBeNull()
  })
})

describe('parseLeaderboardReply', () => {
  it('keeps objects in reply order with defaults; missing items count as empty', () => {
    const entries = parseLeaderboardReply({
      ok: true,
      items: [{ user_id: 3, rank: 1, username: 'admin', found_count: 15, total_xts: 130 }, null, { user_id: 1, rank: '2' }],
    })
    expect(entries).toEqual([
      { user_id: 3, rank: 1, username: 'admin', found_count: 15, total_xts: 130 },
      { user_id: 1, rank: 0, username: '', found_count: 0, total_xts: 0 },
    ])
    expect(parseLeaderboardReply({ ok: true })).toEqual([])
    expect(parseLeaderboardReply({ ok: true, items: 'none' })).toEqual([])
    expect(parseLeaderboardReply({ ok: false, items: [] })).toBeNull()
  })
})

describe('redeemOutcome', () => {
  it.each<[unknown, { ok: boolean; message: string | null }]>([
    [{ ok: true, message: 'Belohnung eingelöst.' }, { ok: true, message: 'Belohnung eingelöst.' }],
    [{ ok: false, message: 'Schon eingelöst.' }, { ok: false, message: 'Schon eingelöst.' }],
    [{ ok: false }, { ok: false, message: null }],
    [{ ok: false, message: 42 }, { ok: false, message: null }],
    [{ ok: 'true' }, { ok: false, message: null }],
    [null, { ok: false, message: null }],
    [['ok'], { ok: false, message: null }],
  ])('%j -> %j', (reply, outcome) => {
    expect(redeemOutcome(reply)).toEqual(outcome)
  })
})

describe('RARITY_STYLES', () => {
  it.each([
    ['legendary', 'Legendär', 'text-[#fb923c]'],
    ['epic', 'Episch', 'text-[#c084fc]'],
    ['rare', 'Selten', 'text-[#60a5fa]'],
    ['uncommon', 'Ungewöhnlich', 'text-[#4ade80]'],
    ['common', 'Gewöhnlich', 'text-[#777777]'],
    ['mythic', 'Gewöhnlich', 'text-[#777777]'],
    ['', 'Gewöhnlich', 'text-[#777777]'],
    ['toString', 'Gewöhnlich', 'text-[#777777]'],
  ])('%j -> %s', (rarity, label, color) => {
    expect(rarityStyle(rarity).label).toBe(label)
    expect(rarityStyle(rarity).labelColor).toBe(color)
  })

  it('draws an unknown rarity with the common row', () => {
    expect(rarityStyle('mythic')).toBe(RARITY_STYLES.common)
  })
})
