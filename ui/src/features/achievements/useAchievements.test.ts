import { act, renderHook, waitFor } from '@testing-library/react'
import { beforeEach, describe, expect, it, vi } from 'vitest'
import { fail, hang, installBackend, json, text, type BackendAnswer } from '../../api/testBackend'
import { ACHIEVEMENTS_REPLY, LEADERBOARD_REPLY, LEADERS } from './testing'
import { useAchievements, type AchievementsState } from './useAchievements'

/** A promise-backed answer that the test gives when it wants. */
function later() {
  let give: (answer: BackendAnswer) => void = () => {}
  const answer = new Promise<BackendAnswer>((resolve) => (give = resolve))
  return { answer, give: (value: BackendAnswer) => give(value) }
}

const pause = () => new Promise((resolve) => setTimeout(resolve, 20))

function renderAchievements(token: string | null = 'tok-a') {
  return renderHook(({ token }) => useAchievements(token), { initialProps: { token } })
}

const ids = (state: AchievementsState) => state.data?.achievements.map((a) => a.id) ?? null

let consoleError: ReturnType<typeof vi.spyOn>
beforeEach(() => {
  consoleError = vi.spyOn(console, 'error').mockImplementation(() => {})
})

describe('useAchievements: the first load', () => {
  it('starts loading with nothing, asks once with the token and keeps the good reply', async () => {
    const backend = installBackend({ 'GET /achievements': json(ACHIEVEMENTS_REPLY) })
    const { result } = renderAchievements()
    expect(result.current).toMatchObject({
      data: null,
      loading: true,
      error: null,
      leaderboard: [],
      leaderboardLoading: false,
      actionLoading: false,
    })
    await waitFor(() => expect(result.current.loading).toBe(false))
    expect(ids(result.current)).toEqual([3, 4, 2])
    expect(result.current.data?.active_title_id).toBe(11)
    expect(result.current.error).toBeNull()
    expect(backend.requests().map((r) => `${r.method} ${r.path} ${r.headers.authorization}`)).toEqual([
      'GET /achievements Bearer tok-a',
    ])
    // Nothing is polled and the leaderboard is not asked for by itself.
    await pause()
    expect(backend.requests()).toHaveLength(1)
  })

  it.each<[string, BackendAnswer, { ids: unknown[] | null; error: string | null }, string | null]>([
    ['an error status with ok true is judged by its body', json(ACHIEVEMENTS_REPLY, 500), { ids: [3, 4, 2], error: null }, null],
    ['ok false with message and error', json({ ok: false, message: 'Fehler', error: 'DB down' }, 500), { ids: null, error: 'Fehler: DB down' }, null],
    ['ok false with a message only', json({ ok: false, message: 'Nicht erlaubt' }, 403), { ids: null, error: 'Nicht erlaubt' }, null],
    ['ok false with an error only', json({ ok: false, error: 'DB down' }), { ids: null, error: 'DB down' }, null],
    ['ok false with neither', json({ ok: false }), { ids: null, error: 'Erfolge konnten nicht geladen werden.' }, null],
    ['empty texts count as none', json({ ok: false, message: '', error: '' }), { ids: null, error: 'Erfolge konnten nicht geladen werden.' }, null],
    ['texts that are not texts count as none', json({ ok: false, message: 42, error: { code: 1 } }), { ids: null, error: 'Erfolge konnten nicht geladen werden.' }, null],
    ['ok as text', json({ ...ACHIEVEMENTS_REPLY, ok: 'true' }), { ids: null, error: 'Erfolge konnten nicht geladen werden.' }, null],
    ['a bare list', json([ACHIEVEMENTS_REPLY]), { ids: null, error: 'Erfolge konnten nicht geladen werden.' }, null],
    ['a JSON null', json(null), { ids: null, error: 'Erfolge konnten nicht geladen werden.' }, null],
    ['a body that is not JSON', text('<html>502 Bad Gateway</html>', 502), { ids: null, error: 'Server nicht erreichbar.' }, 'Achievements fetch failed: SyntaxError'],
    ['no connection', fail('connection refused'), { ids: null, error: 'Server nicht erreichbar.' }, 'Achievements fetch failed: connection refused'],
    ['a refusal by the access list', fail('url not allowed on the configured scope'), { ids: null, error: 'Server nicht erreichbar.' }, 'Achievements fetch failed: url not allowed'],
    ['ok true with nothing else', json({ ok: true }), { ids: [], error: null }, null],
    ['ok true with data that is not a list', json({ ok: true, data: { 1: {} } }), { ids: [], error: null }, null],
  ])('%s', async (_, answer, expected, line) => {
    installBackend({ 'GET /achievements': answer })
    const { result } = renderAchievements()
    await waitFor(() => expect(result.current.loading).toBe(false))
    expect(ids(result.current)).toEqual(expected.ids)
    expect(result.current.error).toBe(expected.error)
    if (line === null) expect(consoleError).not.toHaveBeenCalled()
    else expect(consoleError).toHaveBeenCalledExactlyOnceWith(expect.stringContaining(line))
  })

  it('keeps loading while the backend does not answer', async () => {
    installBackend({ 'GET /achievements': hang })
    const { result } = renderAchievements()
    await pause()
    expect(result.current).toMatchObject({ data: null, loading: true, error: null })
  })

  it('sends nothing without a token, and its operations do nothing', async () => {
    const backend = installBackend({ 'GET /achievements': json(ACHIEVEMENTS_REPLY) })
    const { result } = renderAchievements(null)
    await act(async () => {
      await result.current.fetchLeaderboard()
      await result.current.setGoal(3)
      await result.current.selectTitle(null)
    })
    expect(backend.requests()).toEqual([])
    expect(result.current).toMatchObject({ loading: true, leaderboardLoading: false, actionLoading: false })
  })

  it('loads again for a new token and ignores a late reply for the earlier one', async () => {
    const slow = later()
    const backend = installBackend({
      'GET /achievements': (request) =>
        request.headers.authorization === 'Bearer tok-a'
          ? slow.answer
          : json({ ...ACHIEVEMENTS_REPLY, data: [{ id: 99, name: 'B' }] }),
    })
    const { result, rerender } = renderAchievements('tok-a')
    rerender({ token: 'tok-b' })
    await waitFor(() => expect(ids(result.current)).toEqual([99]))
    slow.give(json(ACHIEVEMENTS_REPLY))
    await pause()
    expect(ids(result.current)).toEqual([99])
    rerender({ token: 'tok-b' })
    await pause()
    expect(backend.requestsTo('GET /achievements')).toHaveLength(2)
  })
})

