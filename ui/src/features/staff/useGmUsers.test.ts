import { act, renderHook, waitFor } from '@testing-library/react'
import { beforeEach, describe, expect, it, vi } from 'vitest'
import { fail, hang, installBackend, json, text, type BackendAnswer } from '../../api/testBackend'
import { fakeStaffBackend, HITS, wireDetail } from './testing'
import { useGmUsers } from './useGmUsers'

let consoleError: ReturnType<typeof vi.spyOn>
beforeEach(() => {
  consoleError = vi.spyOn(console, 'error').mockImplementation(() => {})
})

const settle = () => new Promise((resolve) => setTimeout(resolve, 20))

/** The query value the backend reads from a request path. */
const queryValue = (path: string) => new URLSearchParams(path.slice(path.indexOf('?') + 1)).get('q')

describe('useGmUsers search', () => {
  it.each<[string, string]>([
    ['a plain name', 'demo'],
    ['blanks around and inside, untrimmed', '  Nacht falke  '],
    ['an ampersand and an equals sign', 'a&b=c'],
    ['a hash sign', 'x#1'],
    ['a question mark and a slash', 'wer?/was'],
    ['a percent sign', '100%'],
    ['a plus sign', 'a+b'],
    ['non-ASCII letters', 'Mönch Dämonenjäger 勇者'],
    ['the empty text', ''],
  ])('%s reaches the backend as that same text', async (_, query) => {
    const { backend } = fakeStaffBackend()
    const { result } = renderHook(() => useGmUsers('tok-gm'))
    await act(() => result.current.search(query))
    const [request] = backend.requestsTo('GET /gm/users')
    expect(request.path).toBe(`/gm/users?q=${encodeURIComponent(query)}`)
    expect(queryValue(request.path)).toBe(query)
    expect(request.headers.authorization).toBe('Bearer tok-gm')
    expect(result.current.results).toEqual(HITS)
  })

  it('is true while a search runs', async () => {
    let release: (answer: BackendAnswer) => void = () => {}
    const backend = installBackend({ 'GET /gm/users': () => new Promise<BackendAnswer>((resolve) => (release = resolve)) })
    const { result } = renderHook(() => useGmUsers('tok-gm'))
    act(() => void result.current.search('de'))
    expect(result.current.searching).toBe(true)
    await waitFor(() => expect(backend.requests()).toHaveLength(1))
    release(json({ ok: true, data: HITS }))
    await waitFor(() => expect(result.current.searching).toBe(false))
    expect(result.current.results).toEqual(HITS)
  })

  // [case, answer, results after a first search that found HITS, console line]
  it.each<[string, BackendAnswer, unknown[], string | null]>([
    ['a reply without ok', json({ message: 'Keine Berechtigung.' }, 403), [], null],
    ['ok false', json({ ok: false, data: HITS }), [], null],
    ['ok with data that is not a list', json({ ok: true, data: 'keine' }), [], null],
    ['ok with hits of the wrong shape', json({ ok: true, data: [null, { id: 'x' }, { id: 9, name: 3 }] }), [{ id: 9, name: '', email: '' }], null],
    ['an error page', text('<html>502</html>', 502), HITS, 'GM user search failed: SyntaxError'],
    ['a 500 with a JSON body', json({ message: 'Interner Serverfehler.' }, 500), [], null],
    ['no connection', fail('connection refused'), HITS, 'GM user search failed: connection refused'],
  ])('%s', async (_, answer, expected, line) => {
    const backend = installBackend({ 'GET /gm/users?q=erst': json({ ok: true, data: HITS }), 'GET /gm/users?q=dann': answer })
    const { result } = renderHook(() => useGmUsers('tok-gm'))
    await act(() => result.current.search('erst'))
    await act(() => result.current.search('dann'))
    expect(backend.requests()).toHaveLength(2)
    expect(result.current.results).toEqual(expected)
    expect(result.current.searching).toBe(false)
    if (line === null) expect(consoleError).not.toHaveBeenCalled()
    else expect(consoleError).toHaveBeenCalledWith(expect.stringContaining(line))
  })

  it('keeps searching while a search never answers, and the panel can still load a player', async () => {
    fakeStaffBackend({ 'GET /gm/users': hang })
    const { result } = renderHook(() => useGmUsers('tok-gm'))
    act(() => void result.current.search('de'))
    await act(() => result.current.loadUser(5))
    expect(result.current.searching).toBe(true)
    expect(result.current.detail?.user.name).toBe('Nachtfalke')
  })

  it('shows the hits of the newest search when an earlier one answers later', async () => {
    let release: (answer: BackendAnswer) => void = () => {}
    const backend = installBackend({
      'GET /gm/users?q=alt': () => new Promise<BackendAnswer>((resolve) => (release = resolve)),
      'GET /gm/users?q=neu': json({ ok: true, data: [HITS[1]] }),
    })
    const { result } = renderHook(() => useGmUsers('tok-gm'))
    act(() => void result.current.search('alt'))
    await act(() => result.current.search('neu'))
    expect(backend.requests()).toHaveLength(2)
    release(json({ ok: true, data: [HITS[0]] }))
    await settle()
    expect(result.current.results).toEqual([HITS[1]])
    expect(result.current.searching).toBe(false)
  })
})

