import { renderHook, waitFor } from '@testing-library/react'
import { beforeEach, describe, expect, it, vi } from 'vitest'
import { fail, hang, installBackend, json, text, type BackendAnswer } from '../../api/testBackend'
import { useDashboard } from './useDashboard'

const DATA = { user: { wallet_xts_mop: 1500, wallet_bpc_legion: 20, avatar: 'avatars/7.png' }, stats: { votes: 3 } }

let consoleError: ReturnType<typeof vi.spyOn>
beforeEach(() => {
  consoleError = vi.spyOn(console, 'error').mockImplementation(() => {})
})

describe('useDashboard', () => {
  it('sends nothing without a token and keeps loading', async () => {
    const backend = installBackend()
    const { result } = renderHook(() => useDashboard(null))
    await new Promise((resolve) => setTimeout(resolve, 20))
    expect(backend.requests()).toEqual([])
    expect(result.current).toEqual({ dashboard: null, loading: true })
  })

  it('keeps the whole data object of a good reply, sending the token', async () => {
    const backend = installBackend({ 'GET /dashboard': json({ ok: true, data: DATA }) })
    const { result } = renderHook(() => useDashboard('tok-a'))
    await waitFor(() => expect(result.current).toEqual({ dashboard: DATA, loading: false }))
    expect(backend.requestsTo('GET /dashboard')[0].headers.authorization).toBe('Bearer tok-a')
  })

  it.each<[string, BackendAnswer, string | null]>([
    ['ok false', json({ ok: false, message: 'nein' }, 403), null],
    ['ok true without data', json({ ok: true }), null],
    ['data that is not an object', json({ ok: true, data: [1, 2] }), null],
    ['an error page', text('<html>500</html>', 500), 'Dashboard fetch failed: SyntaxError'],
    ['no connection', fail('connection refused'), 'Dashboard fetch failed: connection refused'],
  ])('keeps what it had on %s and stops loading', async (_, answer, line) => {
    installBackend({ 'GET /dashboard': answer })
    const { result } = renderHook(() => useDashboard('tok-a'))
    await waitFor(() => expect(result.current.loading).toBe(false))
    expect(result.current.dashboard).toBeNull()
    if (line === null) expect(consoleError).not.toHaveBeenCalled()
    else expect(consoleError).toHaveBeenCalledWith(expect.stringContaining(line))
  })

  it('drops the dashboard at sign-out and has none for the next token until its own arrives', async () => {
    let release: (answer: BackendAnswer) => void = () => {}
    const backend = installBackend({
      'GET /dashboard': (request) =>
        request.headers.authorization === 'Bearer tok-a'
          ? json({ ok: true, data: DATA })
          : new Promise<BackendAnswer>((resolve) => (release = resolve)),
    })
    const { result, rerender } = renderHook(({ token }) => useDashboard(token), {
      initialProps: { token: 'tok-a' as string | null },
    })
    await waitFor(() => expect(result.current.dashboard).toEqual(DATA))
    rerender({ token: null })
    expect(result.current.dashboard).toBeNull()
    rerender({ token: 'tok-b' })
    await waitFor(() => expect(backend.requestsTo('GET /dashboard')).toHaveLength(2))
    expect(result.current.dashboard).toBeNull()
    const other = { user: { wallet_xts_mop: 1, wallet_bpc_legion: 2 } }
    release(json({ ok: true, data: other }))
    await waitFor(() => expect(result.current.dashboard).toEqual(other))
  })

  it.each<[string, BackendAnswer]>([
    ['its reply fails', fail('connection refused')],
    ['its reply says no', json({ ok: false }, 401)],
    ['its reply is held', hang],
  ])('drops the dashboard when the token changes to another value, for good when %s', async (_, answer) => {
    const backend = installBackend({
      'GET /dashboard': (request) => (request.headers.authorization === 'Bearer tok-a' ? json({ ok: true, data: DATA }) : answer),
    })
    const { result, rerender } = renderHook(({ token }) => useDashboard(token), { initialProps: { token: 'tok-a' } })
    await waitFor(() => expect(result.current.dashboard).toEqual(DATA))
    rerender({ token: 'tok-b' })
    expect(result.current.dashboard).toBeNull()
    await waitFor(() => expect(backend.requestsTo('GET /dashboard')).toHaveLength(2))
    await new Promise((resolve) => setTimeout(resolve, 20))
    expect(result.current.dashboard).toBeNull()
  })

  it('ignores a late answer for an earlier token', async () => {
    let release: (answer: BackendAnswer) => void = () => {}
    installBackend({
      'GET /dashboard': (request) =>
        request.headers.authorization === 'Bearer tok-a'
          ? new Promise<BackendAnswer>((resolve) => (release = resolve))
          : json({ ok: true, data: DATA }),
    })
    const { result, rerender } = renderHook(({ token }) => useDashboard(token), {
      initialProps: { token: 'tok-a' as string | null },
    })
    rerender({ token: 'tok-b' })
    await waitFor(() => expect(result.current.dashboard).toEqual(DATA))
    release(json({ ok: true, data: { user: { wallet_xts_mop: 999 } } }))
    await new Promise((resolve) => setTimeout(resolve, 20))
    expect(result.current.dashboard).toEqual(DATA)
  })

  it('asks once per token, not again on re-render', async () => {
    const backend = installBackend({ 'GET /dashboard': hang })
    const { rerender } = renderHook(({ token }) => useDashboard(token), { initialProps: { token: 'tok-a' } })
    rerender({ token: 'tok-a' })
    await new Promise((resolve) => setTimeout(resolve, 20))
    expect(backend.requestsTo('GET /dashboard')).toHaveLength(1)
  })
})
