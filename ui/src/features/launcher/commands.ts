// The launcher's own native commands for game clients and the download progress event.
import { invoke } from '../../native'
import type { ClientKey } from './clients'

/** Answer of check_realmlist. */
export interface RealmCheck {
  found: boolean
  value: string | null
  is_correct: boolean
  expected: string
}

export function checkRealmlist(clientPath: string, realmType: ClientKey): Promise<RealmCheck> {
  return invoke<RealmCheck>('check_realmlist', { clientPath, realmType })
}

export async function fixRealmlist(clientPath: string, realmType: ClientKey): Promise<void> {
  await invoke<null>('fix_realmlist', { clientPath, realmType })
}

export async function launchClient(path: string): Promise<void> {
  await invoke<null>('launch_client', { path })
}

/**
 * Whether `path` names a folder, asked through launch_client without starting anything: the system never runs a
 * path that ends in a slash. It refuses one that names a folder with "Permission denied" (os error 13), one that
 * names a file with "Not a directory" and a missing one with "No such file or directory". Any other answer
 * counts as no folder.
 */
export async function namesFolder(path: string): Promise<boolean> {
  if (path === '') return false
  try {
    await launchClient(path.endsWith('/') ? path : `${path}/`)
    return false
  } catch (error) {
    return typeof error === 'string' && error.endsWith('(os error 13)')
  }
}

/** Rejects with "cancelled" after a cancel, or with the failure's text. */
export async function downloadClient(manifestUrl: string, installPath: string): Promise<void> {
  await invoke<null>('download_client', { manifestUrl, installPath })
}

export async function cancelDownload(): Promise<void> {
  await invoke<null>('cancel_download', {})
}

export const DOWNLOAD_PROGRESS_EVENT = 'download-progress'

export type DownloadPhase = 'downloading' | 'extracting' | 'done' | 'cancelled'

/** Payload of "download-progress". */
export interface DownloadProgress {
  partIndex: number
  partsTotal: number
  partName: string
  overallBytesDownloaded: number
  overallBytesTotal: number
  phase: DownloadPhase
}
