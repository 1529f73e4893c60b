import { useEffect, useState } from 'react'
import { apiRequest, isOkReply, isRecord, logFailure } from '../../api'
import { initialRealms, type RealmMap } from './realms'

export const STATUS_POLL_MS = 60_000

function realmsOf(body: unknown): RealmMap | null {
  if (!isOkReply(body) || !isRecord(body.data)) return null
  const realms = body.data.realms
  return isRecord(realms) ? (realms as RealmMap) : null
}

/**
 * The realms' online state from the backend: asked at once, then every minute for as long as the caller is
 * mounted. Every realm counts as offline until the first good reply; a reply replaces the whole map.
 */
export function useServerStatus(): { realms: RealmMap } {
  const [realms, setRealms] = useState<RealmMap>(initialRealms)

  useEffect(() => {
    const poll = () => {
      apiRequest('/status')
        .then((reply) => {
          const next = realmsOf(reply.body)
          if (next !== null) setRealms(next)
        })
        .catch((error: unknown) => logFailure('Status fetch failed:', error))
    }
    poll()
    const timer = window.setInterval(poll, STATUS_POLL_MS)
    return () => window.clearInterval(timer)
  }, [])

  return { realms }
}
