// The signed-in user's dashboard (the wallet balances and avatar of the user bar), fetched once per token.
import { useEffect, useRef, useState } from 'react'
import { isOkReply, isRecord, logFailure } from '../../api'
import type { Dashboard } from '../../lib/user'
import { fetchDashboard } from './api'

export interface DashboardState {
  dashboard: Dashboard | null
  loading: boolean
}

/** A dashboard with the token it was fetched with. */
interface Held {
  token: string
  dashboard: Dashboard
}

export function useDashboard(token: string | null): DashboardState {
  const [held, setHeld] = useState<Held | null>(null)
  const [loading, setLoading] = useState(true)
  // A late answer for an earlier token must not replace the balances of the current one.
  const latest = useRef(token)
  useEffect(() => {
    latest.current = token
  }, [token])

  useEffect(() => {
    // Without a token nothing is kept, so that a later sign-in never sees the previous user's dashboard.
    if (token === null || token === '') {
      setHeld(null)
      return
    }
    fetchDashboard(token)
      .then(
        (reply) => {
          if (latest.current !== token) return
          if (isOkReply(reply.body) && isRecord(reply.body.data)) {
            setHeld({ token, dashboard: reply.body.data as Dashboard })
          }
        },
        (failure: unknown) => logFailure('Dashboard fetch failed:', failure),
      )
      .finally(() => setLoading(false))
  }, [token])

  // Only the current token's dashboard counts: from the render that sees another token until that token's
  // dashboard arrives (or for good when it does not), there is none, and the user bar reads the user record.
  return { dashboard: held !== null && held.token === token ? held.dashboard : null, loading }
}
