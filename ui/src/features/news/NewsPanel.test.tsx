import { render, screen, waitFor, within } from '@testing-library/react'
import userEvent from '@testing-library/user-event'
import { beforeEach, describe, expect, it, vi } from 'vitest'
import { SITE_ORIGIN } from '../../config'
import { installFakeInternals, type FakeInternals } from '../../test/fakeInternals'
import { NewsPanel } from './NewsPanel'
import type { NewsItem } from './records'

const item = (id: number | string, more: Partial<NewsItem> = {}): NewsItem => ({
  id,
  title: `Meldung ${id}`,
  img_url: `https://cdn.example/${id}.png`,
  created_at: '2025-03-07T12:00:00Z',
  likes_count: 0,
  comments_count: 0,
  ...more,
})

const items = (count: number) => Array.from({ length: count }, (_, index) => item(index + 1))

const cards = (kind: 'top' | 'secondary' | 'grid') =>
  Array.from(document.querySelectorAll<HTMLElement>(`[data-news-card="${kind}"]`))
const titlesOf = (elements: HTMLElement[]) => elements.map((card) => within(card).getByText(/^Meldung /).textContent)
const topCard = () => cards('top')[0]

let shell: FakeInternals
beforeEach(() => {
  shell = installFakeInternals({ 'plugin:shell|open': null })
})

describe('NewsPanel states', () => {
  it('shows only the loading text while loading, even with items', () => {
    const { container } = render(<NewsPanel news={items(3)} loading />)
    expect(container).toHaveTextContent(/^Lade News\.\.\.$/)
    expect(screen.queryAllByRole('button')).toEqual([])
  })

  it('shows nothing at all for an empty list', () => {
    const { container } = render(<NewsPanel news={[]} loading={false} />)
    expect(container).toBeEmptyDOMElement()
  })

  it('shows the heading, its subtitle and the archive button above the cards', () => {
    render(<NewsPanel news={items(1)} loading={false} />)
    const section = screen.getByRole('region', { name: 'News' })
    expect(within(section).getByRole('heading', { name: 'News' })).toBeInTheDocument()
    expect(within(section).getByText('Latest Intelligence')).toBeInTheDocument()
    expect(within(section).getByRole('button', { name: 'Archiv →' })).toBeInTheDocument()
  })
})

describe('NewsPanel split', () => {
  it.each<[number, string[], string[]]>([
    [1, [], []],
    [2, ['Meldung 2'], []],
    [3, ['Meldung 2', 'Meldung 3'], []],
    [5, ['Meldung 2', 'Meldung 3'], ['Meldung 4', 'Meldung 5']],
    [7, ['Meldung 2', 'Meldung 3'], ['Meldung 4', 'Meldung 5', 'Meldung 6', 'Meldung 7']],
    [10, ['Meldung 2', 'Meldung 3'], ['Meldung 4', 'Meldung 5', 'Meldung 6', 'Meldung 7']],
  ])('%i items', (count, secondary, grid) => {
    render(<NewsPanel news={items(count)} loading={false} />)
    expect(titlesOf(cards('top'))).toEqual(['Meldung 1'])
    expect(titlesOf(cards('secondary'))).toEqual(secondary)
    expect(titlesOf(cards('grid'))).toEqual(grid)
    expect(screen.queryByText('Meldung 8')).not.toBeInTheDocument()

    // The feature row always holds the top story and the right-hand column, empty or not; the secondary cards
    // share that column, and the grid row exists only with cards in it.
    const featureRow = topCard().parentElement as HTMLElement
    expect(featureRow.children).toHaveLength(2)
    const column = featureRow.children[1]
    expect(Array.from(column.children)).toEqual(cards('secondary'))
    const rows = (featureRow.parentElement as HTMLElement).children
    expect(rows).toHaveLength(grid.length > 0 ? 3 : 2)
    if (grid.length > 0) expect(Array.from(rows[2].children)).toEqual(cards('grid'))
  })
})

