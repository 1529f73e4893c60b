import { Clock, Star } from 'lucide-react'
import { formatCount } from '../../lib/format'
import { formatRemainingTime } from './formatRemainingTime'
import { isVotable, type VoteCurrency, type VoteSite } from './records'

export interface VoteSiteCardProps {
  site: VoteSite
  /** The currency the reward range is shown in. */
  currency: VoteCurrency
  /** Its claim runs. */
  claiming: boolean
  onVote(site: VoteSite): void
}

const BUTTON =
  'flex w-full items-center justify-center gap-2 rounded border py-[9px] text-[10px] font-bold tracking-[2px] uppercase transition-[filter,color,border-color] duration-150'
const VOTABLE_BUTTON = 'border-[#2a5a18] bg-[#1a3a10] text-[#6ee84a]'

function VoteButton({ site, claiming, onVote }: Omit<VoteSiteCardProps, 'currency'>) {
  if (claiming) {
    return (
      <button type="button" disabled className={`${BUTTON} ${VOTABLE_BUTTON} cursor-default`}>
        <span className="animate-pulse">Verarbeite...</span>
      </button>
    )
  }
  if (isVotable(site)) {
    return (
      <button
        type="button"
        onClick={() => onVote(site)}
        className={`${BUTTON} ${VOTABLE_BUTTON} cursor-pointer hover:brightness-125`}
      >
        <Star size={12} aria-hidden="true" />
        Jetzt Voten
      </button>
    )
  }
  const wait = site.remain_seconds === null ? '' : formatRemainingTime(site.remain_seconds)
  return (
    <button type="button" disabled className={`${BUTTON} cursor-not-allowed border-[#181820] bg-transparent text-[#333]`}>
      <Clock size={11} aria-hidden="true" />
      <span className="text-[#999]">Verfügbar in</span>
      {wait !== '' && <span className="font-mono text-[#999]">{wait}</span>}
    </button>
  )
}

/** One vote site: its banner, name, reward range and the vote button. */
export function VoteSiteCard({ site, currency, claiming, onVote }: VoteSiteCardProps) {
  const look = isVotable(site) ? 'border-[#166534]/50 bg-[#0b130b]' : 'border-[#181820] bg-[#0d0d10]'
  return (
    <article aria-label={site.name} className={`overflow-hidden rounded-lg border ${look}`}>
      <div className="flex items-center justify-center bg-[#080808] px-4 py-3">
        {site.banner_url !== null ? (
          <img src={site.banner_url} alt={site.name} draggable={false} className="max-h-[60px] max-w-full object-contain" />
        ) : (
          <Star size={20} aria-hidden="true" className="text-[#222]" />
        )}
      </div>
      <div className="flex flex-col gap-3 px-4 py-3">
        <div className="flex items-center justify-between gap-3">
          <span className="min-w-0 truncate text-[12px] font-bold tracking-[1px] text-[#c8a030] uppercase">{site.name}</span>
          <span className="shrink-0 text-[9px] text-[#777]">
            {formatCount(site.reward_min)}–{formatCount(site.reward_max)} {currency.toUpperCase()}
          </span>
        </div>
        <VoteButton site={site} claiming={claiming} onVote={onVote} />
      </div>
    </article>
  )
}
