// The per-user store file that keeps the seen map between runs.
import type { User } from '../../lib/user'
import { Store } from '../../native/store'
import { parseSeenMap, seenMapToJson, type SeenMap } from './records'

export const SEEN_KEY = 'support_last_seen'

/** "support_notify_<id>.json", with "anon" while the user record is not known. */
export function seenStoreName(user: User | null): string {
  const id = user?.id
  return `support_notify_${id === undefined || id === null || id === '' ? 'anon' : String(id)}.json`
}

export function openSeenStore(user: User | null): Promise<Store> {
  return Store.load(seenStoreName(user), { autoSave: true })
}

/** What the store holds: a map (possibly empty), nothing, or a value that is no map. */
export type StoredSeen = { kind: 'map'; seen: SeenMap } | { kind: 'none' } | { kind: 'unreadable' }

export async function readSeenMap(store: Store): Promise<StoredSeen> {
  const value = await store.get<unknown>(SEEN_KEY)
  if (value === undefined || value === null) return { kind: 'none' }
  const seen = parseSeenMap(value)
  return seen === null ? { kind: 'unreadable' } : { kind: 'map', seen }
}

/** Writes the whole map; the store saves the file by itself shortly after. */
export function writeSeenMap(store: Store, seen: SeenMap): Promise<void> {
  return store.set(SEEN_KEY, seenMapToJson(seen))
}
