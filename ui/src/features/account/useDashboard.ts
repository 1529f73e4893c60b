// The signed-in user's dashboard (the wallet balances and avatar of the user bar), fetched once per token.
import { useEffect, useRef, useState } from 'react'
import { isOkReply, isRecord, logFailure } from '../../api'
import type { Dashboard } from '../../lib/user'
import { fetchDashboard } from './api'

export interface DashboardState {
  dashboard: Dashboard | null
  loading: boolean
}

export function useDashboard(token: string | null): DashboardState {
  const [dashboard, setDashboard] = useState<Dashboard | null>(null)
  const [loading, setLoading] = useState(true)
  // A late answer for an earlier token must not replace the balances of the current one.
  const latest = useRef(token)
  useEffect(() => {
    latest.current = token
  }, [token])

  useEffect(() => {
    if (token === null || token === '') return
    fetchDashboard(token)
      .then(
        (reply) => {
          if (latest.current !== token) return
          if (isOkReply(reply.body) && isRecord(reply.body.data)) setDashboard(reply.body.data as Dashboard)
        },
        (failure: unknown) => logFailure('Dashboard fetch failed:', failure),
      )
      .finally(() => setLoading(false))
  }, [token])

  return { dashboard, loading }
}
