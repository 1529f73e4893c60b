// The signed-in user's event record, shared by the user bar's bell and the events page: whichever of them loads it
// (or reloads it after a redeem), both show the same record. Kept per sign-in token, so one user's record never
// shows for another.
import { useCallback, useSyncExternalStore } from 'react'
import type { SiteEventMe } from './records'

const records = new Map<string, SiteEventMe>()
const listeners = new Set<() => void>()

/**
 * Per token: the number of the last load started and of the load whose record is stored. Loads answer in any
 * order; a record from a load started before the stored one is older than what is shown and is dropped.
 */
const loads = new Map<string, { started: number; stored: number }>()

function subscribe(listener: () => void): () => void {
  listeners.add(listener)
  return () => listeners.delete(listener)
}

/** The record last stored for `token`, or null. */
export function eventRecordFor(token: string | null): SiteEventMe | null {
  return token === null || token === '' ? null : (records.get(token) ?? null)
}

/** Numbers a "/siteevents/me" load for `token` as it is sent: later loads get higher numbers. */
export function startEventLoad(token: string): number {
  const count = loads.get(token) ?? { started: 0, stored: 0 }
  count.started += 1
  loads.set(token, count)
  return count.started
}

/**
 * Stores the record of a good reply to load number `load` for `token` and tells every reader, unless the record of
 * a load started later is stored already. Returns whether it was stored.
 */
export function storeEventRecord(token: string, load: number, record: SiteEventMe): boolean {
  const count = loads.get(token)
  if (count === undefined || load <= count.stored) return false
  count.stored = load
  records.set(token, record)
  for (const listener of listeners) listener()
  return true
}

/** The record stored for `token`, following every change. */
export function useEventRecord(token: string | null): SiteEventMe | null {
  const read = useCallback(() => eventRecordFor(token), [token])
  return useSyncExternalStore(subscribe, read, read)
}