describe('useAchievements: the leaderboard', () => {
  it.each<[string, BackendAnswer, unknown[]]>([
    ['a good reply', json(LEADERBOARD_REPLY), [3, 1, 2, 4]],
    ['ok false', json({ ok: false, leaders: LEADERS, message: 'nein' }), []],
    ['leaders that are not a list', json({ ok: true, leaders: 'viele' }), []],
    ['leaders without ids are dropped', json({ ok: true, leaders: [{ name: 'x' }, null, 7, { ...LEADERS[1], id: '' }, LEADERS[0]] }), [3]],
  ])('%s', async (_, answer, leaderIds) => {
    const backend = installBackend({ 'GET /achievements': json(ACHIEVEMENTS_REPLY), 'GET /achievements/leaderboard': answer })
    const { result } = renderAchievements()
    await waitFor(() => expect(result.current.loading).toBe(false))
    await act(() => result.current.fetchLeaderboard())
    expect(result.current.leaderboard.map((leader) => leader.id)).toEqual(leaderIds)
    expect(result.current.leaderboardLoading).toBe(false)
    expect(backend.requestsTo('GET /achievements/leaderboard')[0].headers.authorization).toBe('Bearer tok-a')
    expect(consoleError).not.toHaveBeenCalled()
  })

  it.each<[string, BackendAnswer, string]>([
    ['a body that is not JSON', text('<html>oops</html>', 500), 'Achievement leaderboard fetch failed: SyntaxError'],
    ['no connection', fail('connection refused'), 'Achievement leaderboard fetch failed: connection refused'],
  ])('keeps the leaders it had on %s', async (_, answer, line) => {
    let calls = 0
    installBackend({
      'GET /achievements': json(ACHIEVEMENTS_REPLY),
      'GET /achievements/leaderboard': () => (calls++ === 0 ? json(LEADERBOARD_REPLY) : answer),
    })
    const { result } = renderAchievements()
    await act(() => result.current.fetchLeaderboard())
    await act(() => result.current.fetchLeaderboard())
    expect(result.current.leaderboard).toHaveLength(4)
    expect(result.current.leaderboardLoading).toBe(false)
    expect(consoleError).toHaveBeenCalledExactlyOnceWith(expect.stringContaining(line))
  })

  it('is loading while the request runs', async () => {
    const slow = later()
    installBackend({ 'GET /achievements': json(ACHIEVEMENTS_REPLY), 'GET /achievements/leaderboard': () => slow.answer })
    const { result } = renderAchievements()
    let done: Promise<void> = Promise.resolve()
    act(() => {
      done = result.current.fetchLeaderboard()
    })
    expect(result.current.leaderboardLoading).toBe(true)
    slow.give(json(LEADERBOARD_REPLY))
    await act(() => done)
    expect(result.current.leaderboardLoading).toBe(false)
    expect(result.current.leaderboard).toHaveLength(4)
  })
})

