import { useCallback, useEffect, useRef, useState } from 'react'
import { errorText, logFailure } from '../../api'
import { processControl, updater } from '../../native'

/** Where the self-update check stands: "checking" until it settles, then one of the other three for the run. */
export type CheckStatus = 'checking' | 'update-available' | 'up-to-date' | 'error'

/** The release the check found; it names the version and installs itself. */
export type UpdateInfo = updater.Update

export interface Updater {
  updateAvailable: boolean
  updateInfo: UpdateInfo | null
  /** True while the package downloads, is checked and installs. */
  downloading: boolean
  /** Whole per cent of the package received, 0 to 100. */
  progress: number
  checkStatus: CheckStatus
  /** Why the last install press failed (the native side's reason), until the next press; null otherwise. */
  installError: string | null
  /** Downloads and installs the offered release, then restarts the launcher. Does nothing without an offer. */
  installUpdate: () => Promise<void>
}

/** Percent of `received` out of `total`, rounded; never above 100. */
function percentOf(received: number, total: number): number {
  return Math.min(100, Math.round((received / total) * 100))
}

/** A byte count from a progress event; anything that is not a positive number counts as none. */
function bytesOf(value: unknown): number {
  return typeof value === 'number' && Number.isFinite(value) && value > 0 ? value : 0
}

/**
 * The launcher's own update: asks once, when the caller mounts, whether a newer release is offered, and installs
 * it on request. Created once by App, signed in or not; the check is never repeated during the run.
 */
export function useUpdater(): Updater {
  const [checkStatus, setCheckStatus] = useState<CheckStatus>('checking')
  const [updateAvailable, setUpdateAvailable] = useState(false)
  const [updateInfo, setUpdateInfo] = useState<UpdateInfo | null>(null)
  const [downloading, setDownloading] = useState(false)
  const [progress, setProgress] = useState(0)
  const [installError, setInstallError] = useState<string | null>(null)
  // The check runs once per run, also when the development checks run effects twice.
  const checked = useRef(false)
  // One install at a time: a second press while one runs is ignored.
  const installing = useRef(false)

  useEffect(() => {
    if (checked.current) return
    checked.current = true
    setCheckStatus('checking')
    updater
      .check()
      .then((update) => {
        if (update !== null && update.available === true) {
          setUpdateAvailable(true)
          setUpdateInfo(update)
          setCheckStatus('update-available')
          console.log(`Update verfügbar: ${update.version}`)
        } else {
          setCheckStatus('up-to-date')
        }
      })
      .catch((error: unknown) => {
        logFailure('Update check failed:', error)
        setCheckStatus('error')
      })
  }, [])

  const installUpdate = useCallback(async () => {
    if (updateInfo === null || installing.current) return
    installing.current = true
    setInstallError(null)
    setDownloading(true)
    let received = 0
    let total = 0
    try {
      await updateInfo.downloadAndInstall((step) => {
        switch (step.event) {
          case 'Started':
            total = bytesOf(step.data?.contentLength)
            break
          case 'Progress':
            received += bytesOf(step.data?.chunkLength)
            if (total > 0) setProgress(percentOf(received, total))
            break
          case 'Finished':
            setProgress(100)
            break
        }
      })
      await processControl.restart()
    } catch (error: unknown) {
      // Nothing was installed: the strip offers the release again, with what it showed so far and the reason.
      logFailure('Update install failed:', error)
      setInstallError(errorText(error))
      setDownloading(false)
    } finally {
      installing.current = false
    }
  }, [updateInfo])

  return { updateAvailable, updateInfo, downloading, progress, checkStatus, installError, installUpdate }
}
