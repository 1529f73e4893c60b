import { act, renderHook } from '@testing-library/react'
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
import { fail, hang, installBackend, json, text, type BackendAnswer } from '../../api/testBackend'
import type { ClaimResult, VoteSite } from './records'
import { useVote, VOTE_POLL_MS } from './useVote'

const SITE_A = {
  id: 1,
  name: 'TopGameServers',
  banner_url: 'https://img.example/1.png',
  vote_url: 'https://vote.example/a',
  reward_min: 10,
  reward_max: 25,
  remain_seconds: 0,
}
const SITE_B = { ...SITE_A, id: 2, name: 'MMO-Toplist', vote_url: 'https://vote.example/b', remain_seconds: 3725 }
const STREAK = { days: 4, weeks: 1, bonus_percent: 10, remain_seconds: 600 }
const OVERVIEW = { ok: true, sites: [SITE_A, SITE_B], global_streak: STREAK }
const AFTER_VOTE = { ok: true, sites: [{ ...SITE_A, remain_seconds: 43200 }, SITE_B], global_streak: STREAK }

/** A promise-backed answer that the test gives when it wants. */
function later() {
  let give: (answer: BackendAnswer) => void = () => {}
  const answer = new Promise<BackendAnswer>((resolve) => (give = resolve))
  return { answer, give: (value: BackendAnswer) => give(value) }
}

async function settle(ms = 0) {
  await act(async () => {
    await vi.advanceTimersByTimeAsync(ms)
  })
}

function renderVote(token: string | null = 'tok-a') {
  return renderHook(({ token }) => useVote(token), { initialProps: { token } })
}

let consoleError: ReturnType<typeof vi.spyOn>
beforeEach(() => {
  vi.useFakeTimers()
  consoleError = vi.spyOn(console, 'error').mockImplementation(() => {})
})
afterEach(() => {
  vi.useRealTimers()
})

