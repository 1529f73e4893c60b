// The forum's records as the backend sends them, checked once where a reply arrives: the hook and the components
// only ever see these shapes. Texts that are not texts count as missing (null), numbers that are not numbers as 0,
// lists that are not lists as empty, and items without a usable `id` are dropped.
import { hasField, isRecord } from '../../api'

/** A record id as it goes into a request path: a number, or a text of letters, digits, "-" and "_". */
export type ForumId = number | string

export interface LastPost {
  threadTitle: string | null
  /** A relative time made by the backend ("vor 2 Stunden"), shown as it comes. */
  timeAgo: string | null
  userName: string | null
}

export interface ForumSubsection {
  id: ForumId
  title: string | null
  description: string | null
  posts_count: number
  last_post: LastPost | null
}

export interface ForumSection {
  id: ForumId
  title: string | null
  subsections: ForumSubsection[]
}

export interface ForumCategory {
  id: ForumId
  name: string | null
  sections: ForumSection[]
}

/** What a thread's own view needs: the detail record of GET /forum/threads/<id>. */
export interface ForumThreadDetail {
  id: ForumId
  title: string | null
  views: number
  is_closed: boolean
}

/** A thread as the list of a subsection gives it. */
export interface ForumThread extends ForumThreadDetail {
  is_pinned: boolean
  author_name: string | null
  created_at: string | null
  replies_count: number
  last_reply_by: { name: string | null; at: string | null } | null
}

export interface Achievement {
  name: string | null
  /** A short text such as an emoji. */
  icon: string
}

export interface ActiveTitle {
  name: string
  /** A six-digit hex colour with its leading "#", or null. */
  color: string | null
}

export interface PostAuthor {
  name: string | null
  /** The avatar's path or address as sent; null when missing or empty. */
  avatar: string | null
  is_admin: boolean
  is_gm: boolean
  is_support: boolean
  active_title: ActiveTitle | null
  achievements: Achievement[]
  posts_count: number
  forum_points: number
}

export interface ForumPost {
  id: ForumId
  user: PostAuthor
  created_at: string | null
  /** HTML text; empty when missing. */
  content: string
  likes_count: number
  is_liked: boolean
}

const ID_TEXT = /^[A-Za-z0-9_-]+$/
const HEX_COLOR = /^#[0-9a-fA-F]{6}$/

const textOrNull = (value: unknown): string | null => (typeof value === 'string' ? value : null)
const numberOr0 = (value: unknown): number => (typeof value === 'number' && Number.isFinite(value) ? value : 0)
// Flags come as booleans; a database's 1 counts too, any other value does not.
const flag = (value: unknown): boolean => value === true || value === 1
const listOf = (value: unknown): unknown[] => (Array.isArray(value) ? value : [])

function idOf(value: unknown): ForumId | null {
  if (typeof value === 'number') return Number.isFinite(value) ? value : null
  if (typeof value === 'string' && ID_TEXT.test(value)) return value
  return null
}

/** Parses every entry of `value` (a list, else nothing) and keeps those that parse. */
function parseList<T>(value: unknown, parse: (entry: unknown) => T | null): T[] {
  const list: T[] = []
  for (const entry of listOf(value)) {
    const parsed = parse(entry)
    if (parsed !== null) list.push(parsed)
  }
  return list
}

function parseLastPost(value: unknown): LastPost | null {
  if (!isRecord(value)) return null
  return {
    threadTitle: textOrNull(value.threadTitle),
    timeAgo: textOrNull(value.timeAgo),
    userName: textOrNull(value.userName),
  }
}

export function parseSubsection(value: unknown): ForumSubsection | null {
  if (!isRecord(value)) return null
  const id = idOf(value.id)
  if (id === null) return null
  return {
    id,
    title: textOrNull(value.title),
    description: textOrNull(value.description),
    posts_count: numberOr0(value.posts_count),
    last_post: parseLastPost(value.last_post),
  }
}

function parseSection(value: unknown): ForumSection | null {
  if (!isRecord(value)) return null
  const id = idOf(value.id)
  if (id === null) return null
  return { id, title: textOrNull(value.title), subsections: parseList(value.subsections, parseSubsection) }
}

