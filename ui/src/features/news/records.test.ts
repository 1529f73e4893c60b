import { describe, expect, it } from 'vitest'
import { newsFromReply, parseNewsItem, splitNews, type NewsItem } from './records'

const FULL = {
  id: 42,
  title: 'Patch 5.4.8',
  img_url: 'https://cdn.example/42.png',
  created_at: '2025-03-07T12:00:00Z',
  likes_count: 12,
  comments_count: 3,
  body: 'ignored',
}

const item = (id: number | string, more: Partial<NewsItem> = {}): NewsItem => ({
  id,
  title: `Titel ${id}`,
  img_url: null,
  created_at: null,
  likes_count: 0,
  comments_count: 0,
  ...more,
})

describe('parseNewsItem', () => {
  it('keeps the fields the cards read', () => {
    expect(parseNewsItem(FULL)).toEqual({
      id: 42,
      title: 'Patch 5.4.8',
      img_url: 'https://cdn.example/42.png',
      created_at: '2025-03-07T12:00:00Z',
      likes_count: 12,
      comments_count: 3,
    })
  })

  it.each<[string, unknown, Partial<NewsItem>]>([
    ['a text id', { ...FULL, id: 'winterfest-2025' }, { id: 'winterfest-2025' }],
    ['id 0', { ...FULL, id: 0 }, { id: 0 }],
    ['a title that is not text', { ...FULL, title: 17 }, { title: '' }],
    ['no title', { id: 1 }, { title: '', img_url: null, created_at: null, likes_count: 0, comments_count: 0 }],
    ['an empty picture address', { ...FULL, img_url: '' }, { img_url: null }],
    ['a picture address that is not text', { ...FULL, img_url: { src: 'x.png' } }, { img_url: null }],
    ['a date that is not text', { ...FULL, created_at: 1741348800000 }, { created_at: null }],
    ['an empty date', { ...FULL, created_at: '' }, { created_at: null }],
    ['counts as texts', { ...FULL, likes_count: '12', comments_count: '3' }, { likes_count: 0, comments_count: 0 }],
    ['counts null', { ...FULL, likes_count: null, comments_count: null }, { likes_count: 0, comments_count: 0 }],
    [
      'markup in the title stays text',
      { ...FULL, title: '<img src=x onerror=alert(1)>' },
      { title: '<img src=x onerror=alert(1)>' },
    ],
  ])('defaults: %s', (_, value, expected) => {
    expect(parseNewsItem(value)).toMatchObject(expected)
  })

  it.each<[string, unknown]>([
    ['no id', { title: 'x' }],
    ['id null', { ...FULL, id: null }],
    ['an empty text id', { ...FULL, id: '' }],
    ['a blank text id', { ...FULL, id: '   ' }],
    ['a boolean id', { ...FULL, id: true }],
    ['an object id', { ...FULL, id: { value: 1 } }],
    ['null', null],
    ['a text', 'news'],
    ['a number', 5],
    ['a list', [FULL]],
  ])('drops %s', (_, value) => {
    expect(parseNewsItem(value)).toBeNull()
  })
})

describe('newsFromReply', () => {
  const many = (count: number) => Array.from({ length: count }, (_, index) => ({ id: index + 1, title: `N${index + 1}` }))

  it.each<[string, unknown]>([
    ['success false', { success: false, data: many(3) }],
    ['success as text', { success: 'true', data: many(3) }],
    ['no success', { data: many(3) }],
    ['data missing', { success: true }],
    ['data null', { success: true, data: null }],
    ['data a text', { success: true, data: 'keine News' }],
    ['data an object', { success: true, data: { 0: { id: 1 } } }],
    ['a list as the whole body', many(3)],
    ['null', null],
  ])('no list for %s', (_, body) => {
    expect(newsFromReply(body)).toBeNull()
  })

  it.each<[string, unknown[], (number | string)[]]>([
    ['an empty list', [], []],
    ['ten items keep the first seven', many(10), [1, 2, 3, 4, 5, 6, 7]],
    ['unusable items are dropped and later ones move up', [{ title: 'ohne id' }, ...many(8), null], [1, 2, 3, 4, 5, 6, 7]],
    ['only unusable items', [null, 'x', { id: '' }], []],
  ])('%s', (_, data, ids) => {
    expect(newsFromReply({ success: true, data })?.map((news) => news.id)).toEqual(ids)
  })
})

describe('splitNews', () => {
  const items = (count: number) => Array.from({ length: count }, (_, index) => item(index + 1))

  it.each<[number, number | null, number[], number[]]>([
    [0, null, [], []],
    [1, 1, [], []],
    [2, 1, [2], []],
    [3, 1, [2, 3], []],
    [5, 1, [2, 3], [4, 5]],
    [7, 1, [2, 3], [4, 5, 6, 7]],
    [10, 1, [2, 3], [4, 5, 6, 7]],
  ])('%i items', (count, top, secondary, grid) => {
    const split = splitNews(items(count))
    expect(split.top?.id ?? null).toBe(top)
    expect(split.secondary.map((news) => news.id)).toEqual(secondary)
    expect(split.grid.map((news) => news.id)).toEqual(grid)
  })
})