describe('useVote: the overview', () => {
  it('starts empty, asks at once with the token, then every five minutes', async () => {
    const backend = installBackend({ 'GET /vote/overview': json(OVERVIEW) })
    const { result } = renderVote()
    expect(result.current).toMatchObject({ sites: [], streak: null, claiming: null, claimResult: null, availableCount: 0 })
    await settle()
    expect(backend.requestsTo('GET /vote/overview')).toHaveLength(1)
    expect(backend.requestsTo('GET /vote/overview')[0].headers.authorization).toBe('Bearer tok-a')
    expect(result.current.sites.map((site) => site.id)).toEqual([1, 2])
    expect(result.current.streak).toEqual(STREAK)
    expect(result.current.availableCount).toBe(1)

    await settle(VOTE_POLL_MS - 1)
    expect(backend.requestsTo('GET /vote/overview')).toHaveLength(1)
    await settle(1)
    expect(backend.requestsTo('GET /vote/overview')).toHaveLength(2)
    await settle(VOTE_POLL_MS)
    expect(backend.requestsTo('GET /vote/overview')).toHaveLength(3)
  })

  it('sends nothing without a token', async () => {
    const backend = installBackend({ 'GET /vote/overview': json(OVERVIEW) })
    renderVote(null)
    await settle(3 * VOTE_POLL_MS)
    expect(backend.requests()).toEqual([])
  })

  it('restarts the timer on a new token and stops it without one', async () => {
    const backend = installBackend({ 'GET /vote/overview': json(OVERVIEW) })
    const { rerender } = renderVote('tok-a')
    await settle(VOTE_POLL_MS / 2)
    rerender({ token: 'tok-b' })
    await settle()
    const tokens = () => backend.requestsTo('GET /vote/overview').map((r) => r.headers.authorization)
    expect(tokens()).toEqual(['Bearer tok-a', 'Bearer tok-b'])
    // The old timer is gone: half a period later nothing is due.
    await settle(VOTE_POLL_MS / 2)
    expect(tokens()).toHaveLength(2)
    await settle(VOTE_POLL_MS / 2)
    expect(tokens()).toEqual(['Bearer tok-a', 'Bearer tok-b', 'Bearer tok-b'])

    rerender({ token: null })
    await settle(3 * VOTE_POLL_MS)
    expect(tokens()).toHaveLength(3)
  })

  it('ignores a late overview for an earlier token', async () => {
    const slow = later()
    installBackend({
      'GET /vote/overview': (request) =>
        request.headers.authorization === 'Bearer tok-a' ? slow.answer : json(OVERVIEW),
    })
    const { result, rerender } = renderVote('tok-a')
    rerender({ token: 'tok-b' })
    await settle()
    expect(result.current.availableCount).toBe(1)
    slow.give(json({ ok: true, sites: [SITE_A, { ...SITE_B, remain_seconds: 0 }] }))
    await settle()
    expect(result.current.availableCount).toBe(1)
  })

  // Each case: the first overview is good, the second is the case's answer.
  it.each<[string, BackendAnswer, { ids: number[]; streak: unknown; count: number }, string | null]>([
    ['ok false changes nothing', json({ ok: false, sites: [], message: 'nein' }), { ids: [1, 2], streak: STREAK, count: 1 }, null],
    ['ok as text changes nothing', json({ ok: 'true', sites: [] }), { ids: [1, 2], streak: STREAK, count: 1 }, null],
    ['an error status with ok true is judged by its body', json({ ...OVERVIEW, sites: [SITE_B] }, 500), { ids: [2], streak: STREAK, count: 0 }, null],
    ['a body that is not JSON', text('<html>502 Bad Gateway</html>', 502), { ids: [1, 2], streak: STREAK, count: 1 }, 'Vote fetch failed: SyntaxError'],
    ['a failed request', fail('connection refused'), { ids: [1, 2], streak: STREAK, count: 1 }, 'Vote fetch failed: connection refused'],
    ['ok without sites and streak empties both', json({ ok: true }), { ids: [], streak: null, count: 0 }, null],
    ['sites as text count as none', json({ ok: true, sites: 'keine', global_streak: STREAK }), { ids: [], streak: STREAK, count: 0 }, null],
    ['sites as null count as none', json({ ok: true, sites: null, global_streak: 'x' }), { ids: [], streak: null, count: 0 }, null],
    [
      'sites without a numeric id are dropped',
      json({ ok: true, sites: [{ ...SITE_A, id: '1' }, null, 'x', { ...SITE_B, id: undefined }, { ...SITE_A, id: 9 }] }),
      { ids: [9], streak: null, count: 1 },
      null,
    ],
  ])('%s', async (_, answer, expected, line) => {
    let calls = 0
    installBackend({ 'GET /vote/overview': () => (calls++ === 0 ? json(OVERVIEW) : answer) })
    const { result } = renderVote()
    await settle()
    await settle(VOTE_POLL_MS)
    expect(calls).toBe(2)
    expect(result.current.sites.map((site) => site.id)).toEqual(expected.ids)
    expect(result.current.streak).toEqual(expected.streak)
    expect(result.current.availableCount).toBe(expected.count)
    if (line === null) expect(consoleError).not.toHaveBeenCalled()
    else expect(consoleError).toHaveBeenCalledWith(expect.stringContaining(line))
  })

  it.each<[string, unknown, number]>([
    ['three sites at exactly 0', [0, 0, 0], 3],
    ['waits above 0 do not count', [0, 1, 3600], 1],
    ['a negative wait does not count', [-5, 0], 1],
    ['a wait that is not a number does not count', ['0', null, 0, 0.5], 1],
    ['none', [], 0],
  ])('availableCount: %s', async (_, waits, count) => {
    const sites = (waits as unknown[]).map((remain_seconds, index) => ({ ...SITE_A, id: index + 1, remain_seconds }))
    installBackend({ 'GET /vote/overview': json({ ok: true, sites }) })
    const { result } = renderVote()
    await settle()
    expect(result.current.sites).toHaveLength(sites.length)
    expect(result.current.availableCount).toBe(count)
  })

  it('does not count a site at 0 that has no page to open', async () => {
    installBackend({ 'GET /vote/overview': json({ ok: true, sites: [SITE_A, { ...SITE_A, id: 5, vote_url: 7 }] }) })
    const { result } = renderVote()
    await settle()
    expect(result.current.sites.map((site: VoteSite) => site.vote_url)).toEqual([SITE_A.vote_url, null])
    expect(result.current.availableCount).toBe(1)
  })
})

