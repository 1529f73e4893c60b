import { act, renderHook } from '@testing-library/react'
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
import { fail, hang, installBackend, json, text, type BackendAnswer, type BackendRequest } from '../../api/testBackend'
import { shout, wireShout } from './testing'
import { SHOUTBOX_POLL_MS, useShoutbox } from './useShoutbox'

const FIRST = wireShout({ id: 1, content: 'erste' })
const SECOND = wireShout({ id: 2, user_id: 9, sender_name: 'admin', content: 'zweite', is_admin: true })

let consoleError: ReturnType<typeof vi.spyOn>
beforeEach(() => {
  vi.useFakeTimers()
  consoleError = vi.spyOn(console, 'error').mockImplementation(() => {})
})
afterEach(() => {
  vi.useRealTimers()
})

/** Lets the pending replies apply themselves. */
async function settle(ms = 0) {
  await act(async () => {
    await vi.advanceTimersByTimeAsync(ms)
  })
}

/** A backend whose GET /shoutbox answers with the given replies in turn (the last one repeats). */
function listBackend(...answers: BackendAnswer[]) {
  let next = 0
  return installBackend({ 'GET /shoutbox': () => answers[Math.min(next++, answers.length - 1)] })
}

function renderShoutbox(token: string | null = 'tok-a') {
  return renderHook(({ token }) => useShoutbox(token), { initialProps: { token } })
}

const ids = (messages: { id: number }[]) => messages.map((m) => m.id)

describe('useShoutbox polling', () => {
  it('loads at once with the token, then every 5 s', async () => {
    const backend = listBackend(json({ messages: [FIRST] }))
    const { result } = renderShoutbox()
    await settle()
    const polls = () => backend.requestsTo('GET /shoutbox')
    expect(polls()).toHaveLength(1)
    expect(polls()[0].path).toBe('/shoutbox?limit=50')
    expect(polls()[0].headers.authorization).toBe('Bearer tok-a')
    expect(result.current.messages).toEqual([shout({ id: 1, content: 'erste' })])

    await settle(SHOUTBOX_POLL_MS - 1)
    expect(polls()).toHaveLength(1)
    await settle(1)
    expect(polls()).toHaveLength(2)
    await settle(SHOUTBOX_POLL_MS)
    expect(polls()).toHaveLength(3)
  })

  it('sends nothing without a token', async () => {
    const backend = listBackend(json({ messages: [FIRST] }))
    const { result } = renderShoutbox(null)
    await settle(3 * SHOUTBOX_POLL_MS)
    expect(backend.requests()).toEqual([])
    expect(result.current.messages).toEqual([])
  })

  it('starts afresh with a new token and stops the old timer', async () => {
    const backend = listBackend(json({ messages: [FIRST] }))
    const { rerender } = renderShoutbox('tok-a')
    await settle(2_000)
    rerender({ token: 'tok-b' })
    await settle()
    const tokens = () => backend.requestsTo('GET /shoutbox').map((r) => r.headers.authorization)
    expect(tokens()).toEqual(['Bearer tok-a', 'Bearer tok-b'])

    // The old timer would have fired 3 s after the switch; only the new one runs, 5 s after it.
    await settle(SHOUTBOX_POLL_MS - 1)
    expect(tokens()).toEqual(['Bearer tok-a', 'Bearer tok-b'])
    await settle(1)
    expect(tokens()).toEqual(['Bearer tok-a', 'Bearer tok-b', 'Bearer tok-b'])
  })

  it('stops when the token is lost and keeps what it showed', async () => {
    const backend = listBackend(json({ messages: [FIRST] }))
    const { result, rerender } = renderShoutbox('tok-a')
    await settle()
    rerender({ token: null })
    await settle(3 * SHOUTBOX_POLL_MS)
    expect(backend.requestsTo('GET /shoutbox')).toHaveLength(1)
    expect(ids(result.current.messages)).toEqual([1])
  })

  it('ignores a reply that arrives after its token was replaced', async () => {
    let release: (answer: BackendAnswer) => void = () => {}
    installBackend({
      'GET /shoutbox': (request: BackendRequest) =>
        request.headers.authorization === 'Bearer tok-a'
          ? new Promise<BackendAnswer>((resolve) => (release = resolve))
          : json({ messages: [SECOND] }),
    })
    const { result, rerender } = renderShoutbox('tok-a')
    rerender({ token: 'tok-b' })
    await settle()
    release(json({ messages: [FIRST] }))
    await settle()
    expect(ids(result.current.messages)).toEqual([2])
  })

  it('replaces the list whole with each reply', async () => {
    listBackend(json({ messages: [FIRST, SECOND] }), json({ messages: [SECOND] }), json({ messages: [] }))
    const { result } = renderShoutbox()
    await settle()
    expect(ids(result.current.messages)).toEqual([1, 2])
    await settle(SHOUTBOX_POLL_MS)
    expect(ids(result.current.messages)).toEqual([2])
    await settle(SHOUTBOX_POLL_MS)
    expect(result.current.messages).toEqual([])
  })

  it.each<[string, BackendAnswer, string | null]>([
    ['a reply without messages', json({ ok: true }), null],
    ['messages that are not a list', json({ messages: 'keine' }), null],
    ['messages that are an object', json({ messages: { 0: FIRST } }), null],
    ['messages null', json({ messages: null }), null],
    ['a body that is a bare list', json([FIRST]), null],
    ['a body that is null', json(null), null],
    ['an error status without messages', json({ message: 'Serverfehler' }, 500), null],
    ['a body that is not JSON', text('<html>502 Bad Gateway</html>', 502), 'Shoutbox fetch failed: SyntaxError'],
    ['a failed request', fail('connection refused'), 'Shoutbox fetch failed: connection refused'],
  ])('keeps the list after %s', async (_, answer, line) => {
    listBackend(json({ messages: [FIRST, SECOND] }), answer)
    const { result } = renderShoutbox()
    await settle()
    const before = result.current.messages
    await settle(SHOUTBOX_POLL_MS)
    expect(result.current.messages).toBe(before)
    if (line === null) expect(consoleError).not.toHaveBeenCalled()
    else expect(consoleError).toHaveBeenCalledWith(expect.stringContaining(line))
  })

  it.each<[string, unknown[], number[]]>([
    ['entries that are not objects', [FIRST, null, 'text', 3, [SECOND], SECOND], [1, 2]],
    ['entries without a numeric id', [wireShout({ id: '5' }), wireShout({ id: undefined }), wireShout({ id: null }), FIRST], [1]],
    ['an id that is not finite', [wireShout({ id: Number.NaN }), SECOND], [2]],
    ['only bad entries give an empty list', [{}, { content: 'ohne id' }], []],
  ])('drops %s', async (_, list, kept) => {
    listBackend(json({ messages: list }))
    const { result } = renderShoutbox()
    await settle()
    expect(ids(result.current.messages)).toEqual(kept)
  })

  it('polls on while an earlier request still hangs', async () => {
    const backend = listBackend(hang, json({ messages: [FIRST] }))
    const { result } = renderShoutbox()
    await settle(SHOUTBOX_POLL_MS)
    expect(backend.requestsTo('GET /shoutbox')).toHaveLength(2)
    expect(ids(result.current.messages)).toEqual([1])
  })
})

