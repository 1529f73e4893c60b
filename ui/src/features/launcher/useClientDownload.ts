import { useCallback, useEffect, useRef, useState } from 'react'
import { logFailure } from '../../api'
import { listen, type Store, type UnlistenFn } from '../../native'
import type { DownloadJob } from './clients'
import {
  cancelDownload as cancelNativeDownload,
  downloadClient,
  DOWNLOAD_PROGRESS_EVENT,
  type DownloadProgress,
} from './commands'
import { ACTIVE_DOWNLOAD_KEY, asDownloadJob, openDownloadState } from './downloadState'
import { sampleSpeed, type SpeedSample } from './speedSample'

/** How a download ended; "busy" when another download was still running and nothing was started. */
export type DownloadOutcome = 'done' | 'cancelled' | 'failed' | 'busy'

export interface DownloadMeta {
  client?: string
  variant?: string
}

export interface ClientDownload {
  /** The last progress event, or null (reset when a download starts). */
  progress: DownloadProgress | null
  /** Failure text of the last download, or null. */
  error: string | null
  running: boolean
  speedBps: number
  /** The download offered for resumption. */
  pendingResume: DownloadJob | null
  /** The job of the download that `progress` belongs to: the last one started, until it is discarded. */
  job: DownloadJob | null
  /** Runs one download; resolves once it has settled and never rejects. */
  startDownload(manifestUrl: string, installPath: string, meta?: DownloadMeta): Promise<DownloadOutcome>
  cancelDownload(): void
  /** Starts the pending job again; resolves with its outcome, or null when nothing was pending. */
  resumePending(): Promise<DownloadOutcome | null>
  dismissPending(): void
}

interface Shown {
  progress: DownloadProgress | null
  speedBps: number
}

function nextFrame(callback: () => void): () => void {
  if (typeof window.requestAnimationFrame === 'function') {
    const id = window.requestAnimationFrame(callback)
    return () => window.cancelAnimationFrame(id)
  }
  const id = window.setTimeout(callback, 16)
  return () => window.clearTimeout(id)
}

/**
 * The client download: one listener for "download-progress" for as long as the caller is mounted, the running
 * download, its measured speed and the pending download kept in "download_state.json".
 *
 * Every event is taken into the speed measurement as it arrives; the screen state follows at most once per
 * animation frame, so that thousands of events a second do not mean thousands of renders.
 */