describe('useVote: a change of user', () => {
  const claimed = { ok: true, amount: 16, streak_days: 5, message: '' }
  const BOTH_OPEN = { ok: true, sites: [SITE_A, { ...SITE_B, remain_seconds: 0 }], global_streak: STREAK }

  // [name, the token after tok-a, how the next overview ends]
  it.each<[string, string | null, BackendAnswer]>([
    ['another user, whose overview fails', 'tok-b', fail('connection refused')],
    ['another user, whose overview is refused', 'tok-b', json({ ok: false })],
    ['a sign-out', null, json(BOTH_OPEN)],
  ])('clears the sites, the streak, the count and the claim result at %s', async (_, next, answer) => {
    const nextOverview = later()
    installBackend({
      'GET /vote/overview': (request) => (request.headers.authorization === 'Bearer tok-a' ? json(BOTH_OPEN) : nextOverview.answer),
      'POST /vote/claim': json(claimed),
    })
    const { result, rerender } = renderVote('tok-a')
    await settle()
    await act(() => result.current.claimVote(1))
    expect(result.current).toMatchObject({ streak: STREAK, availableCount: 2, claimResult: { ...claimed, target: 'xts' } })

    rerender({ token: next })
    const empty = { sites: [], streak: null, availableCount: 0, claimResult: null, claiming: null }
    expect(result.current).toMatchObject(empty)
    nextOverview.give(answer)
    await settle(VOTE_POLL_MS)
    expect(result.current).toMatchObject(empty)
  })

  it('keeps the claim result for the same token, and shows the next user\'s own overview', async () => {
    installBackend({
      'GET /vote/overview': (request) => json(request.headers.authorization === 'Bearer tok-a' ? BOTH_OPEN : OVERVIEW),
      'POST /vote/claim': json(claimed),
    })
    const { result, rerender } = renderVote('tok-a')
    await settle()
    await act(() => result.current.claimVote(1))
    rerender({ token: 'tok-a' })
    expect(result.current.claimResult).toEqual({ ...claimed, target: 'xts' })
    rerender({ token: 'tok-b' })
    await settle()
    expect(result.current).toMatchObject({ streak: STREAK, availableCount: 1, claimResult: null })
  })

  it('drops the reply of a claim sent for the last user', async () => {
    const claim = later()
    const backend = installBackend({ 'GET /vote/overview': json(OVERVIEW), 'POST /vote/claim': () => claim.answer })
    const { result, rerender } = renderVote('tok-a')
    await settle()
    let done = false
    act(() => void result.current.claimVote(1).then(() => (done = true)))
    rerender({ token: 'tok-b' })
    await settle()
    claim.give(json(claimed))
    await settle()
    expect(done).toBe(true)
    expect(result.current).toMatchObject({ claimResult: null, claiming: null, availableCount: 1 })
    expect(backend.requestsTo('GET /vote/overview').map((r) => r.headers.authorization)).toEqual(['Bearer tok-a', 'Bearer tok-b'])
  })

  // [how the last user's claim ends] x [the way to the next user]
  const ENDINGS: [string, BackendAnswer][] = [
    ['granted', json(claimed)],
    ['refused', json({ ok: false, message: 'nein' })],
    ['failed', fail('offline')],
  ]
  const WAYS: [string, (string | null)[]][] = [
    ['another user', ['tok-b']],
    ['a sign-out and another sign-in', [null, 'tok-b']],
  ]
  const CARRIED = ENDINGS.flatMap(([ending, answer]) =>
    WAYS.map(([way, tokens]) => [`${way}, the last user's claim ${ending}`, tokens, answer] as const),
  )

  it.each(CARRIED)('leaves no running claim of the last user to %s', async (_, tokens, answer) => {
    const claimOfA = later()
    const claimOfB = later()
    installBackend({
      'GET /vote/overview': json(BOTH_OPEN),
      'POST /vote/claim': (request) => (request.headers.authorization === 'Bearer tok-a' ? claimOfA.answer : claimOfB.answer),
    })
    const { result, rerender } = renderVote('tok-a')
    await settle()
    let endedA = false
    act(() => void result.current.claimVote(1).then(() => (endedA = true)))
    expect(result.current.claiming).toBe(1)

    for (const token of tokens) {
      rerender({ token })
      expect(result.current.claiming).toBeNull()
    }
    await settle()
    act(() => void result.current.claimVote(2))
    expect(result.current.claiming).toBe(2)

    claimOfA.give(answer)
    await settle()
    expect(endedA).toBe(true)
    expect(result.current).toMatchObject({ claiming: 2, claimResult: null })

    claimOfB.give(json(claimed))
    await settle()
    expect(result.current).toMatchObject({ claiming: null, claimResult: { ...claimed, target: 'xts' } })
  })
})

