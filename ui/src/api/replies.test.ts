import { describe, expect, it, vi } from 'vitest'
import { errorText, logFailure } from './log'
import { hasField, isOkReply, isSuccessReply, isSuccessStatus, messageOf } from './replies'

describe('success tests', () => {
  it.each([
    [{ ok: true }, true],
    [{ ok: true, data: {} }, true],
    [{ ok: false }, false],
    [{ ok: 'true' }, false],
    [{ ok: 1 }, false],
    [{ success: true }, false],
    [[{ ok: true }], false],
    [null, false],
    ['ok', false],
  ])('isOkReply(%j) -> %s', (body, expected) => {
    expect(isOkReply(body)).toBe(expected)
  })

  it.each([
    [{ success: true, data: [] }, true],
    [{ success: false }, false],
    [{ ok: true }, false],
    [null, false],
  ])('isSuccessReply(%j) -> %s', (body, expected) => {
    expect(isSuccessReply(body)).toBe(expected)
  })

  it.each([
    [{ messages: [] }, 'messages', true],
    [{ message: { id: 1 } }, 'message', true],
    [{ messages: null }, 'messages', false],
    [{ other: 1 }, 'messages', false],
    [[], 'messages', false],
  ])('hasField(%j, %s) -> %s', (body, key, expected) => {
    expect(hasField(body, key)).toBe(expected)
  })

  it.each([
    [199, false],
    [200, true],
    [201, true],
    [299, true],
    [300, false],
    [401, false],
    [500, false],
  ])('isSuccessStatus(%i) -> %s', (status, expected) => {
    expect(isSuccessStatus(status)).toBe(expected)
  })

  it.each([
    [{ message: 'Falsches Passwort' }, 'Falsches Passwort'],
    [{ message: '' }, null],
    [{ message: 42 }, null],
    [{}, null],
    [null, null],
  ])('messageOf(%j) -> %s', (body, expected) => {
    expect(messageOf(body)).toBe(expected)
  })
})

describe('console lines', () => {
  it.each([
    ['a plugin text', 'connection refused', 'Me fetch failed: connection refused'],
    ['an Error', new SyntaxError('Unexpected token <'), 'Me fetch failed: SyntaxError: Unexpected token <'],
    ['an object', { code: 5 }, 'Me fetch failed: {"code":5}'],
    ['undefined', undefined, 'Me fetch failed: undefined'],
  ])('writes one line for %s', (_, error, line) => {
    const spy = vi.spyOn(console, 'error').mockImplementation(() => {})
    logFailure('Me fetch failed:', error)
    expect(spy).toHaveBeenCalledOnce()
    expect(spy).toHaveBeenCalledWith(line)
  })

  it('describes errors as text', () => {
    expect(errorText(new Error('x'))).toBe('Error: x')
  })
})