describe('useGmUsers detail', () => {
  it('loads a player, clearing the last action error', async () => {
    const { backend } = fakeStaffBackend({ 'POST /gm/users/5/wallet': json({ ok: false, message: 'Zu wenig.' }) })
    const { result } = renderHook(() => useGmUsers('tok-gm'))
    await act(() => result.current.loadUser(5))
    await act(() => result.current.updateWallet(5, { realm: 'mop', amount: -5, reason: 'x' }))
    expect(result.current.actionError).toBe('Zu wenig.')
    await act(() => result.current.loadUser(6))
    expect(result.current.actionError).toBeNull()
    expect(result.current.detail?.user.name).toBe('kira_92')
    expect(backend.requestsTo('GET /gm/users/6')[0].headers.authorization).toBe('Bearer tok-gm')
  })

  it.each<[string, BackendAnswer, string | null]>([
    ['a reply without ok', json({ ok: false, message: 'Spieler nicht gefunden.' }, 404), null],
    ['ok with data that is no player', json({ ok: true, data: 'kaputt' }), null],
    ['an error page', text('<html>502</html>', 502), 'GM user detail failed: SyntaxError'],
    ['no connection', fail('connection refused'), 'GM user detail failed: connection refused'],
  ])('keeps the previous detail on %s', async (_, answer, line) => {
    fakeStaffBackend({ 'GET /gm/users/6': answer })
    const { result } = renderHook(() => useGmUsers('tok-gm'))
    await act(() => result.current.loadUser(5))
    await act(() => result.current.loadUser(6))
    expect(result.current.detail?.user.id).toBe(5)
    expect(result.current.detailLoading).toBe(false)
    if (line === null) expect(consoleError).not.toHaveBeenCalled()
    else expect(consoleError).toHaveBeenCalledWith(expect.stringContaining(line))
  })

  it('shows the player chosen last when an earlier choice answers later', async () => {
    let release: (answer: BackendAnswer) => void = () => {}
    const staff = fakeStaffBackend({ 'GET /gm/users/5': () => new Promise<BackendAnswer>((resolve) => (release = resolve)) })
    const { result } = renderHook(() => useGmUsers('tok-gm'))
    act(() => void result.current.loadUser(5))
    await act(() => result.current.loadUser(6))
    expect(staff.keys()).toEqual(['GET /gm/users/5', 'GET /gm/users/6'])
    release(json({ ok: true, data: wireDetail() }))
    await settle()
    expect(result.current.detail?.user.id).toBe(6)
    expect(result.current.detailLoading).toBe(false)
  })
})

