import { act, renderHook, waitFor } from '@testing-library/react'
import { StrictMode, type ReactNode } from 'react'
import { describe, expect, it, vi } from 'vitest'
import type { DownloadJob } from './clients'
import type { DownloadProgress } from './commands'
import { deferred, installFakeNative, quietConsole, type Deferred, type StoreFiles } from './testing/fakeNative'
import { useClientDownload, type DownloadOutcome } from './useClientDownload'

const URL_MOP = 'http://127.0.0.1:9/files/clients/mop/5.4.8/full/manifest.json'
const FOLDER = '/games/mop'
const MiB = 1024 * 1024
const JOB: DownloadJob = { manifestUrl: URL_MOP, installPath: FOLDER, client: 'mop', variant: 'full' }

const downloading = (bytes: number, total = 100 * MiB, partIndex = 0): DownloadProgress => ({
  partIndex,
  partsTotal: 3,
  partName: `client.7z.00${partIndex + 1}`,
  overallBytesDownloaded: bytes,
  overallBytesTotal: total,
  phase: 'downloading',
})
const phase = (name: DownloadProgress['phase'], bytes = 100 * MiB): DownloadProgress => ({
  ...downloading(bytes),
  partIndex: 3,
  partName: '',
  phase: name,
})

/**
 * The hook over a fake native side whose download_client calls wait on promises the test settles. With `read`, the
 * store answers a read with what the file held when it was asked, once `read` has resolved.
 */
function setup(stored: Record<string, unknown> = {}, { strict = false, read }: { strict?: boolean; read?: Promise<void> } = {}) {
  const files: StoreFiles = { 'download_state.json': { ...stored } }
  const downloads: Deferred<null>[] = []
  const native = installFakeNative(files, {
    download_client: () => {
      const call = deferred<null>()
      downloads.push(call)
      return call.promise
    },
    cancel_download: null,
  })
  if (read !== undefined) {
    const get = native.store.commands['plugin:store|get'] as (payload: unknown) => unknown
    native.answer({
      'plugin:store|get': (payload: unknown) => {
        const answer = get(payload)
        return read.then(() => answer)
      },
    })
  }
  const wrapper = strict ? ({ children }: { children: ReactNode }) => <StrictMode>{children}</StrictMode> : undefined
  const hook = renderHook(() => useClientDownload(), { wrapper })
  const ready = () => waitFor(() => expect(native.listenerCount('download-progress')).toBe(1))
  const fire = async (payload: DownloadProgress) => {
    act(() => native.fire('download-progress', payload))
    await waitFor(() => expect(hook.result.current.progress).toEqual(payload))
  }
  return { native, files, downloads, hook, result: hook.result, ready, fire }
}

type Setup = ReturnType<typeof setup>

/** A started download: settles with its outcome. */
interface Started {
  settled: Promise<DownloadOutcome>
}

/** Starts a download of `job` and waits until its native call was made. */
async function start(s: Setup, job: DownloadJob = JOB): Promise<Started> {
  const calls = s.downloads.length
  let settled!: Promise<DownloadOutcome>
  const { manifestUrl, installPath, ...meta } = job
  act(() => {
    settled = s.result.current.startDownload(manifestUrl, installPath, meta)
  })
  await waitFor(() => expect(s.downloads).toHaveLength(calls + 1))
  return { settled }
}

async function settle(started: Started): Promise<DownloadOutcome> {
  let outcome!: DownloadOutcome
  await act(async () => {
    outcome = await started.settled
  })
  return outcome
}

