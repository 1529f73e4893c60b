// The community's latest news, loaded once when the front end starts, signed in or not, and never refreshed.
import { useEffect, useRef, useState } from 'react'
import { logFailure } from '../../api'
import { fetchNews } from './api'
import { newsFromReply, type NewsItem } from './records'

export interface NewsState {
  /** At most seven items, in the reply's order; empty until a good reply has arrived. */
  news: NewsItem[]
  /** True until the one load has ended, whatever its outcome. */
  loading: boolean
}

export function useNews(): NewsState {
  const [news, setNews] = useState<NewsItem[]>([])
  const [loading, setLoading] = useState(true)
  // The load belongs to the mounted hook, not to one run of its effect: strict mode runs effects twice on mount,
  // and the second run must not ask again. The reply is applied even so, as the hook itself stays mounted.
  const started = useRef(false)

  useEffect(() => {
    if (started.current) return
    started.current = true
    fetchNews()
      .then(
        (reply) => {
          const items = newsFromReply(reply.body)
          if (items !== null) setNews(items)
        },
        (error: unknown) => logFailure('News fetch failed:', error),
      )
      .finally(() => setLoading(false))
  }, [])

  return { news, loading }
}
