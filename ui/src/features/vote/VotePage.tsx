import { useCallback, useRef, useState } from 'react'
import { logFailure } from '../../api'
import { openInSystemBrowser } from '../../lib/browser'
import { ClaimResultBox } from './ClaimResultBox'
import { CurrencyToggle } from './CurrencyToggle'
import type { ClaimResult, VoteCurrency, VoteSite, VoteStreak } from './records'
import { StreakBar } from './StreakBar'
import { VoteSiteCard } from './VoteSiteCard'

export interface VotePageProps {
  sites: VoteSite[]
  streak: VoteStreak | null
  claiming: number | null
  claimResult: ClaimResult | null
  onClaim(id: number, target: VoteCurrency): unknown
}

/**
 * The vote view: the streak, the reward currency, the last claim's outcome and one card per vote site. A vote
 * opens the site in the system browser and, once the shell has taken it, claims the reward at once.
 */
export function VotePage({ sites, streak, claiming, claimResult, onClaim }: VotePageProps) {
  const [currency, setCurrency] = useState<VoteCurrency>('xts')
  // Sites whose page is being handed to the browser: a second press meanwhile would vote twice.
  const opening = useRef(new Set<number>())

  const vote = useCallback(
    (site: VoteSite) => {
      if (site.vote_url === null || opening.current.has(site.id)) return
      opening.current.add(site.id)
      const target = currency
      openInSystemBrowser(site.vote_url)
        .then(
          () => void onClaim(site.id, target),
          (error: unknown) => logFailure('Vote site open failed:', error),
        )
        .finally(() => opening.current.delete(site.id))
    },
    [currency, onClaim],
  )

  return (
    <div className="flex flex-col gap-4">
      {streak !== null && <StreakBar streak={streak} />}
      <CurrencyToggle chosen={currency} onChoose={setCurrency} />
      {claimResult !== null && <ClaimResultBox result={claimResult} />}
      {sites.length > 0 && (
        <div className="grid grid-cols-2 gap-3">
          {sites.map((site, index) => (
            <VoteSiteCard
              // The backend's ids are not checked for being unique.
              key={`${index}:${site.id}`}
              site={site}
              currency={currency}
              claiming={claiming === site.id}
              onVote={vote}
            />
          ))}
        </div>
      )}
    </div>
  )
}