describe('useClientDownload at start', () => {
  it('offers a stored job and listens once for the whole run', async () => {
    const s = setup({ active_download: JOB }, { strict: true })
    await s.ready()
    await waitFor(() => expect(s.result.current.pendingResume).toEqual(JOB))
    expect(s.result.current).toMatchObject({ progress: null, error: null, running: false, speedBps: 0 })
    await act(async () => {})
    expect(s.native.listenerCount('download-progress')).toBe(1)
    s.hook.unmount()
    await waitFor(() => expect(s.native.listenerCount('download-progress')).toBe(0))
  })

  it.each([
    ['nothing stored', {}],
    ['a record without a manifest URL', { active_download: { installPath: FOLDER } }],
    ['a record that is not an object', { active_download: 'x' }],
  ])('offers nothing with %s', async (_name, stored) => {
    const s = setup(stored)
    await s.ready()
    expect(s.result.current.pendingResume).toBeNull()
  })

  const OLDER: DownloadJob = { manifestUrl: URL_MOP, installPath: '/games/old', client: 'mop', variant: 'full' }
  it.each<[string, (d: Deferred<null>) => void, DownloadJob | null]>([
    ['finishes', (d) => d.resolve(null), null],
    ['is cancelled', (d) => d.reject('cancelled'), JOB],
    ['fails', (d) => d.reject('Fehler beim Entpacken: exit code 2'), null],
  ])('a late read of the state file changes nothing when a download started meanwhile and %s', async (_, finish, pending) => {
    const read = deferred<void>()
    const s = setup({ active_download: OLDER }, { read: read.promise })
    await waitFor(() => expect(s.native.callsTo('plugin:store|get')).toHaveLength(1))
    const started = await start(s)
    finish(s.downloads[0])
    await settle(started)
    expect(s.result.current.pendingResume).toEqual(pending)

    await act(async () => read.resolve())
    await s.ready()
    expect(s.result.current.pendingResume).toEqual(pending)
  })

  it('listens even when the state file cannot be opened, and then stores nothing', async () => {
    const spy = quietConsole()
    const files: StoreFiles = {}
    const native = installFakeNative(files, { download_client: null })
    native.store.fail('load', 'no data folder')
    const { result } = renderHook(() => useClientDownload())
    await waitFor(() => expect(native.listenerCount('download-progress')).toBe(1))
    expect(spy).toHaveBeenCalledWith('Download-Status laden fehlgeschlagen: no data folder')
    let outcome!: DownloadOutcome
    await act(async () => {
      outcome = await result.current.startDownload(URL_MOP, FOLDER, { client: 'mop', variant: 'full' })
    })
    expect(outcome).toBe('done')
    expect(native.callsTo('plugin:store|set')).toHaveLength(0)
    expect(files).toEqual({})
  })
})

