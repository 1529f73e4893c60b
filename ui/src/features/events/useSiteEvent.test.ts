import { act, renderHook, waitFor } from '@testing-library/react'
import { beforeEach, describe, expect, it, vi } from 'vitest'
import { fail, hang, installBackend, json, text, type BackendAnswer } from '../../api/testBackend'
import { ACTIVE_REPLY, freshToken, later, meReply } from './testing'
import { useSiteEvent } from './useSiteEvent'

let consoleError: ReturnType<typeof vi.spyOn>
beforeEach(() => {
  consoleError = vi.spyOn(console, 'error').mockImplementation(() => {})
})

const pause = () => new Promise((resolve) => setTimeout(resolve, 20))

describe('useSiteEvent: loading', () => {
  it('sends nothing without a token', async () => {
    const backend = installBackend()
    const { result } = renderHook(() => useSiteEvent(null))
    await pause()
    expect(backend.requests()).toEqual([])
    expect(result.current).toMatchObject({ event: null, nextEvent: null, me: null })
  })

  it('asks for the event and the record at once with the token, once, and keeps good replies', async () => {
    const token = freshToken()
    const backend = installBackend({ 'GET /siteevents/active': hang, 'GET /siteevents/me': hang })
    const { rerender } = renderHook(() => useSiteEvent(token))
    await pause()
    // Both went out without waiting for one another.
    expect(backend.requests().map((r) => [r.method, r.path, r.headers.authorization])).toEqual([
      ['GET', '/siteevents/active', `Bearer ${token}`],
      ['GET', '/siteevents/me', `Bearer ${token}`],
    ])
    backend.route({ 'GET /siteevents/active': json(ACTIVE_REPLY), 'GET /siteevents/me': json(meReply()) })
    rerender()
    await pause()
    expect(backend.requests()).toHaveLength(2)
  })

  it('fills event, next event and record from good replies', async () => {
    installBackend({ 'GET /siteevents/active': json(ACTIVE_REPLY), 'GET /siteevents/me': json(meReply({ found: 4 })) })
    const token = freshToken()
    const { result } = renderHook(() => useSiteEvent(token))
    await waitFor(() => expect(result.current.me).not.toBeNull())
    await waitFor(() => expect(result.current.event).not.toBeNull())
    expect(result.current.event).toMatchObject({ headline: 'Winterfest', status: 'active' })
    expect(result.current.nextEvent).toMatchObject({ headline: 'Frühlingserwachen' })
    expect(result.current.me?.stats.found_count).toBe(4)
  })

  // Each case: the first token's replies are good; the second token's "/siteevents/active" is the case's answer.
  it.each<[string, BackendAnswer, string | null]>([
    ['a body that is not JSON', text('<html>502 Bad Gateway</html>', 502), 'SiteEvent fetch failed: SyntaxError'],
    ['a 500 without ok', json({ message: 'Server Error' }, 500), null],
    ['a dropped connection', fail('connection closed'), 'SiteEvent fetch failed: connection closed'],
    ['ok false', json({ ok: false, event: null }), null],
    ['a list', json([ACTIVE_REPLY]), null],
  ])('the event and next event stay after %s', async (_, answer, line) => {
    const first = freshToken()
    installBackend({
      'GET /siteevents/active': (request) => (request.headers.authorization === `Bearer ${first}` ? json(ACTIVE_REPLY) : answer),
      'GET /siteevents/me': json(meReply()),
    })
    const { result, rerender } = renderHook(({ token }) => useSiteEvent(token), { initialProps: { token: first } })
    await waitFor(() => expect(result.current.event).not.toBeNull())
    rerender({ token: freshToken() })
    await pause()
    expect(result.current.event?.headline).toBe('Winterfest')
    expect(result.current.nextEvent?.headline).toBe('Frühlingserwachen')
    if (line === null) expect(consoleError).not.toHaveBeenCalled()
    else expect(consoleError).toHaveBeenCalledWith(expect.stringContaining(line))
  })

  it.each<[string, BackendAnswer, string | null]>([
    ['a body that is not JSON', text('<html>oops</html>', 500), 'SiteEvent me fetch failed: SyntaxError'],
    ['a 500 without ok', json({ message: 'Server Error' }, 500), null],
    ['a dropped connection', fail('connection closed'), 'SiteEvent me fetch failed: connection closed'],
    ['no answer', hang, null],
    ['ok false', json({ ok: false }), null],
  ])('the record stays none after %s', async (_, answer, line) => {
    installBackend({ 'GET /siteevents/active': json(ACTIVE_REPLY), 'GET /siteevents/me': answer })
    const token = freshToken()
    const { result } = renderHook(() => useSiteEvent(token))
    await waitFor(() => expect(result.current.event).not.toBeNull())
    await pause()
    expect(result.current.me).toBeNull()
    if (line === null) expect(consoleError).not.toHaveBeenCalled()
    else expect(consoleError).toHaveBeenCalledWith(expect.stringContaining(line))
  })

  it('a reply of the wrong shape still gives usable records', async () => {
    installBackend({
      'GET /siteevents/active': json({ ok: true, event: { status: 'active', starts_at: 'bald', collectibles: 'x' }, next_event: 3 }),
      'GET /siteevents/me': json({ ok: true, stats: { found_count: 'drei' }, items: null }),
    })
    const token = freshToken()
    const { result } = renderHook(() => useSiteEvent(token))
    await waitFor(() => expect(result.current.me).not.toBeNull())
    await waitFor(() => expect(result.current.event).not.toBeNull())
    expect(result.current.event).toMatchObject({ name: '', starts_at: null, collectibles: [] })
    expect(result.current.nextEvent).toBeNull()
    expect(result.current.me).toMatchObject({ event: null, stats: { found_count: 0, redeemed: false }, items: [] })
  })
})