describe('useVote: claims', () => {
  const granted = { ok: true, amount: 17, streak_days: 5, message: 'Danke!' }

  it('marks the site, clears the last result, sends site and currency, and after ok waits for the reload', async () => {
    const claim = later()
    const reload = later()
    let overviews = 0
    const backend = installBackend({
      'GET /vote/overview': () => (overviews++ === 0 ? json(OVERVIEW) : reload.answer),
      'POST /vote/claim': () => claim.answer,
    })
    const { result } = renderVote()
    await settle()

    let done = false
    act(() => void result.current.claimVote(1, 'bpc').then(() => (done = true)))
    expect(result.current.claiming).toBe(1)
    expect(result.current.claimResult).toBeNull()
    await settle()
    expect(backend.requestsTo('POST /vote/claim').map((r) => [r.body, r.headers.authorization])).toEqual([
      [{ site_id: 1, target: 'bpc' }, 'Bearer tok-a'],
    ])

    claim.give(json(granted))
    await settle()
    expect(result.current.claimResult).toEqual<ClaimResult>({ ...granted, target: 'bpc' })
    // The reload is running: the site still counts as claiming.
    expect(backend.requestsTo('GET /vote/overview')).toHaveLength(2)
    expect(result.current.claiming).toBe(1)
    expect(done).toBe(false)

    reload.give(json(AFTER_VOTE))
    await settle()
    expect(result.current.claiming).toBeNull()
    expect(result.current.availableCount).toBe(0)
    expect(result.current.sites[0].remain_seconds).toBe(43200)
    expect(done).toBe(true)
  })

  it('claims in XTS unless told otherwise', async () => {
    const backend = installBackend({ 'GET /vote/overview': json(OVERVIEW), 'POST /vote/claim': json(granted) })
    const { result } = renderVote()
    await settle()
    await act(() => result.current.claimVote(2))
    expect(backend.requestsTo('POST /vote/claim')[0].body).toEqual({ site_id: 2, target: 'xts' })
    expect(result.current.claimResult?.target).toBe('xts')
  })

  it.each<[string, BackendAnswer, ClaimResult | null, string | null]>([
    [
      'ok false: the reply with its text, no reload',
      json({ ok: false, message: 'Du kannst hier erst in 720 Minuten wieder voten.' }, 429),
      { ok: false, amount: 0, streak_days: 0, message: 'Du kannst hier erst in 720 Minuten wieder voten.', target: 'xts' },
      null,
    ],
    ['a reply that is not an object: failed, no text', json(['ok']), { ok: false, amount: 0, streak_days: 0, message: '', target: 'xts' }, null],
    ['ok as text: failed', json({ ok: 'yes', amount: 5 }), { ok: false, amount: 5, streak_days: 0, message: '', target: 'xts' }, null],
    ['a message that is not text: empty', json({ ok: false, message: { de: 'x' } }), { ok: false, amount: 0, streak_days: 0, message: '', target: 'xts' }, null],
    ['a failed request: no result', fail('connection refused'), null, 'Vote claim failed: connection refused'],
    ['a body that is not JSON: no result', text('<html>502</html>', 502), null, 'Vote claim failed: SyntaxError'],
  ])('%s', async (_, answer, expected, line) => {
    const backend = installBackend({ 'GET /vote/overview': json(OVERVIEW), 'POST /vote/claim': answer })
    const { result } = renderVote()
    await settle()
    await act(() => result.current.claimVote(1))
    expect(result.current.claimResult).toEqual(expected)
    expect(result.current.claiming).toBeNull()
    expect(backend.requestsTo('GET /vote/overview')).toHaveLength(1)
    expect(result.current.availableCount).toBe(1)
    if (line === null) expect(consoleError).not.toHaveBeenCalled()
    else expect(consoleError).toHaveBeenCalledWith(expect.stringContaining(line))
  })

  it('a granted reply without amount and streak shows 0 for both', async () => {
    installBackend({ 'GET /vote/overview': json(OVERVIEW), 'POST /vote/claim': json({ ok: true, amount: '12' }) })
    const { result } = renderVote()
    await settle()
    await act(() => result.current.claimVote(1))
    expect(result.current.claimResult).toEqual({ ok: true, amount: 0, streak_days: 0, message: '', target: 'xts' })
  })

  it('a failed claim after a result leaves no result', async () => {
    let claims = 0
    installBackend({
      'GET /vote/overview': json(OVERVIEW),
      'POST /vote/claim': () => (claims++ === 0 ? json({ ok: false, message: 'nein' }) : fail('offline')),
    })
    const { result } = renderVote()
    await settle()
    await act(() => result.current.claimVote(1))
    expect(result.current.claimResult?.message).toBe('nein')
    await act(() => result.current.claimVote(1))
    expect(result.current.claimResult).toBeNull()
  })

  it('overlapping claims: the last started is marked, the first to end clears the mark', async () => {
    const first = later()
    const second = later()
    installBackend({
      'GET /vote/overview': json(OVERVIEW),
      'POST /vote/claim': (request) => ((request.body as { site_id: number }).site_id === 1 ? first.answer : second.answer),
    })
    const { result } = renderVote()
    await settle()
    act(() => {
      void result.current.claimVote(1)
      void result.current.claimVote(2, 'bpc')
    })
    expect(result.current.claiming).toBe(2)

    first.give(json({ ok: false, message: 'erst später' }))
    await settle()
    expect(result.current.claiming).toBeNull()
    expect(result.current.claimResult?.message).toBe('erst später')

    second.give(json(granted))
    await settle()
    expect(result.current.claimResult).toEqual({ ...granted, target: 'bpc' })
    expect(result.current.claiming).toBeNull()
  })

  it('a reload that fails after a granted claim still ends the claim', async () => {
    let overviews = 0
    installBackend({
      'GET /vote/overview': () => (overviews++ === 0 ? json(OVERVIEW) : fail('offline')),
      'POST /vote/claim': json(granted),
    })
    const { result } = renderVote()
    await settle()
    await act(() => result.current.claimVote(1))
    expect(result.current.claiming).toBeNull()
    expect(result.current.claimResult?.ok).toBe(true)
    expect(result.current.availableCount).toBe(1)
    expect(consoleError).toHaveBeenCalledWith('Vote fetch failed: offline')
  })

  it('a claim that never gets an answer stays marked', async () => {
    installBackend({ 'GET /vote/overview': json(OVERVIEW), 'POST /vote/claim': hang })
    const { result } = renderVote()
    await settle()
    act(() => void result.current.claimVote(1))
    await settle(VOTE_POLL_MS)
    expect(result.current.claiming).toBe(1)
  })
})