describe('useClientDownload running a download', () => {
  it('stores the job, calls download_client with the two keys only and follows the events', async () => {
    const s = setup()
    await s.ready()
    await start(s)
    expect(s.result.current.running).toBe(true)
    expect(s.native.callsTo('download_client')).toEqual([{ manifestUrl: URL_MOP, installPath: FOLDER }])
    expect(s.files['download_state.json'].active_download).toEqual(JOB)
    expect(s.result.current.job).toEqual(JOB)

    await s.fire(downloading(10 * MiB))
    await s.fire(downloading(60 * MiB, 100 * MiB, 1))
    await s.fire(phase('extracting'))
    expect(s.result.current.running).toBe(true)
  })

  it('measures the speed from downloading events only, at most every 0.3 s', async () => {
    const now = vi.spyOn(performance, 'now')
    const s = setup()
    await s.ready()
    await start(s)
    now.mockReturnValue(1000)
    await s.fire(downloading(0))
    expect(s.result.current.speedBps).toBe(0)
    now.mockReturnValue(1200)
    await s.fire(downloading(500_000))
    expect(s.result.current.speedBps).toBe(0)
    now.mockReturnValue(1500)
    await s.fire(downloading(MiB))
    expect(s.result.current.speedBps).toBe(2 * MiB)
    now.mockReturnValue(5000)
    await s.fire(phase('extracting'))
    expect(s.result.current.speedBps).toBe(2 * MiB)
    now.mockReturnValue(5100)
    await s.fire(downloading(3 * MiB))
    // The sample stayed at 1.5 s and 1 MiB: 2 MiB in 3.6 s.
    expect(s.result.current.speedBps).toBeCloseTo((2 * MiB) / 3.6, 6)
  })

  it.each<[string, (d: Deferred<null>) => void, DownloadOutcome, string | null, boolean, boolean]>([
    // name, settle, outcome, error, pending offered, job kept in the file
    ['success', (d) => d.resolve(null), 'done', null, false, false],
    ['a cancel', (d) => d.reject('cancelled'), 'cancelled', null, true, true],
    [
      'a native failure',
      (d) => d.reject('Manifest konnte nicht geladen werden: HTTP 404'),
      'failed',
      'Manifest konnte nicht geladen werden: HTTP 404',
      false,
      true,
    ],
    ['a rejection that is not a text', (d) => d.reject(new Error('boom')), 'failed', 'Download fehlgeschlagen.', false, true],
    ['"Cancelled" in another case', (d) => d.reject('Cancelled'), 'failed', 'Cancelled', false, true],
  ])('ends after %s', async (_name, finish, outcome, error, pending, kept) => {
    const s = setup()
    await s.ready()
    const started = await start(s)
    await s.fire(downloading(40 * MiB))
    finish(s.downloads[0])
    expect(await settle(started)).toBe(outcome)
    expect(s.result.current.running).toBe(false)
    expect(s.result.current.error).toBe(error)
    expect(s.result.current.pendingResume).toEqual(pending ? JOB : null)
    expect('active_download' in s.files['download_state.json']).toBe(kept)
    // The last payload stays.
    expect(s.result.current.progress).toEqual(downloading(40 * MiB))
  })

  it('ends the same whether the last event comes before or after the settlement', async () => {
    const s = setup()
    await s.ready()
    const first = await start(s)
    s.downloads[0].resolve(null)
    await settle(first)
    await s.fire(phase('done'))
    const afterwards = { ...s.result.current }

    const second = await start(s)
    await s.fire(phase('done'))
    s.downloads[1].resolve(null)
    await settle(second)
    expect(s.result.current).toMatchObject({
      progress: afterwards.progress,
      running: false,
      error: null,
      pendingResume: null,
    })
  })

  it('resets error and progress at the next start but keeps the speed until a new measurement', async () => {
    const now = vi.spyOn(performance, 'now')
    const s = setup()
    await s.ready()
    const first = await start(s)
    now.mockReturnValue(0)
    await s.fire(downloading(0))
    now.mockReturnValue(1000)
    await s.fire(downloading(MiB))
    s.downloads[0].reject('Verbindung abgebrochen')
    await settle(first)
    expect(s.result.current.error).toBe('Verbindung abgebrochen')

    await start(s, { ...JOB, client: 'legion', variant: 'minimal' })
    expect(s.result.current).toMatchObject({ error: null, progress: null, running: true, speedBps: MiB })
    expect(s.result.current.job).toEqual({ ...JOB, client: 'legion', variant: 'minimal' })
    // The new download's first event only takes a sample.
    now.mockReturnValue(2000)
    await s.fire(downloading(5 * MiB))
    expect(s.result.current.speedBps).toBe(MiB)
  })

  it('starts no second download while one runs', async () => {
    const s = setup()
    await s.ready()
    await start(s)
    let second!: DownloadOutcome
    await act(async () => {
      second = await s.result.current.startDownload(URL_MOP, '/elsewhere', {})
    })
    expect(second).toBe('busy')
    expect(s.native.callsTo('download_client')).toHaveLength(1)
    expect(s.files['download_state.json'].active_download).toEqual(JOB)
  })

  it('asks the native side to cancel and leaves the rest to its answer', async () => {
    const s = setup()
    await s.ready()
    await start(s)
    act(() => s.result.current.cancelDownload())
    await waitFor(() => expect(s.native.callsTo('cancel_download')).toEqual([{}]))
    expect(s.result.current.running).toBe(true)
    expect(s.result.current.pendingResume).toBeNull()
  })

  it.each<[string, 'set' | 'delete' | 'cancel', string]>([
    ['storing the job', 'set', 'Download-Status speichern fehlgeschlagen: disk full'],
    ['deleting the job', 'delete', 'Download-Status löschen fehlgeschlagen: disk full'],
    ['cancelling', 'cancel', 'Abbrechen fehlgeschlagen: disk full'],
  ])('writes a failure of %s to the console and goes on', async (_name, failing, line) => {
    const spy = quietConsole()
    const s = setup()
    await s.ready()
    if (failing === 'cancel') {
      s.native.answer({
        cancel_download: () => {
          throw 'disk full'
        },
      })
    } else {
      s.native.store.fail(failing, 'disk full')
    }
    const started = await start(s)
    if (failing === 'cancel') act(() => s.result.current.cancelDownload())
    s.downloads[0].resolve(null)
    expect(await settle(started)).toBe('done')
    await waitFor(() => expect(spy).toHaveBeenCalledWith(line))
    expect(s.result.current.running).toBe(false)
  })
})

