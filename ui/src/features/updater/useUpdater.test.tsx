import { act, renderHook, waitFor } from '@testing-library/react'
import { beforeEach, describe, expect, it, vi, type MockInstance } from 'vitest'
import type { DownloadEvent, UpdateMetadata } from '../../native/updater'
import { installFakeInternals, type CommandTable, type FakeInternals } from '../../test/fakeInternals'
import { useUpdater } from './useUpdater'

const CHECK = 'plugin:updater|check'
const INSTALL = 'plugin:updater|download_and_install'
const RESTART = 'plugin:process|restart'

const RELEASE: UpdateMetadata = {
  rid: 3,
  available: true,
  currentVersion: '1.0.3',
  version: '1.0.4',
  date: '2025-05-01T12:00:00Z',
  body: 'Fehlerbehebungen',
  rawJson: { version: 'v1.0.4' },
}

function deferred<T = unknown>() {
  let resolve!: (value: T) => void
  let reject!: (reason: unknown) => void
  const promise = new Promise<T>((res, rej) => {
    resolve = res
    reject = rej
  })
  return { promise, resolve, reject }
}

let errors: MockInstance
let infos: MockInstance

beforeEach(() => {
  errors = vi.spyOn(console, 'error').mockImplementation(() => {})
  infos = vi.spyOn(console, 'log').mockImplementation(() => {})
})

/** The hook over a fake bridge whose commands answer from `table`. */
function start(table: CommandTable, options: { strict?: boolean } = {}) {
  const fake = installFakeInternals({ [RESTART]: null, ...table })
  const hook = renderHook(() => useUpdater(), { reactStrictMode: options.strict ?? false })
  return { fake, ...hook }
}

/** The hook with a release on offer and an install the test drives: events, then resolve or reject. */
async function offered(table: CommandTable = {}) {
  const install = deferred()
  const started = start({ [CHECK]: RELEASE, [INSTALL]: () => install.promise, ...table })
  await waitFor(() => expect(started.result.current.checkStatus).toBe('update-available'))
  return { ...started, install }
}

/** Presses install and waits for the native call; returns the callback id that progress goes to. */
async function pressInstall(setup: Awaited<ReturnType<typeof offered>>) {
  act(() => {
    void setup.result.current.installUpdate()
  })
  await waitFor(() => expect(setup.fake.callsTo(INSTALL)).toHaveLength(1))
  return setup.fake.callsTo(INSTALL)[0].onEvent as number
}

function send(fake: FakeInternals, id: number, step: DownloadEvent) {
  act(() => fake.runCallback(id, step))
}

describe('useUpdater: the check at start', () => {
  it('starts as checking, with nothing offered, while the check is open', () => {
    const { result, fake } = start({ [CHECK]: () => new Promise(() => {}) })
    expect(result.current).toMatchObject({
      checkStatus: 'checking',
      updateAvailable: false,
      updateInfo: null,
      downloading: false,
      progress: 0,
      installError: null,
    })
    expect(fake.callsTo(CHECK)).toEqual([{}])
  })

  it.each<[string, unknown, { status: string; available: boolean; version: string | null; line: string | null }]>([
    ['no newer release', null, { status: 'up-to-date', available: false, version: null, line: null }],
    [
      'a handle that is not available',
      { ...RELEASE, available: false },
      { status: 'up-to-date', available: false, version: null, line: null },
    ],
    [
      'a newer release',
      RELEASE,
      { status: 'update-available', available: true, version: '1.0.4', line: 'Update verfügbar: 1.0.4' },
    ],
  ])('%s', async (_, answer, expected) => {
    const { result } = start({ [CHECK]: answer })
    await waitFor(() => expect(result.current.checkStatus).toBe(expected.status))
    expect(result.current.updateAvailable).toBe(expected.available)
    expect(result.current.updateInfo?.version ?? null).toBe(expected.version)
    expect(result.current.downloading).toBe(false)
    if (expected.line === null) expect(infos).not.toHaveBeenCalled()
    else expect(infos).toHaveBeenCalledWith(expected.line)
    expect(errors).not.toHaveBeenCalled()
  })

  it.each([
    ['an unreachable endpoint', 'Could not connect to server'],
    ['an invalid manifest', 'the release manifest is invalid: pub_date is not an RFC 3339 date-time'],
  ])('%s: error, one console line, nothing offered', async (_, reason) => {
    const { result } = start({
      [CHECK]: () => {
        throw reason
      },
    })
    await waitFor(() => expect(result.current.checkStatus).toBe('error'))
    expect(errors.mock.calls).toEqual([[`Update check failed: ${reason}`]])
    expect(result.current.updateAvailable).toBe(false)
    expect(result.current.updateInfo).toBeNull()
  })

  it('checks once per run, also when effects run twice, and never again', async () => {
    const { result, fake, rerender } = start({ [CHECK]: null }, { strict: true })
    await waitFor(() => expect(result.current.checkStatus).toBe('up-to-date'))
    rerender()
    await act(async () => {})
    expect(fake.callsTo(CHECK)).toHaveLength(1)
  })
})