describe('useAchievements: goal and title', () => {
  type Operation = 'setGoal' | 'selectTitle'
  const run = (state: AchievementsState, operation: Operation, id: number | null) =>
    operation === 'setGoal' ? state.setGoal(id) : state.selectTitle(id)

  it.each<[Operation, number | null, string, Record<string, unknown>]>([
    ['setGoal', 3, 'POST /achievements/goal', { achievement_id: 3 }],
    ['setGoal', null, 'POST /achievements/goal', { achievement_id: null }],
    ['selectTitle', 13, 'POST /achievements/select-title', { title_id: 13 }],
    ['selectTitle', null, 'POST /achievements/select-title', { title_id: null }],
  ])('%s(%s) sends %s, then loads the list again', async (operation, id, key, body) => {
    const backend = installBackend({ 'GET /achievements': json(ACHIEVEMENTS_REPLY), [key]: json({ ok: true }) })
    const { result } = renderAchievements()
    await waitFor(() => expect(result.current.loading).toBe(false))
    await act(() => run(result.current, operation, id))
    expect(backend.requests().map((r) => `${r.method} ${r.path}`)).toEqual(['GET /achievements', key, 'GET /achievements'])
    const [post] = backend.requestsTo(key)
    expect(post.body).toEqual(body)
    expect(post.headers).toMatchObject({ authorization: 'Bearer tok-a', 'content-type': 'application/json' })
    expect(result.current.actionLoading).toBe(false)
  })

  it.each<[Operation, string, BackendAnswer]>([
    ['setGoal', 'POST /achievements/goal', json({ ok: false, message: 'Unbekannter Erfolg.' }, 404)],
    ['setGoal', 'POST /achievements/goal', text('<html>500</html>', 500)],
    ['selectTitle', 'POST /achievements/select-title', json({ ok: false, message: 'Titel nicht freigeschaltet.' }, 403)],
    ['selectTitle', 'POST /achievements/select-title', text('', 204)],
  ])('%s counts as done whatever %s answers, and the reload shows the new state', async (operation, key, answer) => {
    let loads = 0
    installBackend({
      'GET /achievements': () =>
        json(loads++ === 0 ? ACHIEVEMENTS_REPLY : { ...ACHIEVEMENTS_REPLY, user: { active_title_id: 13 } }),
      [key]: answer,
    })
    const { result } = renderAchievements()
    await waitFor(() => expect(result.current.loading).toBe(false))
    await act(() => run(result.current, operation, 13))
    expect(result.current.data?.active_title_id).toBe(13)
    expect(consoleError).not.toHaveBeenCalled()
  })

  it.each<[Operation, string, string]>([
    ['setGoal', 'POST /achievements/goal', 'Achievement goal set failed: connection refused'],
    ['selectTitle', 'POST /achievements/select-title', 'Title select failed: connection refused'],
  ])('%s without an answer logs, reloads nothing and leaves everything as it was', async (operation, key, line) => {
    const backend = installBackend({ 'GET /achievements': json(ACHIEVEMENTS_REPLY), [key]: fail('connection refused') })
    const { result } = renderAchievements()
    await waitFor(() => expect(result.current.loading).toBe(false))
    const before = result.current.data
    await act(() => run(result.current, operation, 3))
    expect(backend.requestsTo('GET /achievements')).toHaveLength(1)
    expect(result.current.data).toBe(before)
    expect(result.current.error).toBeNull()
    expect(result.current.actionLoading).toBe(false)
    expect(consoleError).toHaveBeenCalledExactlyOnceWith(line)
  })

  it('is busy from the POST until the reload has ended', async () => {
    const post = later()
    const reload = later()
    let loads = 0
    installBackend({
      'GET /achievements': () => (loads++ === 0 ? json(ACHIEVEMENTS_REPLY) : reload.answer),
      'POST /achievements/goal': () => post.answer,
    })
    const { result } = renderAchievements()
    await waitFor(() => expect(result.current.loading).toBe(false))
    let done: Promise<void> = Promise.resolve()
    act(() => {
      done = result.current.setGoal(3)
    })
    expect(result.current.actionLoading).toBe(true)
    post.give(json({ ok: true }))
    await waitFor(() => expect(loads).toBe(2))
    expect(result.current.actionLoading).toBe(true)
    reload.give(json({ ok: false, message: 'Wartung' }))
    await act(() => done)
    expect(result.current.actionLoading).toBe(false)
    // A failed reload shows its text; the earlier data stays behind it.
    expect(result.current.error).toBe('Wartung')
    expect(ids(result.current)).toEqual([3, 4, 2])
  })

  it('a good load after a failed one clears the text', async () => {
    let loads = 0
    installBackend({
      'GET /achievements': () => (loads++ === 0 ? fail('offline') : json(ACHIEVEMENTS_REPLY)),
      'POST /achievements/select-title': json({ ok: true }),
    })
    const { result } = renderAchievements()
    await waitFor(() => expect(result.current.error).toBe('Server nicht erreichbar.'))
    await act(() => result.current.selectTitle(11))
    expect(result.current.error).toBeNull()
    expect(ids(result.current)).toEqual([3, 4, 2])
    expect(result.current.loading).toBe(false)
  })
})