describe('useShoutbox sendMessage', () => {
  const CREATED = wireShout({ id: 3, content: 'neu' })

  it.each<[string, BackendAnswer, number[], string | null]>([
    ['a created record is appended', json({ message: CREATED }, 201), [1, 3], null],
    ['a text message with retry_after 3 asks to wait', json({ message: 'Bitte warte kurz.', retry_after: 3 }, 429), [1], 'Bitte warte noch 3s'],
    ['retry_after without a message asks to wait', json({ retry_after: 4 }, 429), [1], 'Bitte warte noch 4s'],
    ['a text message without retry_after changes nothing', json({ message: 'Die Nachricht ist leer.' }, 422), [1], null],
    ['retry_after 0 changes nothing', json({ message: 'Bitte warte kurz.', retry_after: 0 }, 429), [1], null],
    ['a negative retry_after changes nothing', json({ retry_after: -2 }, 429), [1], null],
    ['a retry_after text changes nothing', json({ retry_after: 'bald' }, 429), [1], null],
    ['a message record without an id is no message', json({ message: { content: 'neu' } }), [1], null],
    ['a record without an id and a retry_after asks to wait', json({ message: { content: 'neu' }, retry_after: 2 }), [1], 'Bitte warte noch 2s'],
    ['a reply that is a bare list changes nothing', json([CREATED]), [1], null],
    ['a failed request shows the send error', fail('connection refused'), [1], 'Nachricht konnte nicht gesendet werden.'],
    ['a body that is not JSON shows the send error', text('<html>502</html>', 502), [1], 'Nachricht konnte nicht gesendet werden.'],
  ])('%s', async (_, answer, shown, error) => {
    const backend = installBackend({ 'GET /shoutbox': json({ messages: [FIRST] }), 'POST /shoutbox': answer })
    const { result } = renderShoutbox()
    await settle()
    await act(async () => {
      await result.current.sendMessage('neu')
    })
    expect(backend.requestsTo('POST /shoutbox').map((r) => r.body)).toEqual([{ content: 'neu' }])
    expect(ids(result.current.messages)).toEqual(shown)
    expect(result.current.error).toBe(error)
    expect(result.current.sending).toBe(false)
  })

  it.each(['', '   ', '\n\t'])('sends nothing for the blank text %j', async (blank) => {
    const backend = installBackend({ 'GET /shoutbox': json({ messages: [] }) })
    const { result } = renderShoutbox()
    await settle()
    await act(async () => {
      await result.current.sendMessage(blank)
    })
    expect(backend.requestsTo('POST /shoutbox')).toEqual([])
    expect(result.current.sending).toBe(false)
  })

  it('is sending while the request runs and clears the last error when the next send starts', async () => {
    let release: (answer: BackendAnswer) => void = () => {}
    const replies: BackendAnswer[] = [json({ retry_after: 4 }, 429)]
    installBackend({
      'GET /shoutbox': json({ messages: [FIRST] }),
      'POST /shoutbox': () => replies.shift() ?? new Promise<BackendAnswer>((resolve) => (release = resolve)),
    })
    const { result } = renderShoutbox()
    await settle()
    await act(async () => {
      await result.current.sendMessage('eins')
    })
    expect(result.current.error).toBe('Bitte warte noch 4s')

    let done: Promise<void> = Promise.resolve()
    act(() => {
      done = result.current.sendMessage('zwei')
    })
    expect(result.current.sending).toBe(true)
    expect(result.current.error).toBeNull()

    // A poll while the send runs leaves the error line alone.
    await settle(SHOUTBOX_POLL_MS)
    expect(result.current.sending).toBe(true)

    release(json({ message: wireShout({ id: 4, content: 'zwei' }) }))
    await act(async () => {
      await done
    })
    expect(result.current.sending).toBe(false)
    expect(ids(result.current.messages)).toEqual([1, 4])
  })

  it('does not show a message twice when a poll brought it first', async () => {
    const created = wireShout({ id: 3, content: 'neu' })
    let release: (answer: BackendAnswer) => void = () => {}
    const backend = listBackend(json({ messages: [FIRST] }), json({ messages: [FIRST, created] }))
    backend.route({ 'POST /shoutbox': () => new Promise<BackendAnswer>((resolve) => (release = resolve)) })
    const { result } = renderShoutbox()
    await settle()
    let done: Promise<void> = Promise.resolve()
    act(() => {
      done = result.current.sendMessage('neu')
    })
    await settle(SHOUTBOX_POLL_MS)
    release(json({ message: created }, 201))
    await act(async () => {
      await done
    })
    expect(ids(result.current.messages)).toEqual([1, 3])
  })

  it('keeps an error when a poll arrives', async () => {
    installBackend({ 'GET /shoutbox': json({ messages: [FIRST] }), 'POST /shoutbox': fail('offline') })
    const { result } = renderShoutbox()
    await settle()
    await act(async () => {
      await result.current.sendMessage('neu')
    })
    await settle(2 * SHOUTBOX_POLL_MS)
    expect(result.current.error).toBe('Nachricht konnte nicht gesendet werden.')
    expect(consoleError).toHaveBeenCalledWith(expect.stringContaining('Shoutbox send failed: offline'))
  })
})

