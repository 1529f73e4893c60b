import { act, fireEvent, render, screen } from '@testing-library/react'
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
import { fail, hang, installBackend, json, text, type BackendAnswer, type BackendRoutes } from '../../api/testBackend'
import { CollectibleSpawner } from './CollectibleSpawner'
import { CLAIM_COOLDOWN_MS, EVENT_REFRESH_MS, SPAWN_TICK_MS, SPAWN_VISIBLE_MS } from './spawnRules'

const NOW = Date.parse('2026-03-05T12:00:00.000Z')
const hoursFromNow = (hours: number) => new Date(NOW + hours * 3600_000).toISOString()

const SNOWFLAKE = { id: 71, name: 'Schneeflocke', rarity: 'common', icon_emoji: '❄️', image_url: null, is_active: true, spawn_weight: 3, sort_order: 1, xts_reward: 5, bpc_reward: 0 }
const DRAGON = { id: 75, name: 'Eisdrache', rarity: 'legendary', icon_emoji: '🐉', image_url: null, is_active: true, spawn_weight: 1, sort_order: 2, xts_reward: 250, bpc_reward: 50 }
const EVENT = { name: 'Winterfest', status: 'active', starts_at: hoursFromNow(-1), ends_at: hoursFromNow(24), collectibles: [SNOWFLAKE, DRAGON] }
const ACTIVE = { ok: true, event: EVENT, next_event: null }

/** The rolls Math.random answers, in order; 0.99 (no spawn) once they are used up. */
let rolls: number[]
let randomCalls: number
let consoleError: ReturnType<typeof vi.spyOn>

beforeEach(() => {
  vi.useFakeTimers({ now: NOW })
  rolls = []
  randomCalls = 0
  vi.spyOn(Math, 'random').mockImplementation(() => {
    randomCalls++
    return rolls.length > 0 ? (rolls.shift() as number) : 0.99
  })
  consoleError = vi.spyOn(console, 'error').mockImplementation(() => {})
})
afterEach(() => {
  vi.useRealTimers()
})

async function settle(ms = 0) {
  await act(async () => {
    await vi.advanceTimersByTimeAsync(ms)
  })
}

/** A promise-backed answer that the test gives when it wants. */
function later() {
  let give: (answer: BackendAnswer) => void = () => {}
  const answer = new Promise<BackendAnswer>((resolve) => (give = resolve))
  return { answer, give: (value: BackendAnswer) => give(value) }
}

function start(routes: BackendRoutes = {}) {
  const backend = installBackend({ 'GET /siteevents/active': json(ACTIVE), ...routes })
  const view = render(<CollectibleSpawner token="tok-a" />)
  return { backend, ...view }
}

const shown = () => screen.queryByRole('button', { name: /Klicken zum Einsammeln!$/ })
const toast = () => screen.queryByRole('status')

/** Spawns at the first tick: the chance roll, the pick roll (0: the first candidate), x, y and the id. */
async function spawnAtFirstTick(pick = 0) {
  rolls.push(0, pick, 0.5, 0.5, 0.123)
  await settle(SPAWN_TICK_MS)
}

