// Which redeem block the bell and the events page show, decided by the same rules for both.
import { formatEventDate } from './formatEventDate'
import type { SiteEventStats } from './records'

export type RedeemBlockState =
  /** The reward has been redeemed. */
  | { kind: 'redeemed' }
  /** Collecting has ended: the two buttons, under the deadline line when there is a deadline. */
  | { kind: 'offer'; deadline: string | null; xts: number; bpc: number }
  /** Collecting still runs: the note from when redeeming is possible. */
  | { kind: 'pending'; from: string }
  | { kind: 'none' }

export interface RedeemBlockEvent {
  status: string
  ends_at: string | null
  redeem_ends_at: string | null
}

/** The rules in order: redeemed; redeem-only with finds; active with finds; else nothing. */
export function redeemBlockState(event: RedeemBlockEvent | null, stats: SiteEventStats): RedeemBlockState {
  if (stats.redeemed) return { kind: 'redeemed' }
  const found = stats.found_count > 0
  if (event?.status === 'redeem_only' && found) {
    const deadline = formatEventDate(event.redeem_ends_at)
    return { kind: 'offer', deadline: deadline === '' ? null : deadline, xts: stats.total_xts, bpc: stats.total_bpc }
  }
  if (event?.status === 'active' && found) {
    const end = formatEventDate(event.ends_at)
    return { kind: 'pending', from: end === '' ? 'Event-Ende' : end }
  }
  return { kind: 'none' }
}
