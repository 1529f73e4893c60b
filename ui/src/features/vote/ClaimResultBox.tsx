import { formatCount } from '../../lib/format'
import type { ClaimResult } from './records'

const BOX = 'rounded-lg border px-4 py-2.5 text-[11px] font-bold whitespace-pre-wrap'

/** The text of a granted claim; it names the currency the claim was sent with. */
export function grantedText(result: ClaimResult): string {
  return `+${formatCount(result.amount)} ${result.target.toUpperCase()} erhalten! 🎉  Streak: ${formatCount(result.streak_days)} Tage`
}

/** The outcome of the last claim: green with the reward, or red with the backend's text. */
export function ClaimResultBox({ result }: { result: ClaimResult }) {
  if (result.ok) {
    return (
      <div role="status" className={`${BOX} border-[#166534]/40 bg-[#14532d]/15 text-[#4ade80]`}>
        {grantedText(result)}
      </div>
    )
  }
  return (
    <div role="alert" className={`${BOX} border-[#991b1b]/40 bg-[#7f1d1d]/15 text-[#f87171]`}>
      {result.message}
    </div>
  )
}