describe('CollectibleSpawner: spawning', () => {
  it('draws nothing and never ticks before the first reload has settled', async () => {
    const { backend } = start({ 'GET /siteevents/active': hang })
    await settle()
    const drawn = randomCalls
    rolls.push(0, 0, 0, 0)
    await settle(5 * SPAWN_TICK_MS)
    expect(shown()).toBeNull()
    expect(randomCalls).toBe(drawn)
    expect(backend.requestsTo('GET /siteevents/active')[0].headers.authorization).toBe('Bearer tok-a')
  })

  it.each<[string, number, boolean]>([
    ['a roll of 0', 0, true],
    ['a roll just under the chance', 0.0799, true],
    ['a roll at the chance', 0.08, false],
    ['a roll above it', 0.5, false],
  ])('%s (%s) at a tick: shown = %s', async (_, roll, spawns) => {
    start()
    await settle()
    const drawn = randomCalls
    rolls.push(roll, 0, 0.5, 0.5, 0.1)
    await settle(SPAWN_TICK_MS - 1)
    expect(randomCalls).toBe(drawn)
    await settle(1)
    expect(shown() !== null).toBe(spawns)
  })

  it('shows the weighted pick at a spot drawn from 6..85 % and 15..80 %, with its tooltip and rarity', async () => {
    start()
    await settle()
    // Weights 3 and 1: a pick roll of 0.76 (r = 3.04) passes the snowflake and lands on the dragon.
    rolls.push(0.01, 0.76, 0, 0.999, 0.42)
    await settle(SPAWN_TICK_MS)
    const button = shown() as HTMLElement
    expect(button).toHaveAttribute('title', 'Eisdrache (legendary) – Klicken zum Einsammeln!')
    expect(button.style.left).toBe('6%')
    expect(parseFloat(button.style.top)).toBeCloseTo(15 + 0.999 * 65, 6)
    expect(button.style.filter).toBe('drop-shadow(0 0 18px rgba(251,146,60,0.95))')
    expect(button.style.animation).toBe('float 2.6s ease-in-out infinite, pulse-opacity 2.2s ease-in-out infinite')
    expect(button).toHaveTextContent('🐉')
    expect(button).toHaveTextContent('legendary')
    expect(button.dataset.spawnId).toBe(`${NOW + SPAWN_TICK_MS}-0.42`)
  })

  it.each<[string, Record<string, unknown>, string | null, string]>([
    ['an image', { image_url: 'https://img.example/drache.png' }, 'https://img.example/drache.png', ''],
    ['an emoji', {}, null, '🐉'],
    ['neither', { icon_emoji: '' }, null, '✨'],
  ])('draws %s as the picture', async (_, fields, src, glyph) => {
    start({ 'GET /siteevents/active': json({ ...ACTIVE, event: { ...EVENT, collectibles: [{ ...DRAGON, ...fields }] } }) })
    await settle()
    await spawnAtFirstTick()
    const button = shown() as HTMLElement
    const img = button.querySelector('img')
    expect(img?.getAttribute('src') ?? null).toBe(src)
    if (src !== null) expect(img).toHaveAttribute('alt', 'Eisdrache')
    if (glyph !== '') expect(button).toHaveTextContent(glyph)
  })

  it('shows no second collectible while one is shown; a tick then draws nothing', async () => {
    start()
    await settle()
    await spawnAtFirstTick()
    const first = shown()?.dataset.spawnId
    const drawn = randomCalls
    rolls.push(0, 0, 0, 0, 0)
    await settle(SPAWN_TICK_MS)
    expect(randomCalls).toBe(drawn)
    expect(shown()?.dataset.spawnId).toBe(first)
  })

  it('hides an unclaimed collectible 12 s after it showed, also across a reload of the running event', async () => {
    const { backend } = start()
    await settle()
    // Ticks at 10, 20 ... 50 s; the fifth spawns, so the reload at 60 s comes in between.
    rolls.push(0.5, 0.5, 0.5, 0.5, 0, 0, 0.5, 0.5, 0.1)
    await settle(5 * SPAWN_TICK_MS)
    expect(shown()).not.toBeNull()
    await settle(EVENT_REFRESH_MS - 5 * SPAWN_TICK_MS)
    expect(backend.requestsTo('GET /siteevents/active')).toHaveLength(2)
    await settle(SPAWN_VISIBLE_MS - (EVENT_REFRESH_MS - 5 * SPAWN_TICK_MS) - 1)
    expect(shown()).not.toBeNull()
    await settle(1)
    expect(shown()).toBeNull()
  })

  it('restarts the tick period at every reload', async () => {
    start()
    await settle()
    const before = randomCalls
    await settle(EVENT_REFRESH_MS - 5_000) // ticks at 10 ... 50 s drew 0.99
    const drawn = randomCalls
    expect(drawn - before).toBe(5)
    await settle(5_000) // the reload at 60 s; the tick that was due then starts afresh
    await settle(SPAWN_TICK_MS - 1)
    expect(randomCalls).toBe(drawn)
    await settle(1)
    expect(randomCalls).toBe(drawn + 1)
  })

  it('no tick spawns once ends_at has passed since the last reload; a shown collectible stays until its deadline', async () => {
    const ending = { ...EVENT, ends_at: new Date(NOW + 15_000).toISOString() }
    start({ 'GET /siteevents/active': json({ ...ACTIVE, event: ending }) })
    await settle()
    await spawnAtFirstTick() // at 10 s, still running
    expect(shown()).not.toBeNull()
    await settle(SPAWN_VISIBLE_MS) // 22 s: the deadline has passed, the event has ended
    expect(shown()).toBeNull()
    rolls.push(0, 0, 0, 0, 0)
    const drawn = randomCalls
    await settle(3 * SPAWN_TICK_MS)
    expect(randomCalls).toBe(drawn)
    expect(shown()).toBeNull()
  })

  it.each<[string, Record<string, unknown>]>([
    ['redeem_only', { status: 'redeem_only' }],
    ['active but not yet started', { starts_at: hoursFromNow(1) }],
    ['active but ended', { ends_at: hoursFromNow(-0.5) }],
    ['every collectible inactive', { collectibles: [{ ...SNOWFLAKE, is_active: false }] }],
  ])('a reload that finds %s removes the shown collectible at once and stops the tick', async (_, change) => {
    let reloads = 0
    start({ 'GET /siteevents/active': () => (reloads++ === 0 ? json(ACTIVE) : json({ ...ACTIVE, event: { ...EVENT, ...change } })) })
    await settle()
    await spawnAtFirstTick()
    expect(shown()).not.toBeNull()
    await settle(EVENT_REFRESH_MS - SPAWN_TICK_MS)
    expect(reloads).toBe(2)
    expect(shown()).toBeNull()
    const drawn = randomCalls
    rolls.push(0, 0, 0, 0, 0)
    await settle(3 * SPAWN_TICK_MS)
    expect(randomCalls).toBe(drawn)
  })

  it('stops every timer when it unmounts', async () => {
    const { backend, unmount } = start()
    await settle()
    await spawnAtFirstTick()
    unmount()
    const drawn = randomCalls
    await settle(3 * EVENT_REFRESH_MS)
    expect(backend.requestsTo('GET /siteevents/active')).toHaveLength(1)
    expect(randomCalls).toBe(drawn)
  })
})

