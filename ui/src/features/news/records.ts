// The news list as the backend sends it, checked once here: the cards only ever see well-formed items.
import { isRecord, isSuccessReply } from '../../api'

/** The most items the home view shows. */
export const NEWS_LIMIT = 7

/** One news item, ready to draw. */
export interface NewsItem {
  /** Appended to the article's address on the community site. */
  id: number | string
  /** Empty when the backend sent no text. */
  title: string
  /** A non-empty picture address, or null: the card then shows no picture. */
  img_url: string | null
  /** The date-time text as sent, or null when there was none. */
  created_at: string | null
  /** 0 when missing or not a number. */
  likes_count: number
  comments_count: number
}

function idOf(value: unknown): number | string | null {
  if (typeof value === 'number') return Number.isFinite(value) ? value : null
  if (typeof value === 'string') return value.trim() !== '' ? value : null
  return null
}

function countOf(value: unknown): number {
  return typeof value === 'number' && Number.isFinite(value) ? value : 0
}

/** One element of the reply's `data` as a news item; null when it has no usable `id` (such an item is dropped). */
export function parseNewsItem(value: unknown): NewsItem | null {
  if (!isRecord(value)) return null
  const id = idOf(value.id)
  if (id === null) return null
  return {
    id,
    title: typeof value.title === 'string' ? value.title : '',
    img_url: typeof value.img_url === 'string' && value.img_url !== '' ? value.img_url : null,
    created_at: typeof value.created_at === 'string' && value.created_at !== '' ? value.created_at : null,
    likes_count: countOf(value.likes_count),
    comments_count: countOf(value.comments_count),
  }
}

/**
 * The items of a GET /news reply: the first seven usable ones, in the reply's order. Null when the reply does not
 * count as a success (`success` not true, or `data` missing or not a list).
 */
export function newsFromReply(body: unknown): NewsItem[] | null {
  if (!isSuccessReply(body) || !Array.isArray(body.data)) return null
  const items: NewsItem[] = []
  for (const value of body.data) {
    const item = parseNewsItem(value)
    if (item !== null) items.push(item)
    if (items.length === NEWS_LIMIT) break
  }
  return items
}

/** How the items are drawn: the top story, the two secondary stories and the grid of up to four. */
export interface NewsSplit {
  top: NewsItem | null
  secondary: NewsItem[]
  grid: NewsItem[]
}

export function splitNews(news: readonly NewsItem[]): NewsSplit {
  return {
    top: news[0] ?? null,
    secondary: news.slice(1, 3),
    grid: news.slice(3, NEWS_LIMIT),
  }
}
