// The self-updater plugin: check for a newer release and install it.
//
// Native side: `plugin:updater|check` {} answers null (no newer release, or the endpoint answered 204) or the
// handle below; `plugin:updater|download_and_install` {rid, onEvent} streams the package, reporting to the page
// callback `onEvent`, then checks its minisign signature and starts the installer it carries, and the launcher
// ends with exit code 0. Both reject with one error text when anything fails; then nothing is installed.
import { invoke, transformCallback, unregisterCallback } from './core'

/** What check answers when a newer release exists. */
export interface UpdateMetadata {
  /** Resource id that names this release for downloadAndInstall. */
  rid: number
  available: boolean
  currentVersion: string
  version: string
  date?: string | null
  body?: string | null
  rawJson?: Record<string, unknown>
}

/** Progress of downloadAndInstall, in this order: one Started, a Progress per chunk, one Finished. */
export type DownloadEvent =
  | { event: 'Started'; data: { contentLength?: number | null } }
  | { event: 'Progress'; data: { chunkLength: number } }
  | { event: 'Finished' }

export class Update {
  readonly rid: number
  readonly available: boolean
  readonly currentVersion: string
  readonly version: string
  readonly date: string | null
  readonly body: string | null
  readonly rawJson: Record<string, unknown>

  constructor(metadata: UpdateMetadata) {
    this.rid = metadata.rid
    this.available = metadata.available
    this.currentVersion = metadata.currentVersion
    this.version = metadata.version
    this.date = metadata.date ?? null
    this.body = metadata.body ?? null
    this.rawJson = metadata.rawJson ?? {}
  }

  /**
   * Downloads the release, checks its signature and installs it. `onEvent` is run for each progress step; native
   * code calls it through a page callback whose id travels as `onEvent`. On success the launcher ends while the
   * installer replaces it and starts the new version, so the promise does not settle; it rejects with the error
   * text of a failed download, a status error, a signature that does not verify or an installer that could not
   * be started.
   */
  async downloadAndInstall(onEvent?: (progress: DownloadEvent) => void): Promise<void> {
    const callbackId = transformCallback<DownloadEvent>((progress) => onEvent?.(progress))
    try {
      await invoke<void>('plugin:updater|download_and_install', { rid: this.rid, onEvent: callbackId })
    } finally {
      unregisterCallback(callbackId)
    }
  }
}

/** Asks the update endpoint for a newer release: resolves with it, or with null when there is none. */
export async function check(): Promise<Update | null> {
  const metadata = await invoke<UpdateMetadata | null>('plugin:updater|check', {})
  return metadata === null || metadata === undefined ? null : new Update(metadata)
}
