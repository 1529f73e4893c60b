import { useEffect, useState } from 'react'
import { initialRealms, type RealmMap } from './realms'
import { fetchStatus } from './statusRequest'

export const STATUS_POLL_MS = 60_000

function realmsOf(reply: unknown): RealmMap | null {
  if (typeof reply !== 'object' || reply === null) return null
  const { ok, data } = reply as { ok?: unknown; data?: unknown }
  if (ok !== true || typeof data !== 'object' || data === null) return null
  const realms = (data as { realms?: unknown }).realms
  if (typeof realms !== 'object' || realms === null || Array.isArray(realms)) return null
  return realms as RealmMap
}

/**
 * The realms' online state from the backend: asked at once, then every minute for as long as the caller is
 * mounted. Every realm counts as offline until the first good reply; a reply replaces the whole map.
 */
export function useServerStatus(): { realms: RealmMap } {
  const [realms, setRealms] = useState<RealmMap>(initialRealms)

  useEffect(() => {
    const poll = () => {
      fetchStatus()
        .then((reply) => {
          const next = realmsOf(reply)
          if (next !== null) setRealms(next)
        })
        .catch((error: unknown) => console.error('Status fetch failed:', error))
    }
    poll()
    const timer = window.setInterval(poll, STATUS_POLL_MS)
    return () => window.clearInterval(timer)
  }, [])

  return { realms }
}