describe('useGmUsers account actions', () => {
  it('reloads the player after a success and answers true', async () => {
    const staff = fakeStaffBackend()
    const { result } = renderHook(() => useGmUsers('tok-gm'))
    await act(() => result.current.loadUser(5))
    let answer: boolean | undefined
    await act(async () => {
      answer = await result.current.banAccount(5, { realm: 'mop', reason: 'Cheat', hours: 24 })
    })
    expect(answer).toBe(true)
    expect(staff.keys()).toEqual(['GET /gm/users/5', 'POST /gm/users/5/ban', 'GET /gm/users/5'])
    expect(result.current.detail?.status.mop?.banned).toBe(true)
    expect(result.current.actionLoading).toBe(false)
    expect(result.current.actionError).toBeNull()
  })

  it('is loading from the post until the reload has answered', async () => {
    let release: (answer: BackendAnswer) => void = () => {}
    const staff = fakeStaffBackend()
    const { result } = renderHook(() => useGmUsers('tok-gm'))
    await act(() => result.current.loadUser(5))
    staff.backend.route({ 'GET /gm/users/5': () => new Promise<BackendAnswer>((resolve) => (release = resolve)) })
    act(() => void result.current.unbanAccount(5, { realm: 'legion' }))
    await waitFor(() => expect(result.current.detailLoading).toBe(true))
    expect(result.current.actionLoading).toBe(true)
    release(json({ ok: true, data: wireDetail() }))
    await waitFor(() => expect(result.current.actionLoading).toBe(false))
    expect(result.current.detailLoading).toBe(false)
  })

  it.each<[string, BackendAnswer, string, string | null]>([
    ['a failure with a message', json({ ok: false, message: 'Account ist nicht gebannt.' }), 'Account ist nicht gebannt.', null],
    ['a failure without one', json({ ok: false }), 'Aktion fehlgeschlagen.', null],
    ['a 500 without ok', json({ message: 'Interner Serverfehler.' }, 500), 'Interner Serverfehler.', null],
    ['ok that is not a boolean', json({ ok: 'ja' }), 'Aktion fehlgeschlagen.', null],
    ['an error page', text('<html>502</html>', 502), 'Server nicht erreichbar.', 'GM action failed: SyntaxError'],
    ['no connection', fail('connection refused'), 'Server nicht erreichbar.', 'GM action failed: connection refused'],
  ])('%s: the error text, no reload, false', async (_, answer, shown, line) => {
    const staff = fakeStaffBackend({ 'POST /gm/users/5/unban': answer })
    const { result } = renderHook(() => useGmUsers('tok-gm'))
    await act(() => result.current.loadUser(5))
    let outcome: boolean | undefined
    await act(async () => {
      outcome = await result.current.unbanAccount(5, { realm: 'legion' })
    })
    expect(outcome).toBe(false)
    expect(result.current.actionError).toBe(shown)
    expect(result.current.actionLoading).toBe(false)
    expect(staff.keys()).toEqual(['GET /gm/users/5', 'POST /gm/users/5/unban'])
    expect(result.current.detail?.status.legion?.banned).toBe(true)
    if (line === null) expect(consoleError).not.toHaveBeenCalled()
    else expect(consoleError).toHaveBeenCalledWith(expect.stringContaining(line))
  })

  // The bodies as the hook builds them from its arguments.
  it.each<[string, (state: ReturnType<typeof useGmUsers>) => Promise<boolean>, string, unknown]>([
    ['a timed ban', (s) => s.banAccount(5, { realm: 'mop', reason: ' Cheat ', hours: 24 }), 'ban', { realm: 'mop', reason: ' Cheat ', hours: 24 }],
    ['a ban of 0 hours is permanent', (s) => s.banAccount(5, { realm: 'legion', reason: 'x', hours: 0 }), 'ban', { realm: 'legion', reason: 'x', hours: null }],
    ['a ban without hours is permanent', (s) => s.banAccount(5, { realm: 'mop', reason: 'x' }), 'ban', { realm: 'mop', reason: 'x', hours: null }],
    ['an unban without reason', (s) => s.unbanAccount(5, { realm: 'mop' }), 'unban', { realm: 'mop', reason: null }],
    ['an unban with an empty reason', (s) => s.unbanAccount(5, { realm: 'mop', reason: '' }), 'unban', { realm: 'mop', reason: null }],
    ['a negative wallet change', (s) => s.updateWallet(5, { realm: 'legion', amount: -250, reason: 'R' }), 'wallet', { realm: 'legion', amount: -250, reason: 'R' }],
    ['premium days', (s) => s.updateEssence(5, { realm: 'mop', days: 30, reason: 'R' }), 'essence', { realm: 'mop', days: 30, reason: 'R' }],
  ])('%s', async (_, call, action, body) => {
    const staff = fakeStaffBackend()
    const { result } = renderHook(() => useGmUsers('tok-gm'))
    await act(async () => void (await call(result.current)))
    expect(staff.bodiesOf(`POST /gm/users/5/${action}`)).toStrictEqual([body])
  })

  it.each<[string, (state: ReturnType<typeof useGmUsers>) => Promise<boolean>]>([
    ['NaN hours', (s) => s.banAccount(5, { realm: 'mop', reason: 'x', hours: Number.NaN })],
    ['negative hours', (s) => s.banAccount(5, { realm: 'mop', reason: 'x', hours: -2 })],
    ['fractional hours', (s) => s.banAccount(5, { realm: 'mop', reason: 'x', hours: 1.5 })],
    ['a NaN amount', (s) => s.updateWallet(5, { realm: 'mop', amount: Number.NaN, reason: 'x' })],
    ['an infinite number of days', (s) => s.updateEssence(5, { realm: 'mop', days: Number.POSITIVE_INFINITY, reason: 'x' })],
  ])('never sends %s', async (_, call) => {
    const staff = fakeStaffBackend()
    const { result } = renderHook(() => useGmUsers('tok-gm'))
    let outcome: boolean | undefined
    await act(async () => {
      outcome = await call(result.current)
    })
    expect(outcome).toBe(false)
    expect(staff.keys()).toEqual([])
  })

  it('does not show an outcome on another player chosen meanwhile', async () => {
    let release: (answer: BackendAnswer) => void = () => {}
    const staff = fakeStaffBackend({ 'POST /gm/users/5/wallet': () => new Promise<BackendAnswer>((resolve) => (release = resolve)) })
    const { result } = renderHook(() => useGmUsers('tok-gm'))
    await act(() => result.current.loadUser(5))
    act(() => void result.current.updateWallet(5, { realm: 'mop', amount: 1, reason: 'x' }))
    await act(() => result.current.loadUser(6))
    expect(staff.keys().sort()).toEqual(['GET /gm/users/5', 'GET /gm/users/6', 'POST /gm/users/5/wallet'])
    release(json({ ok: false, message: 'Nein.' }))
    await waitFor(() => expect(result.current.actionLoading).toBe(false))
    expect(result.current.actionError).toBeNull()
    expect(result.current.detail?.user.id).toBe(6)
    expect(staff.keys().filter((key) => key === 'GET /gm/users/5')).toHaveLength(1)
  })
})

