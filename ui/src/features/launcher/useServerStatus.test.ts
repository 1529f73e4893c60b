import { act, renderHook } from '@testing-library/react'
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
import { fail, installBackend, json, text, type BackendAnswer } from '../../api/testBackend'
import { initialRealms, type RealmMap } from './realms'
import { quietConsole } from './testing/fakeNative'
import { STATUS_POLL_MS, useServerStatus } from './useServerStatus'

const ONLINE: RealmMap = {
  mop_nebelgrund: { name: 'Nebelgrund', is_online: true, players_online: 1234 },
  mop_wolkenbruecke: { name: 'Wolkenbrücke', is_online: true, players_online: 5 },
  legion_veltharion: { name: 'Veltharion', is_online: false, players_online: 0 },
}

/** A backend whose GET /status answers with the given replies in turn (the last one repeats). */
function statusBackend(...answers: BackendAnswer[]) {
  let next = 0
  return installBackend({
    'GET /status': () => answers[Math.min(next++, answers.length - 1)],
  })
}

async function settle() {
  await act(async () => {
    await vi.advanceTimersByTimeAsync(0)
  })
}

describe('useServerStatus', () => {
  beforeEach(() => {
    vi.useFakeTimers()
  })
  afterEach(() => {
    vi.useRealTimers()
  })

  it('shows every realm offline before the first reply', () => {
    statusBackend({ hang: true })
    const { result } = renderHook(() => useServerStatus())
    expect(result.current.realms).toEqual(initialRealms())
    expect(Object.values(result.current.realms).every((realm) => !realm.is_online)).toBe(true)
  })

  it('asks at once without a token, then every minute until it is unmounted', async () => {
    const backend = statusBackend(json({ ok: true, data: { realms: ONLINE } }))
    const { unmount } = renderHook(() => useServerStatus())
    await settle()
    expect(backend.requestsTo('GET /status')).toHaveLength(1)
    expect(backend.requestsTo('GET /status')[0].headers.authorization).toBeUndefined()

    await act(async () => {
      await vi.advanceTimersByTimeAsync(STATUS_POLL_MS - 1)
    })
    expect(backend.requestsTo('GET /status')).toHaveLength(1)
    await act(async () => {
      await vi.advanceTimersByTimeAsync(1)
    })
    expect(backend.requestsTo('GET /status')).toHaveLength(2)
    await act(async () => {
      await vi.advanceTimersByTimeAsync(STATUS_POLL_MS)
    })
    expect(backend.requestsTo('GET /status')).toHaveLength(3)

    unmount()
    await act(async () => {
      await vi.advanceTimersByTimeAsync(3 * STATUS_POLL_MS)
    })
    expect(backend.requestsTo('GET /status')).toHaveLength(3)
  })

  it('takes the realms of a good reply as a whole', async () => {
    const partial = { mop_nebelgrund: ONLINE.mop_nebelgrund }
    statusBackend(json({ ok: true, data: { realms: ONLINE } }), json({ ok: true, data: { realms: partial } }))
    const { result } = renderHook(() => useServerStatus())
    await settle()
    expect(result.current.realms).toEqual(ONLINE)
    await act(async () => {
      await vi.advanceTimersByTimeAsync(STATUS_POLL_MS)
    })
    expect(result.current.realms).toEqual(partial)
  })

  it.each<[string, BackendAnswer, string | null]>([
    ['ok false', json({ ok: false, data: { realms: {} } }), null],
    ['ok true without data', json({ ok: true }), null],
    ['ok true without data.realms', json({ ok: true, data: {} }), null],
    ['realms that are not an object', json({ ok: true, data: { realms: 'none' } }), null],
    ['an error status with a good body is judged by the body only', json({ ok: false }, 503), null],
    ['a body that is not JSON', text('<html>502</html>', 502), 'Status fetch failed:'],
    ['a failed request', fail('connection refused'), 'Status fetch failed: connection refused'],
  ])('keeps the realms after %s', async (_name, answer, line) => {
    const spy = quietConsole()
    statusBackend(json({ ok: true, data: { realms: ONLINE } }), answer)
    const { result } = renderHook(() => useServerStatus())
    await settle()
    await act(async () => {
      await vi.advanceTimersByTimeAsync(STATUS_POLL_MS)
    })
    expect(result.current.realms).toEqual(ONLINE)
    if (line === null) expect(spy).not.toHaveBeenCalled()
    else expect(spy).toHaveBeenCalledWith(expect.stringContaining(line))
  })
})
