// The signed-in user's event record, shared by the user bar's bell and the events page: whichever of them loads it
// (or reloads it after a redeem), both show the same record. Kept per sign-in token, so one user's record never
// shows for another.
import { useCallback, useSyncExternalStore } from 'react'
import type { SiteEventMe } from './records'

const records = new Map<string, SiteEventMe>()
const listeners = new Set<() => void>()

function subscribe(listener: () => void): () => void {
  listeners.add(listener)
  return () => listeners.delete(listener)
}

/** The record last stored for `token`, or null. */
export function eventRecordFor(token: string | null): SiteEventMe | null {
  return token === null || token === '' ? null : (records.get(token) ?? null)
}

/** Stores the record of a good "/siteevents/me" reply for `token` and tells every reader. */
export function storeEventRecord(token: string, record: SiteEventMe): void {
  records.set(token, record)
  for (const listener of listeners) listener()
}

/** The record stored for `token`, following every change. */
export function useEventRecord(token: string | null): SiteEventMe | null {
  const read = useCallback(() => eventRecordFor(token), [token])
  return useSyncExternalStore(subscribe, read, read)
}
