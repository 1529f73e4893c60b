// The vote replies' records, checked once where a reply arrives: the components only ever see these shapes.
import { isOkReply, isRecord } from '../../api'

/** The two reward currencies: "xts" (the MoP wallet) and "bpc" (the Legion wallet). */
export type VoteCurrency = 'xts' | 'bpc'

export interface VoteSite {
  id: number
  /** Empty when the reply gave no text. */
  name: string
  /** The banner picture's address, or null (a star stands in for it). */
  banner_url: string | null
  /** The vote site's page, or null: such a site cannot be voted. */
  vote_url: string | null
  /** 0 when the reply gave no number. */
  reward_min: number
  reward_max: number
  /** Seconds left to wait; 0 means votable now; null when the reply gave no number (waiting, no time known). */
  remain_seconds: number | null
}

export interface VoteStreak {
  days: number
  weeks: number
  bonus_percent: number
  remain_seconds: number
}

export interface VoteOverview {
  sites: VoteSite[]
  streak: VoteStreak | null
}

/** The reply of a claim, together with the currency that claim asked for. */
export interface ClaimResult {
  ok: boolean
  amount: number
  streak_days: number
  /** The failure text; empty when there is none. */
  message: string
  /** The currency the claim was sent with, so the result names it whatever is chosen later. */
  target: VoteCurrency
}

const isNumber = (value: unknown): value is number => typeof value === 'number' && Number.isFinite(value)
const numberOr0 = (value: unknown): number => (isNumber(value) ? value : 0)
const text = (value: unknown): string => (typeof value === 'string' ? value : '')
const nonEmptyText = (value: unknown): string | null => (typeof value === 'string' && value !== '' ? value : null)

/** One vote site, or null when it has no numeric `id` (it is dropped). */
export function parseVoteSite(value: unknown): VoteSite | null {
  if (!isRecord(value) || !isNumber(value.id)) return null
  return {
    id: value.id,
    name: text(value.name),
    banner_url: nonEmptyText(value.banner_url),
    vote_url: nonEmptyText(value.vote_url),
    reward_min: numberOr0(value.reward_min),
    reward_max: numberOr0(value.reward_max),
    remain_seconds: isNumber(value.remain_seconds) ? value.remain_seconds : null,
  }
}

/** The global streak, or null when it is not an object; numbers that are not numbers count as 0. */
export function parseVoteStreak(value: unknown): VoteStreak | null {
  if (!isRecord(value)) return null
  return {
    days: numberOr0(value.days),
    weeks: numberOr0(value.weeks),
    bonus_percent: numberOr0(value.bonus_percent),
    remain_seconds: numberOr0(value.remain_seconds),
  }
}

/**
 * The overview of a reply whose `ok` is true, or null for any other reply (which changes nothing). `sites` that is
 * not a list counts as empty; a `global_streak` that is not an object counts as none.
 */
export function parseVoteOverview(body: unknown): VoteOverview | null {
  if (!isOkReply(body)) return null
  const sites = Array.isArray(body.sites) ? body.sites.map(parseVoteSite).filter((site) => site !== null) : []
  return { sites, streak: parseVoteStreak(body.global_streak) }
}

/** A claim reply as the page shows it; a reply that is not an object counts as failed, with no text. */
export function parseClaimReply(body: unknown, target: VoteCurrency): ClaimResult {
  if (!isRecord(body)) return { ok: false, amount: 0, streak_days: 0, message: '', target }
  return {
    ok: body.ok === true,
    amount: numberOr0(body.amount),
    streak_days: numberOr0(body.streak_days),
    message: text(body.message),
    target,
  }
}

/** Whether the site can be voted now: no wait left (exactly 0) and a page to open. */
export function isVotable(site: VoteSite): boolean {
  return site.remain_seconds === 0 && site.vote_url !== null
}

/** The number of sites that can be voted now. */
export function countVotable(sites: readonly VoteSite[]): number {
  return sites.filter(isVotable).length
}
