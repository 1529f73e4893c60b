// "download_state.json": the download that has not finished yet, kept across runs for resumption.
import { Store } from '../../native'
import type { DownloadJob } from './clients'

export const DOWNLOAD_STATE_FILE = 'download_state.json'
export const ACTIVE_DOWNLOAD_KEY = 'active_download'

export function openDownloadState(): Promise<Store> {
  return Store.load(DOWNLOAD_STATE_FILE, { autoSave: true })
}

/** A stored job that can be resumed: an object with a manifest URL and an install folder (both texts). */
export function asDownloadJob(value: unknown): DownloadJob | null {
  if (typeof value !== 'object' || value === null || Array.isArray(value)) return null
  const record = value as Record<string, unknown>
  if (typeof record.manifestUrl !== 'string' || typeof record.installPath !== 'string') return null
  const job: DownloadJob = { manifestUrl: record.manifestUrl, installPath: record.installPath }
  if (typeof record.client === 'string') job.client = record.client
  if (typeof record.variant === 'string') job.variant = record.variant
  return job
}