describe('useUpdater: installing', () => {
  it('does nothing without an offered release', async () => {
    const { result, fake } = start({ [CHECK]: null, [INSTALL]: null })
    await waitFor(() => expect(result.current.checkStatus).toBe('up-to-date'))
    await act(() => result.current.installUpdate())
    expect(fake.callsTo(INSTALL)).toHaveLength(0)
    expect(result.current.downloading).toBe(false)
  })

  it('downloads the offered release by its id and shows the download', async () => {
    const setup = await offered()
    const id = await pressInstall(setup)
    expect(setup.fake.callsTo(INSTALL)[0]).toEqual({ rid: RELEASE.rid, onEvent: id })
    expect(setup.result.current.downloading).toBe(true)
    expect(setup.result.current.progress).toBe(0)
  })

  it.each<[string, DownloadEvent[], number[]]>([
    [
      'a known size',
      [
        { event: 'Started', data: { contentLength: 1000 } },
        { event: 'Progress', data: { chunkLength: 250 } },
        { event: 'Progress', data: { chunkLength: 250 } },
        { event: 'Progress', data: { chunkLength: 500 } },
        { event: 'Finished' },
      ],
      [0, 25, 50, 100, 100],
    ],
    [
      'whole per cent, rounded',
      [
        { event: 'Started', data: { contentLength: 3 } },
        { event: 'Progress', data: { chunkLength: 1 } },
        { event: 'Progress', data: { chunkLength: 1 } },
        { event: 'Progress', data: { chunkLength: 1 } },
        { event: 'Finished' },
      ],
      [0, 33, 67, 100, 100],
    ],
    [
      'no size: 0 until finished',
      [
        { event: 'Started', data: { contentLength: null } },
        { event: 'Progress', data: { chunkLength: 4096 } },
        { event: 'Progress', data: { chunkLength: 4096 } },
        { event: 'Finished' },
      ],
      [0, 0, 0, 100],
    ],
    [
      'a size of 0 counts as none',
      [
        { event: 'Started', data: { contentLength: 0 } },
        { event: 'Progress', data: { chunkLength: 10 } },
        { event: 'Finished' },
      ],
      [0, 0, 100],
    ],
    [
      'more bytes than announced stay at 100',
      [
        { event: 'Started', data: { contentLength: 100 } },
        { event: 'Progress', data: { chunkLength: 150 } },
      ],
      [0, 100],
    ],
  ])('progress with %s', async (_, steps, expected) => {
    const setup = await offered()
    const id = await pressInstall(setup)
    const seen = steps.map((step) => {
      send(setup.fake, id, step)
      return setup.result.current.progress
    })
    expect(seen).toEqual(expected)
    expect(setup.result.current.downloading).toBe(true)
  })

  it('restarts the launcher once the install has gone through, and stays downloading', async () => {
    const setup = await offered()
    const id = await pressInstall(setup)
    send(setup.fake, id, { event: 'Started', data: { contentLength: 10 } })
    send(setup.fake, id, { event: 'Progress', data: { chunkLength: 10 } })
    send(setup.fake, id, { event: 'Finished' })
    expect(setup.fake.callsTo(RESTART)).toHaveLength(0)
    await act(async () => setup.install.resolve(null))
    await waitFor(() => expect(setup.fake.callsTo(RESTART)).toHaveLength(1))
    expect(setup.result.current.downloading).toBe(true)
    expect(errors).not.toHaveBeenCalled()
  })

  it.each<[string, DownloadEvent[], 'install' | 'restart', string, number]>([
    ['a signature by another key', [], 'install', 'the signature was made with another key', 0],
    [
      'a truncated download',
      [
        { event: 'Started', data: { contentLength: 1000 } },
        { event: 'Progress', data: { chunkLength: 400 } },
      ],
      'install',
      'transfer closed with 600 bytes remaining to read',
      40,
    ],
    [
      'a tampered package after the whole download',
      [
        { event: 'Started', data: { contentLength: 8 } },
        { event: 'Progress', data: { chunkLength: 8 } },
        { event: 'Finished' },
      ],
      'install',
      'the signature does not verify the package',
      100,
    ],
    ['a restart that fails', [{ event: 'Finished' }], 'restart', 'could not start the launcher again', 100],
  ])('%s: back to the offer with one console line', async (_, steps, failing, reason, progress) => {
    const setup = await offered({
      [RESTART]: () => {
        throw reason
      },
    })
    const offer = setup.result.current.updateInfo
    const id = await pressInstall(setup)
    for (const step of steps) send(setup.fake, id, step)
    await act(async () => {
      if (failing === 'install') setup.install.reject(reason)
      else setup.install.resolve(null)
    })
    await waitFor(() => expect(setup.result.current.downloading).toBe(false))
    expect(errors.mock.calls).toEqual([[`Update install failed: ${reason}`]])
    expect(setup.result.current).toMatchObject({
      updateAvailable: true,
      checkStatus: 'update-available',
      progress,
      installError: reason,
    })
    expect(setup.result.current.updateInfo).toBe(offer)
    expect(setup.fake.callsTo(RESTART)).toHaveLength(failing === 'restart' ? 1 : 0)
    expect(setup.fake.hasCallback(id)).toBe(false)
  })

  it('ignores a second press while an install runs, and allows one after a failure', async () => {
    const setup = await offered()
    await pressInstall(setup)
    await act(async () => {
      void setup.result.current.installUpdate()
    })
    expect(setup.fake.callsTo(INSTALL)).toHaveLength(1)

    await act(async () => setup.install.reject('Could not connect to server'))
    await waitFor(() => expect(setup.result.current.downloading).toBe(false))
    expect(setup.result.current.installError).toBe('Could not connect to server')
    setup.fake.answer({ [INSTALL]: () => new Promise(() => {}) })
    await act(async () => {
      void setup.result.current.installUpdate()
    })
    await waitFor(() => expect(setup.fake.callsTo(INSTALL)).toHaveLength(2))
    expect(setup.result.current.downloading).toBe(true)
    expect(setup.result.current.installError).toBeNull()
  })
})
