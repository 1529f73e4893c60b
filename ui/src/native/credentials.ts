// The sign-in token in the operating system's per-user credential store, through the credentials plugin.
import { invoke } from './core'

/** The stored token, or null when none is stored. */
export function getToken(): Promise<string | null> {
  return invoke<string | null>('plugin:credentials|get', {})
}

export function setToken(token: string): Promise<void> {
  return invoke<void>('plugin:credentials|set', { token })
}

/** Removes the stored token; succeeds when none is stored. */
export function deleteToken(): Promise<void> {
  return invoke<void>('plugin:credentials|delete', {})
}