export function useClientDownload(): ClientDownload {
  const [shown, setShown] = useState<Shown>({ progress: null, speedBps: 0 })
  const [error, setError] = useState<string | null>(null)
  const [running, setRunning] = useState(false)
  const [pendingResume, setPendingResumeState] = useState<DownloadJob | null>(null)
  const [job, setJob] = useState<DownloadJob | null>(null)

  const store = useRef<Store | null>(null)
  const sample = useRef<SpeedSample | null>(null)
  const latest = useRef<Shown>({ progress: null, speedBps: 0 })
  const cancelFrame = useRef<(() => void) | null>(null)
  const runningNow = useRef(false)
  const pending = useRef<DownloadJob | null>(null)
  // How many downloads have started. The start's read of the state file is applied only when none started while
  // it was out: a download since then decides what is pending (nothing after it finished, itself after a cancel).
  const startedCount = useRef(0)

  const setPendingResume = useCallback((next: DownloadJob | null) => {
    pending.current = next
    setPendingResumeState(next)
  }, [])

  const flush = useCallback(() => {
    cancelFrame.current?.()
    cancelFrame.current = null
    setShown(latest.current)
  }, [])

  const onProgress = useCallback((payload: DownloadProgress) => {
    // A download this page did not start (one that ran on while the page was loaded again) has finished: the
    // job it was stored as is no longer pending.
    if (payload.phase === 'done' && !runningNow.current && pending.current !== null) {
      setPendingResume(null)
      store.current
        ?.delete(ACTIVE_DOWNLOAD_KEY)
        .catch((failure: unknown) => logFailure('Download-Status löschen fehlgeschlagen:', failure))
    }
    let speedBps = latest.current.speedBps
    if (payload.phase === 'downloading') {
      const step = sampleSpeed(sample.current, payload.overallBytesDownloaded, performance.now())
      sample.current = step.sample
      if (step.speedBps !== undefined) speedBps = step.speedBps
    }
    latest.current = { progress: payload, speedBps }
    if (cancelFrame.current === null) {
      cancelFrame.current = nextFrame(() => {
        cancelFrame.current = null
        setShown(latest.current)
      })
    }
  }, [setPendingResume])

  useEffect(() => {
    let disposed = false
    let unlisten: UnlistenFn | null = null
    const start = async () => {
      const startedBefore = startedCount.current
      try {
        const opened = await openDownloadState()
        if (disposed) return
        store.current = opened
        const stored = asDownloadJob(await opened.get(ACTIVE_DOWNLOAD_KEY))
        if (disposed) return
        if (stored !== null && startedCount.current === startedBefore) setPendingResume(stored)
      } catch (failure) {
        logFailure('Download-Status laden fehlgeschlagen:', failure)
      }
      if (disposed) return
      try {
        const stop = await listen<DownloadProgress>(DOWNLOAD_PROGRESS_EVENT, (event) => onProgress(event.payload))
        if (disposed) stop()
        else unlisten = stop
      } catch (failure) {
        logFailure('Download progress listen failed:', failure)
      }
    }
    void start()
    return () => {
      disposed = true
      unlisten?.()
      cancelFrame.current?.()
      cancelFrame.current = null
    }
  }, [onProgress, setPendingResume])

  const startDownload = useCallback(
    async (manifestUrl: string, installPath: string, meta: DownloadMeta = {}): Promise<DownloadOutcome> => {
      // The native side shares one cancel flag between downloads: never run two at once.
      if (runningNow.current) return 'busy'
      runningNow.current = true
      startedCount.current += 1
      sample.current = null
      latest.current = { progress: null, speedBps: latest.current.speedBps }
      flush()
      setError(null)
      setRunning(true)

      const started: DownloadJob = { manifestUrl, installPath, ...meta }
      setJob(started)
      const opened = store.current
      if (opened !== null) {
        try {
          await opened.set(ACTIVE_DOWNLOAD_KEY, started)
        } catch (failure) {
          logFailure('Download-Status speichern fehlgeschlagen:', failure)
        }
      }

      let outcome: DownloadOutcome
      try {
        await downloadClient(manifestUrl, installPath)
        outcome = 'done'
        setPendingResume(null)
        if (opened !== null) {
          try {
            await opened.delete(ACTIVE_DOWNLOAD_KEY)
          } catch (failure) {
            logFailure('Download-Status löschen fehlgeschlagen:', failure)
          }
        }
      } catch (reason) {
        const text = typeof reason === 'string' ? reason : 'Download fehlgeschlagen.'
        if (text === 'cancelled') {
          outcome = 'cancelled'
          setPendingResume({ ...started })
        } else {
          outcome = 'failed'
          setError(text)
        }
      }
      flush()
      runningNow.current = false
      setRunning(false)
      return outcome
    },
    [flush, setPendingResume],
  )

  const cancelDownload = useCallback(() => {
    cancelNativeDownload().catch((failure: unknown) => logFailure('Abbrechen fehlgeschlagen:', failure))
  }, [])

  const resumePending = useCallback(async (): Promise<DownloadOutcome | null> => {
    const resumed = pending.current
    if (resumed === null) return null
    const { manifestUrl, installPath, ...meta } = resumed
    return startDownload(manifestUrl, installPath, meta)
  }, [startDownload])

  const dismissPending = useCallback(() => {
    setJob(null)
    setPendingResume(null)
    const opened = store.current
    if (opened === null) return
    opened
      .delete(ACTIVE_DOWNLOAD_KEY)
      .catch((failure: unknown) => logFailure('Download-Status löschen fehlgeschlagen:', failure))
  }, [setPendingResume])

  return {
    progress: shown.progress,
    error,
    running,
    speedBps: shown.speedBps,
    pendingResume,
    job,
    startDownload,
    cancelDownload,
    resumePending,
    dismissPending,
  }
}
