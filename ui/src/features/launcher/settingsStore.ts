// "settings.json": where each client's executable lies.
import { Store } from '../../native'
import type { ClientKey } from './clients'

export const SETTINGS_FILE = 'settings.json'

export const PATH_KEYS: Record<ClientKey, string> = {
  mop: 'mop_path',
  legion: 'legion_path',
}

export interface ClientPaths {
  mop: string
  legion: string
}

export function openSettings(): Promise<Store> {
  return Store.load(SETTINGS_FILE, { autoSave: true })
}

function asPath(value: unknown): string {
  return typeof value === 'string' ? value : ''
}

/** Reads both stored paths; a missing key (or one that holds no text) reads as the empty text. */
export async function readClientPaths(): Promise<ClientPaths> {
  const store = await openSettings()
  const mop = asPath(await store.get(PATH_KEYS.mop))
  const legion = asPath(await store.get(PATH_KEYS.legion))
  return { mop, legion }
}

/**
 * Writes the paths given (empty texts included), MoP first, leaving the key of a path not given as it is, and
 * saves the file at once.
 */
export async function writeClientPaths(paths: Partial<ClientPaths>): Promise<void> {
  const store = await openSettings()
  for (const client of ['mop', 'legion'] as const) {
    const path = paths[client]
    if (path !== undefined) await store.set(PATH_KEYS[client], path)
  }
  await store.save()
}

/**
 * Stores one client's path, as after an installation: `mop_path` for "mop", `legion_path` for any other client.
 * The store saves it by itself shortly after.
 */
export async function storeClientPath(client: string, path: string): Promise<void> {
  const store = await openSettings()
  await store.set(client === 'mop' ? PATH_KEYS.mop : PATH_KEYS.legion, path)
}