describe('CollectibleSpawner: claiming', () => {
  it('a double click sends one claim; the button is disabled while it runs', async () => {
    const claim = later()
    const { backend } = start({ 'POST /siteevents/claim': () => claim.answer })
    await settle()
    await spawnAtFirstTick()
    const button = shown() as HTMLElement
    act(() => {
      fireEvent.click(button)
      fireEvent.click(button)
    })
    await settle()
    expect(button).toBeDisabled()
    fireEvent.click(button)
    await settle()
    const claims = backend.requestsTo('POST /siteevents/claim')
    expect(claims).toHaveLength(1)
    expect(claims[0].body).toEqual({ collectible_id: 71 })
    expect(claims[0].headers['content-type']).toBe('application/json')
    claim.give(json({ ok: true, collectible: SNOWFLAKE }))
    await settle()
    expect(shown()).toBeNull()
  })

  it('a granted claim shows the toast for 3 s (only the reward above 0), reloads the event and cools down for 120 s', async () => {
    const { backend } = start({ 'POST /siteevents/claim': json({ ok: true, collectible: { ...SNOWFLAKE, xts_reward: 0, bpc_reward: 5 } }) })
    await settle()
    await spawnAtFirstTick()
    fireEvent.click(shown() as HTMLElement)
    await settle()
    const claimedAt = NOW + SPAWN_TICK_MS
    expect(shown()).toBeNull()
    expect(toast()).toHaveTextContent('Schneeflocke eingesammelt!')
    expect(toast()).toHaveTextContent('+5 BPC')
    expect(toast()).not.toHaveTextContent('XTS')
    expect(toast()).toHaveTextContent('❄️')
    expect(backend.requestsTo('GET /siteevents/active')).toHaveLength(2)
    const slot = toast()?.parentElement

    await settle(2_999)
    expect(toast()).not.toBeNull()
    await settle(1)
    expect(toast()).toBeNull()
    // Only the toast goes; its fixed place stays in the page (taking a fixed element out repaints the whole window).
    expect(slot).toHaveClass('fixed')
    expect(slot?.isConnected).toBe(true)

    // Every tick inside the cool-down draws nothing, whatever the rolls would say.
    const drawn = randomCalls
    rolls.push(0, 0, 0.5, 0.5, 0.1)
    await settle(CLAIM_COOLDOWN_MS - 3_000 - 1)
    expect(Date.now()).toBe(claimedAt + CLAIM_COOLDOWN_MS - 1)
    expect(randomCalls).toBe(drawn)
    expect(shown()).toBeNull()
    // The ticks run at 10 s from the reload after the claim: the first one after the cool-down spawns.
    await settle(SPAWN_TICK_MS)
    expect(shown()).not.toBeNull()
  })

  it('a refused claim cools down and reloads, with no toast', async () => {
    const { backend } = start({ 'POST /siteevents/claim': json({ ok: false, message: 'Zu spät.' }) })
    await settle()
    await spawnAtFirstTick()
    fireEvent.click(shown() as HTMLElement)
    await settle()
    expect(shown()).toBeNull()
    expect(toast()).toBeNull()
    expect(screen.queryByText('Zu spät.')).toBeNull()
    expect(backend.requestsTo('GET /siteevents/active')).toHaveLength(2)
    rolls.push(0, 0, 0.5, 0.5, 0.1)
    await settle(SPAWN_TICK_MS)
    expect(shown()).toBeNull()
  })

  it.each<[string, BackendAnswer]>([
    ['no answer', fail('connection refused')],
    ['a body that is not JSON', text('<html>502</html>', 502)],
  ])('a claim with %s removes the collectible, without cool-down, toast or reload', async (_, answer) => {
    const { backend } = start({ 'POST /siteevents/claim': answer })
    await settle()
    await spawnAtFirstTick()
    fireEvent.click(shown() as HTMLElement)
    await settle()
    expect(shown()).toBeNull()
    expect(toast()).toBeNull()
    expect(backend.requestsTo('GET /siteevents/active')).toHaveLength(1)
    expect(consoleError).toHaveBeenCalledWith(expect.stringContaining('Collectible claim failed:'))
    // No cool-down: the next tick may spawn again.
    rolls.push(0, 0, 0.5, 0.5, 0.1)
    await settle(SPAWN_TICK_MS)
    expect(shown()).not.toBeNull()
  })

  it('a claim still in flight when the deadline passes completes; no new collectible shows meanwhile', async () => {
    const claim = later()
    start({ 'POST /siteevents/claim': () => claim.answer })
    await settle()
    await spawnAtFirstTick()
    fireEvent.click(shown() as HTMLElement)
    await settle(SPAWN_VISIBLE_MS)
    expect(shown()).toBeNull()
    rolls.push(0, 0, 0.5, 0.5, 0.1)
    await settle(SPAWN_TICK_MS)
    expect(shown()).toBeNull()
    claim.give(json({ ok: true, collectible: SNOWFLAKE }))
    await settle()
    expect(toast()).toHaveTextContent('Schneeflocke eingesammelt!')
    expect(toast()).toHaveTextContent('+5 XTS')
  })

  it('a toast of a collectible without an emoji shows ✨, and rewards missing from the reply count as 0', async () => {
    start({
      'GET /siteevents/active': json({ ...ACTIVE, event: { ...EVENT, collectibles: [{ ...SNOWFLAKE, icon_emoji: null }] } }),
      'POST /siteevents/claim': json({ ok: true }),
    })
    await settle()
    await spawnAtFirstTick()
    fireEvent.click(shown() as HTMLElement)
    await settle()
    expect(toast()).toHaveTextContent('✨')
    expect(toast()).toHaveTextContent('Schneeflocke eingesammelt!')
    expect(toast()).not.toHaveTextContent('+')
  })
})

