// The achievements replies' records, checked once where a reply arrives: the page only ever sees these shapes.
import { isOkReply, isRecord } from '../../api'

/** An id as the backend sends it: a finite number or a non-empty text. Compared by exact equality. */
export type RecordId = number | string

/** A title an achievement grants. */
export interface TitleReward {
  id: RecordId
  /** Empty when there is none. */
  icon: string
  name: string
  /** A colour "#rrggbb", or null: the default gold is drawn. */
  color: string | null
  is_unlocked: boolean
}

export interface Achievement {
  id: RecordId
  name: string
  /** The emoji; "🏆" stands in when the reply gave none. */
  icon: string
  points: number
  /** Null when there is none. */
  description: string | null
  /** 0 means the achievement shows no progress. */
  requirements_count: number
  /** Never below 0 nor above `requirements_count`. */
  requirements_unlocked_count: number
  title_rewards: TitleReward[]
  is_unlocked: boolean
  is_goal: boolean
}

/** One of the user's unlocked titles. */
export interface Title {
  id: RecordId
  name: string
  /** Empty when there is none. */
  icon: string
  color: string | null
  /** Drawn in capitals with letter spacing. */
  is_big: boolean
  /** Null when the reply named no achievement. */
  source_achievement_name: string | null
}

export interface AchievementStats {
  unlocked_count: number
  total_count: number
  completion_percent: number
  achievement_points: number
  titles_unlocked: number
}

/** A GET /achievements reply whose `ok` was true. */
export interface AchievementsData {
  stats: AchievementStats
  achievements: Achievement[]
  titles: Title[]
  /** The `id` of the active title, or null. */
  active_title_id: RecordId | null
}

/** The title a leader shows under the name. */
export interface LeaderTitle {
  icon: string
  name: string
  color: string | null
}

export interface Leader {
  /** The user's id; the signed-in user's own row is the one whose id equals theirs. */
  id: RecordId
  rank: number
  name: string
  /** A path on the backend (or a full address), or null: the name's first letter stands in. */
  avatar: string | null
  active_title: LeaderTitle | null
  unlocked_count: number
  total_achievement_points: number
}

/** The outcome of a GET /achievements reply: the data, or the text the page shows instead. */
export type AchievementsOutcome = { ok: true; data: AchievementsData } | { ok: false; error: string }

export const DEFAULT_ACHIEVEMENT_ICON = '🏆'
export const LOAD_FAILED_TEXT = 'Erfolge konnten nicht geladen werden.'

const isNumber = (value: unknown): value is number => typeof value === 'number' && Number.isFinite(value)
const numberOr0 = (value: unknown): number => (isNumber(value) ? value : 0)
const text = (value: unknown): string => (typeof value === 'string' ? value : '')
const nonEmptyText = (value: unknown): string | null => (typeof value === 'string' && value !== '' ? value : null)
const listOf = <T>(value: unknown, parse: (item: unknown) => T | null): T[] =>
  Array.isArray(value) ? value.map(parse).filter((item): item is T => item !== null) : []

function idOf(value: unknown): RecordId | null {
  if (isNumber(value)) return value
  return nonEmptyText(value)
}

/**
 * A colour the page may put into a style: "#rrggbb" as it is, "#rgb" widened to "#rrggbb" (a border appends an alpha
 * to it); anything else counts as no colour.
 */