describe('useShoutbox deleteMessage', () => {
  it.each<[string, BackendAnswer, number[], string | null]>([
    ['an accepted delete removes it', json({ ok: true }), [2], null],
    ['a refused delete removes it too', json({ ok: false, message: 'Nur für das Team.' }, 403), [2], null],
    ['an error page removes it too', text('<html>500</html>', 500), [2], null],
    ['a failed request keeps it', fail('connection refused'), [1, 2], 'Delete failed: connection refused'],
  ])('%s', async (_, answer, shown, line) => {
    const backend = installBackend({ 'GET /shoutbox': json({ messages: [FIRST, SECOND] }), 'DELETE /shoutbox/1': answer })
    const { result } = renderShoutbox()
    await settle()
    await act(async () => {
      await result.current.deleteMessage(1)
    })
    const sent = backend.requestsTo('DELETE /shoutbox/1')
    expect(sent).toHaveLength(1)
    expect(sent[0].headers.authorization).toBe('Bearer tok-a')
    expect(ids(result.current.messages)).toEqual(shown)
    if (line === null) expect(consoleError).not.toHaveBeenCalled()
    else expect(consoleError).toHaveBeenCalledWith(line)
  })

  it('keeps the message while the request has not been answered', async () => {
    installBackend({ 'GET /shoutbox': json({ messages: [FIRST, SECOND] }), 'DELETE /shoutbox/1': hang })
    const { result } = renderShoutbox()
    await settle()
    act(() => {
      void result.current.deleteMessage(1)
    })
    await settle(100)
    expect(ids(result.current.messages)).toEqual([1, 2])
  })
})