describe('useGmUsers after a failed switch to another player', () => {
  const SWITCH_FAILURES: [string, BackendAnswer][] = [
    ['the request failed', fail('connection refused')],
    ['a reply without ok', json({ message: 'Spieler nicht gefunden.' }, 404)],
    ['ok with data that is no player', json({ ok: true, data: 'kaputt' })],
  ]

  it.each(SWITCH_FAILURES)('%s: a credit reloads the player shown and a refused ban shows its error', async (_, answer) => {
    const staff = fakeStaffBackend({
      'GET /gm/users/6': answer,
      'POST /gm/users/5/ban': json({ ok: false, message: 'Account ist bereits gesperrt.' }),
    })
    const { result } = renderHook(() => useGmUsers('tok-gm'))
    await act(() => result.current.loadUser(5))
    await act(() => result.current.loadUser(6))
    expect(result.current.detail?.user.id).toBe(5)
    const made = staff.keys().length
    let credited: boolean | undefined
    await act(async () => {
      credited = await result.current.updateWallet(5, { realm: 'mop', amount: 100, reason: 'Entschädigung' })
    })
    expect(credited).toBe(true)
    expect(staff.keys().slice(made)).toEqual(['POST /gm/users/5/wallet', 'GET /gm/users/5'])
    expect(result.current.detail?.wallet.mop.xts).toBe(1234667)
    let banned: boolean | undefined
    await act(async () => {
      banned = await result.current.banAccount(5, { realm: 'mop', reason: 'Cheat', hours: 24 })
    })
    expect(banned).toBe(false)
    expect(result.current.actionError).toBe('Account ist bereits gesperrt.')
    expect(result.current.detail?.user.id).toBe(5)
  })

  // A credit on player 5 is in flight while player 6 is chosen and fails to load; the credit answers before or
  // after that failure.
  it.each<[string, 'before' | 'after']>([
    ['the credit answering before the failed load', 'before'],
    ['the credit answering after the failed load', 'after'],
  ])('shows the credit on the player shown, %s, loading that player once', async (_, when) => {
    let releaseCredit: () => void = () => {}
    let releaseSwitch: () => void = () => {}
    const creditHeld = new Promise<void>((resolve) => (releaseCredit = resolve))
    const switchHeld = new Promise<void>((resolve) => (releaseSwitch = resolve))
    const staff = fakeStaffBackend()
    const { result } = renderHook(() => useGmUsers('tok-gm'))
    await act(() => result.current.loadUser(5))
    staff.backend.route({
      'POST /gm/users/5/wallet': async () => {
        await creditHeld
        ;(staff.detail.wallet as { mop: { xts: number } }).mop.xts += 100
        return json({ ok: true, message: 'Guthaben geändert.' })
      },
      'GET /gm/users/6': async () => {
        await switchHeld
        return fail('connection refused')
      },
    })
    const made = staff.keys().length
    let crediting: Promise<boolean> = Promise.resolve(false)
    let switching: Promise<void> = Promise.resolve()
    act(() => {
      crediting = result.current.updateWallet(5, { realm: 'mop', amount: 100, reason: 'Entschädigung' })
    })
    act(() => {
      switching = result.current.loadUser(6)
    })
    const answer = async (release: () => void, settled: Promise<unknown>) =>
      act(async () => {
        release()
        await settled
      })
    if (when === 'before') {
      await answer(releaseCredit, crediting)
      await answer(releaseSwitch, switching)
    } else {
      await answer(releaseSwitch, switching)
      await answer(releaseCredit, crediting)
    }
    await waitFor(() => expect(result.current.detailLoading).toBe(false))
    expect(result.current.detail?.wallet.mop.xts).toBe(1234667)
    expect(staff.keys().slice(made).filter((key) => key === 'GET /gm/users/5')).toHaveLength(1)
    expect(result.current.actionLoading).toBe(false)
  })
})

describe('useGmUsers without a token', () => {
  it('searches and loads nothing, and the actions answer false at once', async () => {
    const staff = fakeStaffBackend()
    const { result } = renderHook(() => useGmUsers(null))
    await act(() => result.current.search('de'))
    await act(() => result.current.loadUser(5))
    let outcomes: boolean[] = []
    await act(async () => {
      outcomes = await Promise.all([
        result.current.banAccount(5, { realm: 'mop', reason: 'x', hours: null }),
        result.current.unbanAccount(5, { realm: 'mop' }),
        result.current.updateWallet(5, { realm: 'mop', amount: 1, reason: 'x' }),
        result.current.updateEssence(5, { realm: 'mop', days: 1, reason: 'x' }),
      ])
    })
    expect(outcomes).toEqual([false, false, false, false])
    expect(staff.keys()).toEqual([])
    expect(result.current).toMatchObject({ results: [], detail: null, searching: false, detailLoading: false, actionLoading: false })
  })
})