describe('NewsPanel cards', () => {
  it.each<[string, number, number, string | null, string | null]>([
    ['both 0', 0, 0, null, null],
    ['likes only', 5, 0, '5', null],
    ['comments only', 0, 3, null, '3'],
    ['both, in de-DE form', 1234, 2, '1.234', '2'],
  ])('counts on the top story: %s', (_, likes, comments, heart, bubble) => {
    render(<NewsPanel news={[item(1, { likes_count: likes, comments_count: comments })]} loading={false} />)
    const countBeside = (icon: string) => topCard().querySelector(`svg.${icon}`)?.parentElement?.textContent ?? null
    expect(countBeside('lucide-heart')).toBe(heart)
    expect(countBeside('lucide-message-circle')).toBe(bubble)
  })

  it('shows counts on the top story only', () => {
    render(<NewsPanel news={items(5).map((news) => ({ ...news, likes_count: 9, comments_count: 9 }))} loading={false} />)
    expect(topCard().querySelectorAll('svg')).toHaveLength(2)
    for (const card of [...cards('secondary'), ...cards('grid')]) expect(card.querySelector('svg')).toBeNull()
  })

  it('shows the date on every kind of card', () => {
    render(<NewsPanel news={items(4)} loading={false} />)
    for (const card of [...cards('top'), ...cards('secondary'), ...cards('grid')]) {
      expect(within(card).getByText('7.3.2025')).toBeInTheDocument()
    }
  })

  it.each<[string, string | null]>([
    ['missing', null],
    ['unparseable', 'irgendwann'],
  ])('a %s date shows no date; the top story keeps its badge', (_, createdAt) => {
    const news = [1, 2, 4, 5].map((id) => item(id, { created_at: createdAt }))
    const { container } = render(<NewsPanel news={news} loading={false} />)
    expect(within(topCard()).getByText('Top Story')).toBeInTheDocument()
    expect(container).not.toHaveTextContent('Invalid Date')
    expect(container).not.toHaveTextContent('irgendwann')
    for (const card of [...cards('top'), ...cards('secondary'), ...cards('grid')]) {
      expect(card.textContent).not.toMatch(/\d+\.\d+\.\d+/)
    }
  })

  it('draws a picture only for an item with a picture address', () => {
    const news = [item(1), item(2, { img_url: null }), item(3), item(4, { img_url: null }), item(5)]
    render(<NewsPanel news={news} loading={false} />)
    const pictureOf = (card: HTMLElement) => card.querySelector('img')?.getAttribute('src') ?? null
    expect([...cards('top'), ...cards('secondary'), ...cards('grid')].map(pictureOf)).toEqual([
      'https://cdn.example/1.png',
      null,
      'https://cdn.example/3.png',
      null,
      'https://cdn.example/5.png',
    ])
  })

  it('draws titles from the backend as text, never as markup', () => {
    const title = '<b>fett</b><img src=x onerror=alert(1)>'
    const { container } = render(<NewsPanel news={[item(1, { title })]} loading={false} />)
    expect(within(topCard()).getByText(title)).toBeInTheDocument()
    expect(container.querySelector('b')).toBeNull()
    expect(container.querySelectorAll('img')).toHaveLength(1)
  })
})

describe('NewsPanel opening', () => {
  const user = () => userEvent.setup({ delay: null })
  const news = [item(108), item(107), item(106), item(105), item('winterfest 2025/teil 1')]

  it.each<[string, () => HTMLElement, string]>([
    ['the top story', () => topCard(), `${SITE_ORIGIN}/news/108`],
    ['a secondary card', () => cards('secondary')[1], `${SITE_ORIGIN}/news/106`],
    ['a grid card', () => cards('grid')[0], `${SITE_ORIGIN}/news/105`],
    ['a grid card with a text id', () => cards('grid')[1], `${SITE_ORIGIN}/news/winterfest%202025%2Fteil%201`],
    ['the archive button', () => screen.getByRole('button', { name: 'Archiv →' }), `${SITE_ORIGIN}/news`],
  ])('a press on %s opens its address in the system browser', async (_, target, url) => {
    const open = vi.spyOn(window, 'open').mockImplementation(() => null)
    render(<NewsPanel news={news} loading={false} />)
    await user().click(target())
    await waitFor(() => expect(shell.callsTo('plugin:shell|open')).toEqual([{ path: url }]))
    await new Promise((resolve) => setTimeout(resolve, 10))
    expect(open).not.toHaveBeenCalled()
  })

  it('a press on the title or the picture inside a card opens the card', async () => {
    render(<NewsPanel news={news} loading={false} />)
    const u = user()
    await u.click(within(topCard()).getByText('Meldung 108'))
    await u.click(cards('grid')[0].querySelector('img') as HTMLElement)
    await waitFor(() =>
      expect(shell.callsTo('plugin:shell|open')).toEqual([
        { path: `${SITE_ORIGIN}/news/108` },
        { path: `${SITE_ORIGIN}/news/105` },
      ]),
    )
  })

  it.each<[string, string]>([
    ['Enter', '{Enter}'],
    ['Space', ' '],
  ])('a card opens from the keyboard with %s', async (_, key) => {
    render(<NewsPanel news={news} loading={false} />)
    const u = user()
    await u.tab() // the archive button comes first
    await u.tab()
    expect(topCard()).toHaveFocus()
    await u.keyboard(key)
    await waitFor(() => expect(shell.callsTo('plugin:shell|open')).toEqual([{ path: `${SITE_ORIGIN}/news/108` }]))
  })

  it.each<[string, () => HTMLElement, string]>([
    ['a card', () => cards('secondary')[0], `${SITE_ORIGIN}/news/107`],
    ['the archive button', () => screen.getByRole('button', { name: 'Archiv →' }), `${SITE_ORIGIN}/news`],
  ])('when the shell refuses, %s falls back to a new window and shows nothing', async (_, target, url) => {
    shell.answer({
      'plugin:shell|open': () => {
        throw 'Scoped command argument at position 0 was found, but failed regex validation'
      },
    })
    const open = vi.spyOn(window, 'open').mockImplementation(() => null)
    const { container } = render(<NewsPanel news={news} loading={false} />)
    const before = container.innerHTML
    await user().click(target())
    await waitFor(() => expect(open).toHaveBeenCalledWith(url, '_blank'))
    expect(open).toHaveBeenCalledTimes(1)
    expect(shell.callsTo('plugin:shell|open')).toEqual([{ path: url }])
    expect(container.innerHTML).toBe(before)
  })
})