export function hexColorOf(value: unknown): string | null {
  if (typeof value !== 'string') return null
  if (/^#[0-9a-f]{6}$/i.test(value)) return value
  const short = /^#([0-9a-f])([0-9a-f])([0-9a-f])$/i.exec(value)
  return short === null ? null : `#${short[1]}${short[1]}${short[2]}${short[2]}${short[3]}${short[3]}`
}

export function parseTitleReward(value: unknown): TitleReward | null {
  if (!isRecord(value)) return null
  const id = idOf(value.id)
  if (id === null) return null
  return {
    id,
    icon: text(value.icon),
    name: text(value.name),
    color: hexColorOf(value.color),
    is_unlocked: value.is_unlocked === true,
  }
}

/** One achievement, or null when it has no id (it is dropped). */
export function parseAchievement(value: unknown): Achievement | null {
  if (!isRecord(value)) return null
  const id = idOf(value.id)
  if (id === null) return null
  const required = Math.max(0, numberOr0(value.requirements_count))
  return {
    id,
    name: text(value.name),
    icon: nonEmptyText(value.icon) ?? DEFAULT_ACHIEVEMENT_ICON,
    points: numberOr0(value.points),
    description: nonEmptyText(value.description),
    requirements_count: required,
    requirements_unlocked_count: Math.min(required, Math.max(0, numberOr0(value.requirements_unlocked_count))),
    title_rewards: listOf(value.title_rewards, parseTitleReward),
    is_unlocked: value.is_unlocked === true,
    is_goal: value.is_goal === true,
  }
}

/** One unlocked title, or null when it has no id. */
export function parseTitle(value: unknown): Title | null {
  if (!isRecord(value)) return null
  const id = idOf(value.id)
  if (id === null) return null
  return {
    id,
    name: text(value.name),
    icon: text(value.icon),
    color: hexColorOf(value.color),
    is_big: value.is_big === true,
    source_achievement_name: nonEmptyText(value.source_achievement_name),
  }
}

/** The statistics; a missing value or one that is not a number counts as 0. */
export function parseStats(value: unknown): AchievementStats {
  const stats = isRecord(value) ? value : {}
  return {
    unlocked_count: numberOr0(stats.unlocked_count),
    total_count: numberOr0(stats.total_count),
    completion_percent: numberOr0(stats.completion_percent),
    achievement_points: numberOr0(stats.achievement_points),
    titles_unlocked: numberOr0(stats.titles_unlocked),
  }
}

/** The text shown for a reply whose `ok` is not true: "message: error", either one alone, or the fixed text. */
export function loadErrorText(body: unknown): string {
  const message = isRecord(body) ? nonEmptyText(body.message) : null
  const error = isRecord(body) ? nonEmptyText(body.error) : null
  if (message !== null && error !== null) return `${message}: ${error}`
  return message ?? error ?? LOAD_FAILED_TEXT
}

/** A GET /achievements reply as the page uses it. Lists that are not lists count as empty. */
export function parseAchievementsReply(body: unknown): AchievementsOutcome {
  if (!isOkReply(body)) return { ok: false, error: loadErrorText(body) }
  const user = isRecord(body.user) ? body.user : {}
  return {
    ok: true,
    data: {
      stats: parseStats(body.stats),
      achievements: listOf(body.data, parseAchievement),
      titles: listOf(body.titles, parseTitle),
      active_title_id: idOf(user.active_title_id),
    },
  }
}

function parseLeaderTitle(value: unknown): LeaderTitle | null {
  if (!isRecord(value)) return null
  const title = { icon: text(value.icon), name: text(value.name), color: hexColorOf(value.color) }
  return title.icon === '' && title.name === '' ? null : title
}

/** One leader, or null when it has no id. A rank that is not a number is the row's place in the list. */
export function parseLeader(value: unknown, index: number): Leader | null {
  if (!isRecord(value)) return null
  const id = idOf(value.id)
  if (id === null) return null
  return {
    id,
    rank: isNumber(value.rank) ? value.rank : index + 1,
    name: text(value.name),
    avatar: nonEmptyText(value.avatar),
    active_title: parseLeaderTitle(value.active_title),
    unlocked_count: numberOr0(value.unlocked_count),
    total_achievement_points: numberOr0(value.total_achievement_points),
  }
}

/** The leaders of a GET /achievements/leaderboard reply: its list when `ok` is true, else none. */
export function parseLeaderboardReply(body: unknown): Leader[] {
  if (!isOkReply(body) || !Array.isArray(body.leaders)) return []
  // The place of a leader without a rank counts among the usable rows only.
  const leaders: Leader[] = []
  for (const value of body.leaders) {
    const leader = parseLeader(value, leaders.length)
    if (leader !== null) leaders.push(leader)
  }
  return leaders
}
