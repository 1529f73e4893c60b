import { describe, expect, it } from 'vitest'
import { installFakeInternals } from '../test/fakeInternals'
import { invoke, isShell, transformCallback, unregisterCallback } from './core'

describe('invoke', () => {
  it('passes the command and its arguments and resolves with the result', async () => {
    const fake = installFakeInternals({
      check_realmlist: ({ clientPath }: { clientPath: string }) => ({
        found: true,
        value: clientPath,
        is_correct: false,
        expected: 'mop.quintara.example',
      }),
    })
    await expect(invoke('check_realmlist', { clientPath: 'C:/Wow.exe', realmType: 'mop' })).resolves.toEqual({
      found: true,
      value: 'C:/Wow.exe',
      is_correct: false,
      expected: 'mop.quintara.example',
    })
    expect(fake.calls).toEqual([{ cmd: 'check_realmlist', payload: { clientPath: 'C:/Wow.exe', realmType: 'mop' } }])
  })

  it('sends an empty object when no arguments are given', async () => {
    const fake = installFakeInternals({ cancel_download: null })
    await expect(invoke('cancel_download')).resolves.toBeNull()
    expect(fake.callsTo('cancel_download')).toEqual([{}])
  })

  it('passes raw bytes through unchanged', async () => {
    const fake = installFakeInternals({ upload: (bytes: Uint8Array) => bytes.length })
    await expect(invoke('upload', new Uint8Array([1, 2, 3]))).resolves.toBe(3)
    expect(fake.callsTo('upload')[0]).toEqual(new Uint8Array([1, 2, 3]))
  })

  it.each([
    ['an error string', 'cancelled'],
    ['a German error text', 'Fehler beim Lesen von Config.wtf: Permission denied (os error 13)'],
  ])('rejects with the command error unchanged (%s)', async (_, text) => {
    installFakeInternals({
      download_client: () => {
        throw text
      },
    })
    await expect(invoke('download_client', { manifestUrl: 'x', installPath: 'y' })).rejects.toBe(text)
  })

  it('rejects with a clear error when the shell bridge is missing', async () => {
    expect(isShell()).toBe(false)
    await expect(invoke('greet', { name: 'x' })).rejects.toThrow(/__QH_INTERNALS__ is missing/)
  })
})

describe('callbacks', () => {
  it('registers a callback that native code runs, and drops it again', () => {
    const fake = installFakeInternals()
    const seen: unknown[] = []
    const id = transformCallback<{ n: number }>((payload) => seen.push(payload))
    expect(typeof id).toBe('number')
    fake.runCallback(id, { n: 1 })
    fake.runCallback(id, { n: 2 })
    unregisterCallback(id)
    fake.runCallback(id, { n: 3 })
    expect(seen).toEqual([{ n: 1 }, { n: 2 }])
    expect(fake.hasCallback(id)).toBe(false)
  })

  it('drops a one-shot callback after its first run', () => {
    const fake = installFakeInternals()
    const seen: unknown[] = []
    const id = transformCallback((payload) => seen.push(payload), true)
    fake.runCallback(id, 'a')
    fake.runCallback(id, 'b')
    expect(seen).toEqual(['a'])
  })

  it('throws on registration without the shell, and ignores unregistration', () => {
    expect(() => transformCallback(() => {})).toThrow(/__QH_INTERNALS__ is missing/)
    expect(() => unregisterCallback(1)).not.toThrow()
  })
})