describe('useClientDownload pending job', () => {
  it('resumes the stored job with its client and variant until it succeeds', async () => {
    const stored = { ...JOB, client: 'legion', variant: 'minimal' }
    const s = setup({ active_download: stored })
    await s.ready()
    await waitFor(() => expect(s.result.current.pendingResume).toEqual(stored))

    let resumed!: Promise<DownloadOutcome | null>
    act(() => {
      resumed = s.result.current.resumePending()
    })
    expect(s.result.current.running).toBe(true)
    await waitFor(() => expect(s.downloads).toHaveLength(1))
    expect(s.native.callsTo('download_client')).toEqual([{ manifestUrl: URL_MOP, installPath: FOLDER }])
    expect(s.files['download_state.json'].active_download).toEqual(stored)
    expect(s.result.current.pendingResume).toEqual(stored)

    // Cancelled again: the same job is offered again.
    s.downloads[0].reject('cancelled')
    await act(async () => {
      expect(await resumed).toBe('cancelled')
    })
    expect(s.result.current.pendingResume).toEqual(stored)

    act(() => {
      resumed = s.result.current.resumePending()
    })
    await waitFor(() => expect(s.downloads).toHaveLength(2))
    s.downloads[1].resolve(null)
    await act(async () => {
      expect(await resumed).toBe('done')
    })
    expect(s.result.current.pendingResume).toBeNull()
    expect(s.files['download_state.json']).toEqual({})
  })

  it('resumes nothing when nothing is pending', async () => {
    const s = setup()
    await s.ready()
    let resumed!: DownloadOutcome | null
    await act(async () => {
      resumed = await s.result.current.resumePending()
    })
    expect(resumed).toBeNull()
    expect(s.native.callsTo('download_client')).toHaveLength(0)
  })

  it('forgets the stored job when a download it did not start finishes, and keeps it for other phases', async () => {
    const s = setup({ active_download: JOB })
    await s.ready()
    await waitFor(() => expect(s.result.current.pendingResume).toEqual(JOB))
    await s.fire(downloading(5 * MiB))
    await s.fire(phase('extracting'))
    expect(s.result.current.pendingResume).toEqual(JOB)
    expect(s.files['download_state.json']).toEqual({ active_download: JOB })
    await s.fire(phase('done'))
    expect(s.result.current.pendingResume).toBeNull()
    await waitFor(() => expect(s.files['download_state.json']).toEqual({}))
  })

  it('forgets a dismissed job and deletes it from the file', async () => {
    const s = setup({ active_download: JOB })
    await s.ready()
    await waitFor(() => expect(s.result.current.pendingResume).toEqual(JOB))
    act(() => s.result.current.dismissPending())
    expect(s.result.current.pendingResume).toBeNull()
    await waitFor(() => expect(s.files['download_state.json']).toEqual({}))
    expect(s.native.callsTo('download_client')).toHaveLength(0)
  })

  it('keeps a failed job stored for the next start without offering it in this run', async () => {
    const s = setup()
    await s.ready()
    const started = await start(s)
    s.downloads[0].reject('Fehler beim Entpacken: exit code 2')
    await settle(started)
    expect(s.result.current.pendingResume).toBeNull()
    s.hook.unmount()

    // The next run finds it.
    const files = s.files
    const next = installFakeNative(files)
    const { result } = renderHook(() => useClientDownload())
    await waitFor(() => expect(next.listenerCount('download-progress')).toBe(1))
    expect(result.current.pendingResume).toEqual(JOB)
  })
})