describe('useSiteEvent: redeem', () => {
  function renderRedeem(redeemAnswer: BackendAnswer, reloadAnswer: BackendAnswer = json(meReply({ status: 'redeem_only', redeemed: true }))) {
    let loads = 0
    const token = freshToken()
    const backend = installBackend({
      'GET /siteevents/active': json(ACTIVE_REPLY),
      'GET /siteevents/me': () => (loads++ === 0 ? json(meReply({ status: 'redeem_only' })) : reloadAnswer),
      'POST /siteevents/redeem': redeemAnswer,
    })
    const hook = renderHook(() => useSiteEvent(token))
    return { ...hook, backend, token }
  }

  it('sends the currency; after ok it reloads the record, waits for it, then returns the reply as received', async () => {
    const reload = later()
    const reply = { ok: true, message: 'Belohnung eingelöst.', extra: [1] }
    const { result, backend, token } = renderRedeem(json(reply), undefined)
    await waitFor(() => expect(result.current.me).not.toBeNull())
    backend.route({ 'GET /siteevents/me': () => reload.answer })
    let returned: unknown = 'pending'
    act(() => void result.current.redeem('bpc').then((value) => (returned = value)))
    await waitFor(() => expect(backend.requestsTo('GET /siteevents/me')).toHaveLength(2))
    expect(backend.requestsTo('POST /siteevents/redeem').map((r) => [r.body, r.headers.authorization])).toEqual([
      [{ currency: 'bpc' }, `Bearer ${token}`],
    ])
    expect(returned).toBe('pending')
    reload.give(json(meReply({ status: 'redeem_only', redeemed: true })))
    await waitFor(() => expect(returned).toEqual(reply))
    expect(result.current.me?.stats.redeemed).toBe(true)
  })

  it.each<[string, BackendAnswer, unknown, string | null]>([
    ['ok false: the reply, no reload', json({ ok: false, message: 'Belohnung bereits eingelöst.' }, 422), { ok: false, message: 'Belohnung bereits eingelöst.' }, null],
    ['a reply that is not an object: as received', json(['nein']), ['nein'], null],
    ['a dropped connection: nothing', fail('connection closed'), undefined, 'Redeem failed: connection closed'],
    ['a body that is not JSON: nothing', text('<html>502</html>', 502), undefined, 'Redeem failed: SyntaxError'],
  ])('%s', async (_, answer, expected, line) => {
    const { result, backend } = renderRedeem(answer)
    await waitFor(() => expect(result.current.me).not.toBeNull())
    let returned: unknown = 'pending'
    await act(async () => {
      returned = await result.current.redeem('xts')
    })
    expect(returned).toEqual(expected)
    expect(backend.requestsTo('GET /siteevents/me')).toHaveLength(1)
    expect(result.current.me?.stats.redeemed).toBe(false)
    if (line === null) expect(consoleError).not.toHaveBeenCalled()
    else expect(consoleError).toHaveBeenCalledWith(expect.stringContaining(line))
  })

  it.each<[string, BackendAnswer, string | null]>([
    ['ok false', json({ ok: false }), null],
    ['a failed request', fail('offline'), 'SiteEvent me fetch failed: offline'],
  ])('a reload after ok that ends with %s keeps the record and still returns the reply', async (_, reloadAnswer, line) => {
    const { result } = renderRedeem(json({ ok: true }), reloadAnswer)
    await waitFor(() => expect(result.current.me).not.toBeNull())
    let returned: unknown
    await act(async () => {
      returned = await result.current.redeem('xts')
    })
    expect(returned).toEqual({ ok: true })
    expect(result.current.me?.stats).toMatchObject({ redeemed: false, found_count: 9 })
    if (line !== null) expect(consoleError).toHaveBeenCalledWith(expect.stringContaining(line))
  })
})