describe('CollectibleSpawner: replies of the wrong kind', () => {
  const withEvent = (change: Record<string, unknown>) => json({ ...ACTIVE, event: { ...EVENT, ...change } })
  it.each<[string, boolean, BackendAnswer]>([
    ['a body that is not JSON', false, text('<html>502 Bad Gateway</html>', 502)],
    ['a 500 with a JSON body without ok', false, json({ message: 'Server Error' }, 500)],
    ['a dropped connection', false, fail('connection closed')],
    ['no answer at all', false, hang],
    ['ok as text', false, json({ ...ACTIVE, ok: 'true' })],
    ['ok false', false, json({ ok: false, event: EVENT })],
    ['an event that is a text', false, json({ ok: true, event: 'Winterfest' })],
    ['an event that is null', false, json({ ok: true, event: null })],
    ['collectibles that are not a list', false, withEvent({ collectibles: 'keine' })],
    ['an empty collectible list', false, withEvent({ collectibles: [] })],
    ['weights 0, negative, missing and not numbers', false, withEvent({ collectibles: [0, -2, undefined, 'viel'].map((spawn_weight, id) => ({ ...SNOWFLAKE, id, spawn_weight })) })],
    ['collectibles without an id', false, withEvent({ collectibles: [{ ...SNOWFLAKE, id: '71' }, null, 7] })],
    ['a status that is not a text', false, withEvent({ status: true })],
    ['dates that do not parse (they limit nothing)', true, withEvent({ starts_at: 'morgen', ends_at: 42 })],
    ['a weight as a numeric text', true, withEvent({ collectibles: [{ ...SNOWFLAKE, spawn_weight: '2.5' }] })],
  ])('%s: shown = %s, nothing written to the console', async (_, spawns, answer) => {
    start({ 'GET /siteevents/active': answer })
    await settle()
    await spawnAtFirstTick()
    expect(shown() !== null).toBe(spawns)
    if (spawns) expect(shown()).toHaveAttribute('title', 'Schneeflocke (common) – Klicken zum Einsammeln!')
    expect(consoleError).not.toHaveBeenCalled()
  })

  it('a failed reload takes away a shown collectible; a later good one arms the tick again', async () => {
    let reloads = 0
    start({ 'GET /siteevents/active': () => (reloads++ === 1 ? fail('offline') : json(ACTIVE)) })
    await settle()
    await spawnAtFirstTick()
    expect(shown()).not.toBeNull()
    await settle(EVENT_REFRESH_MS - SPAWN_TICK_MS)
    expect(shown()).toBeNull()
    rolls.push(0, 0, 0.5, 0.5, 0.1)
    await settle(SPAWN_TICK_MS)
    expect(shown()).toBeNull()
    rolls.length = 0
    await settle(EVENT_REFRESH_MS - SPAWN_TICK_MS) // the third reload is good
    await spawnAtFirstTick()
    expect(shown()).not.toBeNull()
  })

  it('sends nothing without a token', async () => {
    const backend = installBackend({ 'GET /siteevents/active': json(ACTIVE) })
    render(<CollectibleSpawner token={null} />)
    await settle(2 * EVENT_REFRESH_MS)
    expect(backend.requests()).toEqual([])
  })
})