function parseCategory(value: unknown): ForumCategory | null {
  if (!isRecord(value)) return null
  const id = idOf(value.id)
  if (id === null) return null
  return { id, name: textOrNull(value.name), sections: parseList(value.sections, parseSection) }
}

/** The categories of a GET /forum reply; null when the reply holds no `categories` list (the index stays). */
export function parseForumIndex(body: unknown): ForumCategory[] | null {
  if (!isRecord(body) || !Array.isArray(body.categories)) return null
  return parseList(body.categories, parseCategory)
}

export function parseThread(value: unknown): ForumThread | null {
  if (!isRecord(value)) return null
  const id = idOf(value.id)
  if (id === null) return null
  const lastReply = value.last_reply_by
  return {
    id,
    title: textOrNull(value.title),
    views: numberOr0(value.views),
    is_closed: flag(value.is_closed),
    is_pinned: flag(value.is_pinned),
    author_name: isRecord(value.author) ? textOrNull(value.author.name) : null,
    created_at: textOrNull(value.created_at),
    replies_count: numberOr0(value.replies_count),
    last_reply_by: isRecord(lastReply) ? { name: textOrNull(lastReply.name), at: textOrNull(lastReply.at) } : null,
  }
}

/** The `data` of a threads reply's `threads`; an empty list when the reply holds none. */
export function parseThreadList(body: unknown): ForumThread[] {
  const page = isRecord(body) ? body.threads : null
  return isRecord(page) ? parseList(page.data, parseThread) : []
}

export function parseThreadDetail(value: unknown): ForumThreadDetail | null {
  if (!isRecord(value)) return null
  const id = idOf(value.id)
  if (id === null) return null
  return { id, title: textOrNull(value.title), views: numberOr0(value.views), is_closed: flag(value.is_closed) }
}

function parseAchievement(value: unknown): Achievement | null {
  if (!isRecord(value) || typeof value.icon !== 'string' || value.icon === '') return null
  return { name: textOrNull(value.name), icon: value.icon }
}

function parseActiveTitle(value: unknown): ActiveTitle | null {
  if (!isRecord(value) || typeof value.name !== 'string') return null
  const color = typeof value.color === 'string' && HEX_COLOR.test(value.color) ? value.color : null
  return { name: value.name, color }
}

export function parseAuthor(value: unknown): PostAuthor {
  const user = isRecord(value) ? value : {}
  const avatar = textOrNull(user.avatar)
  return {
    name: textOrNull(user.name),
    avatar: avatar === '' ? null : avatar,
    is_admin: flag(user.is_admin),
    is_gm: flag(user.is_gm),
    is_support: flag(user.is_support),
    active_title: parseActiveTitle(user.active_title),
    achievements: parseList(user.achievements, parseAchievement),
    posts_count: numberOr0(user.posts_count),
    forum_points: numberOr0(user.forum_points),
  }
}

export function parsePost(value: unknown): ForumPost | null {
  if (!isRecord(value)) return null
  const id = idOf(value.id)
  if (id === null) return null
  return {
    id,
    user: parseAuthor(value.user),
    created_at: textOrNull(value.created_at),
    content: textOrNull(value.content) ?? '',
    likes_count: numberOr0(value.likes_count),
    is_liked: flag(value.is_liked),
  }
}

export interface ThreadPage {
  posts: ForumPost[]
  /** The detail record, or null when the reply has none (the pressed list entry stays). */
  thread: ForumThreadDetail | null
}

/** A thread reply: the `data` of its `posts` (empty when it holds none) and its `thread` record. */
export function parseThreadPage(body: unknown): ThreadPage {
  if (!isRecord(body)) return { posts: [], thread: null }
  const page = body.posts
  return {
    posts: isRecord(page) ? parseList(page.data, parsePost) : [],
    thread: parseThreadDetail(body.thread),
  }
}

/** Whether a reply or new-thread answer names what was created (`postId`, `threadId`). */
export function createdIn(body: unknown, key: 'postId' | 'threadId'): boolean {
  return hasField(body, key)
}
