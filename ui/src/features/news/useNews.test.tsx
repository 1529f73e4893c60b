import { act, renderHook, waitFor } from '@testing-library/react'
import { beforeEach, describe, expect, it, vi } from 'vitest'
import { fail, fakeCredentials, hang, installBackend, json, text, type BackendAnswer } from '../../api/testBackend'
import { SITE_ORIGIN } from '../../config'
import { useNews } from './useNews'

const items = (count: number) =>
  Array.from({ length: count }, (_, index) => ({
    id: 100 + index,
    title: `Meldung ${index + 1}`,
    img_url: `https://cdn.example/${100 + index}.png`,
    created_at: '2025-03-07T12:00:00Z',
    likes_count: index,
    comments_count: 0,
  }))

const ids = (count: number) => items(count).map((item) => item.id)

let consoleError: ReturnType<typeof vi.spyOn>
beforeEach(() => {
  consoleError = vi.spyOn(console, 'error').mockImplementation(() => {})
  window.localStorage.clear()
})

/** Renders the hook in strict mode, as the page mounts App. */
function renderNews() {
  return renderHook(() => useNews(), { reactStrictMode: true })
}

describe('useNews', () => {
  it('starts loading with no news', () => {
    installBackend({ 'GET /news': hang })
    const { result } = renderNews()
    expect(result.current).toEqual({ news: [], loading: true })
  })

  it.each<[string, BackendAnswer, number[], string | null]>([
    ['a good reply', json({ success: true, data: items(3) }), ids(3), null],
    ['a good reply with ten items keeps seven', json({ success: true, data: items(10) }), ids(7), null],
    ['an empty list', json({ success: true, data: [] }), [], null],
    ['an error status with a good body (the body alone decides)', json({ success: true, data: items(2) }, 500), ids(2), null],
    ['success false', json({ success: false, data: items(3) }), [], null],
    ['success missing', json({ data: items(3) }), [], null],
    ['data missing', json({ success: true }), [], null],
    ['data null', json({ success: true, data: null }), [], null],
    ['data a text', json({ success: true, data: 'keine News' }), [], null],
    ['a body that is not JSON', text('<html>502 Bad Gateway</html>', 502), [], 'News fetch failed: SyntaxError'],
    ['a failed request', fail('connection refused'), [], 'News fetch failed: connection refused'],
  ])('%s', async (_, answer, expected, line) => {
    installBackend({ 'GET /news': answer })
    const { result } = renderNews()
    await waitFor(() => expect(result.current.loading).toBe(false))
    expect(result.current.news.map((item) => item.id)).toEqual(expected)
    if (line === null) expect(consoleError).not.toHaveBeenCalled()
    else expect(consoleError).toHaveBeenCalledWith(expect.stringContaining(line))
  })

  it('keeps loading while the request never answers', async () => {
    installBackend({ 'GET /news': hang })
    const { result } = renderNews()
    await act(() => new Promise((resolve) => setTimeout(resolve, 30)))
    expect(result.current).toEqual({ news: [], loading: true })
  })

  it('asks once, without a token even when one is stored, and not again on re-render or strict-mode remount', async () => {
    window.localStorage.setItem('quintara_token', 'tok-legacy')
    const credentials = fakeCredentials('tok-stored')
    const backend = installBackend({ 'GET /news': json({ success: true, data: items(2) }) }, credentials.commands)
    const { result, rerender } = renderNews()
    await waitFor(() => expect(result.current.loading).toBe(false))
    rerender()
    rerender()
    await act(() => new Promise((resolve) => setTimeout(resolve, 20)))

    const requests = backend.requestsTo('GET /news')
    expect(requests).toHaveLength(1)
    expect(requests[0].path).toBe('/news')
    expect(requests[0].body).toBeNull()
    expect(requests[0].headers).toEqual({ accept: 'application/json', origin: SITE_ORIGIN })
    expect(result.current.news.map((item) => item.id)).toEqual(ids(2))
  })

  it('applies a reply that arrives after the strict-mode remount', async () => {
    let release: (answer: BackendAnswer) => void = () => {}
    const backend = installBackend({
      'GET /news': () => new Promise<BackendAnswer>((resolve) => (release = resolve)),
    })
    const { result } = renderNews()
    await waitFor(() => expect(backend.requestsTo('GET /news')).toHaveLength(1))
    await act(async () => release(json({ success: true, data: items(1) })))
    await waitFor(() => expect(result.current).toMatchObject({ news: [{ id: 100 }], loading: false }))
    expect(backend.requestsTo('GET /news')).toHaveLength(1)
  })
})
