import { render, screen, waitFor, within } from '@testing-library/react'
import userEvent from '@testing-library/user-event'
import { beforeEach, describe, expect, it, vi } from 'vitest'
import { fail, hang, installBackend, json, text, type BackendAnswer, type BackendRoutes } from '../../api/testBackend'
import { EventsPage } from './EventsPage'
import { COLLECTIBLES, freshToken, meReply } from './testing'

vi.setConfig({ testTimeout: 20_000 })

const LEADERBOARD = {
  ok: true,
  items: [
    { user_id: 3, rank: 1, username: 'admin', found_count: 15, total_xts: 130 },
    { user_id: 1, rank: 2, username: 'demo', found_count: 9, total_xts: 65 },
    { user_id: 2, rank: 3, username: 'gamemaster', found_count: 4, total_xts: 20 },
    { user_id: 4, rank: 4, username: 'helfer', found_count: 1, total_xts: 0 },
  ],
}

let consoleError: ReturnType<typeof vi.spyOn>
beforeEach(() => {
  consoleError = vi.spyOn(console, 'error').mockImplementation(() => {})
})

function openPage(routes: BackendRoutes = {}) {
  const token = freshToken()
  const backend = installBackend({
    'GET /siteevents/me': json(meReply()),
    'GET /siteevents/leaderboard': json(LEADERBOARD),
    ...routes,
  })
  const view = render(<EventsPage token={token} />)
  return { ...view, backend, token, user: userEvent.setup({ delay: null }) }
}

const header = () => screen.findByRole('region', { name: 'Aktuelles Event' })

describe('EventsPage: loading', () => {
  it('shows "Lade Event..." until the record has settled; both requests go out at once', async () => {
    const { backend } = openPage({ 'GET /siteevents/me': hang, 'GET /siteevents/leaderboard': hang })
    expect(screen.getByText('Lade Event...')).toBeInTheDocument()
    await waitFor(() => expect(backend.requests()).toHaveLength(2))
    expect(backend.requests().map((r) => r.path).sort()).toEqual(['/siteevents/leaderboard', '/siteevents/me'])
    expect(screen.getByText('Lade Event...')).toBeInTheDocument()
  })

  it.each<[string, BackendAnswer, string | null]>([
    ['a body that is not JSON', text('<html>502 Bad Gateway</html>', 502), 'SiteEvent me failed: SyntaxError'],
    ['a dropped connection', fail('connection closed'), 'SiteEvent me failed: connection closed'],
    ['a 500 without ok', json({ message: 'Server Error' }, 500), null],
    ['ok false', json({ ok: false, message: 'Nein' }), null],
    ['a record without an event', json({ ok: true, event: null, stats: null }), null],
    ['an event that is a text', json({ ...meReply(), event: 'Winterfest' }), null],
  ])('"Kein aktives Event" after %s', async (_, answer, line) => {
    openPage({ 'GET /siteevents/me': answer })
    expect(await screen.findByText('Kein aktives Event')).toBeInTheDocument()
    if (line === null) expect(consoleError).not.toHaveBeenCalled()
    else expect(consoleError).toHaveBeenCalledWith(expect.stringContaining(line))
  })

  it.each<[string, BackendAnswer, string | null]>([
    ['a body that is not JSON', text('<html>oops</html>', 500), 'Leaderboard failed: SyntaxError'],
    ['ok false', json({ ok: false }), null],
    ['items that are not a list', json({ ok: true, items: { admin: 1 } }), null],
  ])('a leaderboard with %s leaves it empty; the rest of the page shows', async (_, answer, line) => {
    const { user } = openPage({ 'GET /siteevents/leaderboard': answer })
    await header()
    await user.click(screen.getByRole('tab', { name: 'Rangliste' }))
    expect(screen.getByText('Noch keine Einträge')).toBeInTheDocument()
    if (line === null) expect(consoleError).not.toHaveBeenCalled()
    else expect(consoleError).toHaveBeenCalledWith(expect.stringContaining(line))
  })
})

describe('EventsPage: the header', () => {
  it('shows title, description and the totals in "de-DE" form, with found over the number of collectibles', async () => {
    openPage({ 'GET /siteevents/me': json(meReply({ found: 2, xts: 1234567, bpc: 1500 })) })
    const card = await header()
    expect(within(card).getByRole('heading', { name: 'Winterfest' })).toBeInTheDocument()
    expect(card).toHaveTextContent('Sammle Schneeflocken und Lebkuchen.')
    expect(within(card).getByText('XTS gesammelt').previousElementSibling).toHaveTextContent(/^1\.234\.567$/)
    expect(within(card).getByText('BPC gesammelt').previousElementSibling).toHaveTextContent(/^1\.500$/)
    expect(within(card).getByText('Gefunden').previousElementSibling).toHaveTextContent(/^2\/3$/)
  })

  it('leaves out totals of 0 and uses the name without a headline', async () => {
    openPage({ 'GET /siteevents/me': json(meReply({ xts: 0, bpc: 0, event: { headline: '' } })) })
    const card = await header()
    expect(within(card).getByRole('heading', { name: 'Winterfest 2026' })).toBeInTheDocument()
    expect(within(card).queryByText('XTS gesammelt')).toBeNull()
    expect(within(card).queryByText('BPC gesammelt')).toBeNull()
  })

  it.each<[string, number, number, string, string]>([
    ['none of none', 0, 0, '0%', '0% abgeschlossen'],
    ['1 of 3', 1, 3, '33.33', '33% abgeschlossen'],
    ['2 of 3', 2, 3, '66.66', '67% abgeschlossen'],
    ['3 of 3', 3, 3, '100%', '100% abgeschlossen'],
    ['more found than there are', 7, 3, '100%', '100% abgeschlossen'],
  ])('progress %s: bar %s, "%s"', async (_, found, total, width, line) => {
    openPage({ 'GET /siteevents/me': json({ ...meReply({ found }), collectibles: COLLECTIBLES.slice(0, total) }) })
    const card = await header()
    const fill = within(card).getByRole('progressbar').firstElementChild as HTMLElement
    expect(fill.style.width.startsWith(width)).toBe(true)
    expect(within(card).getByText(line)).toBeInTheDocument()
    expect(within(card).getByText('Gefunden').previousElementSibling).toHaveTextContent(new RegExp(`^${found}/${total}$`))
  })
})

describe('EventsPage: the tabs', () => {
  it('starts on Collectibles and switches to Rangliste and Titel', async () => {
    const { user } = openPage()
    await header()
    const tabs = screen.getAllByRole('tab')
    expect(tabs.map((tab) => tab.textContent)).toEqual(['Collectibles', 'Rangliste', 'Titel'])
    expect(tabs.map((tab) => tab.getAttribute('aria-selected'))).toEqual(['true', 'false', 'false'])
    expect(within(screen.getByRole('tabpanel')).getAllByRole('listitem')).toHaveLength(3)

    await user.click(screen.getByRole('tab', { name: 'Titel' }))
    expect(screen.getByRole('tab', { name: 'Titel' })).toHaveAttribute('aria-selected', 'true')
    expect(screen.getByRole('tabpanel')).toHaveTextContent('Frostkönig')

    await user.click(screen.getByRole('tab', { name: 'Rangliste' }))
    expect(screen.getByRole('tabpanel')).toHaveTextContent('admin')
  })

  it('draws found collectibles in their rarity, the others dimmed; counts above 1 and rewards above 0 show', async () => {
    const collectibles = [...COLLECTIBLES, { id: 80, name: 'Mondstein', rarity: 'mythic', icon_emoji: '', xts_reward: 0, bpc_reward: 0 }]
    const items = [
      { id: 71, claim_count: 6 },
      { id: 72, claim_count: 1 },
      { id: 80, claim_count: 2 },
    ]
    openPage({ 'GET /siteevents/me': json({ ...meReply(), collectibles, items }) })
    await header()
    const cards = within(screen.getByRole('tabpanel')).getAllByRole('listitem')
    const card = (name: string) => cards.find((c) => c.textContent?.includes(name)) as HTMLElement
    expect(cards.map((c) => c.dataset.found)).toEqual(['true', 'true', 'false', 'true'])

    expect(card('Schneeflocke')).toHaveTextContent('Gewöhnlich')
    expect(card('Schneeflocke')).toHaveTextContent('×6')
    expect(card('Schneeflocke')).toHaveTextContent('+5 XTS')
    expect(card('Schneeflocke')).not.toHaveTextContent('BPC')
    expect(card('Lebkuchen')).not.toHaveTextContent('×')
    expect(card('Lebkuchen')).toHaveClass('bg-[#14532d]/20', 'border-[#16a34a]/50')
    expect(card('Lebkuchen')).toHaveTextContent('Ungewöhnlich')

    const dragon = card('Eisdrache')
    expect(dragon).toHaveClass('opacity-50', 'bg-[#0d0d10]', 'border-[#181820]')
    expect(dragon).toHaveTextContent('Legendär')
    expect(within(dragon).getByText('Eisdrache')).toHaveClass('text-[#555]')
    expect(within(dragon).getByText('🐉')).toHaveClass('grayscale')

    // A rarity outside the table: the common row; no emoji: "❓".
    const moonstone = card('Mondstein')
    expect(moonstone).toHaveTextContent('Gewöhnlich')
    expect(moonstone).toHaveClass('bg-[#141418]', 'border-[#1e1e26]')
    expect(moonstone).toHaveTextContent('❓')
    expect(moonstone).toHaveTextContent('×2')
    expect(moonstone).not.toHaveTextContent('+')
  })

  it('lists the leaderboard with medals for the first three, the others by number; XTS only above 0', async () => {
    const { user } = openPage()
    await header()
    await user.click(screen.getByRole('tab', { name: 'Rangliste' }))
    const rows = within(screen.getByRole('tabpanel')).getAllByRole('listitem')
    expect(rows.map((row) => row.firstElementChild?.textContent)).toEqual(['🥇', '🥈', '🥉', '#4'])
    expect(rows.map((row) => row.className.includes('bg-[#0f0f14]'))).toEqual([true, true, true, false])
    expect(rows[0]).toHaveTextContent('admin15Gefunden130XTS')
    expect(rows[3]).toHaveTextContent('helfer1Gefunden')
    expect(rows[3]).not.toHaveTextContent('XTS')
  })

  it('lists the titles with their rank ranges', async () => {
    const { user } = openPage()
    await header()
    await user.click(screen.getByRole('tab', { name: 'Titel' }))
    const rows = within(screen.getByRole('tabpanel')).getAllByRole('listitem')
    expect(rows[0]).toHaveTextContent('FrostkönigPlatz 1 der RanglisteRang 1–1')
    expect(rows[1]).toHaveTextContent('SchneesammlerRang 4–10')
  })

  it.each<[string, string]>([
    ['Titel', 'Keine Titel für dieses Event'],
    ['Rangliste', 'Noch keine Einträge'],
  ])('%s with an empty list says so', async (tab, empty) => {
    const { user } = openPage({
      'GET /siteevents/me': json({ ...meReply(), titles: [] }),
      'GET /siteevents/leaderboard': json({ ok: true, items: [] }),
    })
    await header()
    await user.click(screen.getByRole('tab', { name: tab }))
    expect(screen.getByRole('tabpanel')).toHaveTextContent(empty)
  })
})

describe('EventsPage: redeeming', () => {
  it('after an ok reply reloads its record (not the leaderboard) and shows the redeemed state with the success line', async () => {
    let loads = 0
    const { backend, user } = openPage({
      'GET /siteevents/me': () => json(meReply({ status: 'redeem_only', redeemed: loads++ > 0 })),
      'POST /siteevents/redeem': json({ ok: true, message: 'Belohnung eingelöst.' }),
    })
    await header()
    await user.click(screen.getByRole('button', { name: '4 BPC' }))
    await screen.findByText('Belohnung bereits eingelöst!')
    expect(screen.getByRole('status')).toHaveTextContent('✅ Belohnung erfolgreich eingelöst!')
    expect(screen.queryByRole('button', { name: '4 BPC' })).toBeNull()
    expect(backend.requestsTo('POST /siteevents/redeem')[0].body).toEqual({ currency: 'bpc' })
    expect(backend.requestsTo('GET /siteevents/me')).toHaveLength(2)
    expect(backend.requestsTo('GET /siteevents/leaderboard')).toHaveLength(1)
  })

  it.each<[string, BackendAnswer, string | null, string | null]>([
    ['a refusal: its message in red, no reload', json({ ok: false, message: 'Belohnung bereits eingelöst.' }), 'Belohnung bereits eingelöst.', null],
    ['a failed request: nothing, no reload', fail('connection refused'), null, 'Redeem failed: connection refused'],
  ])('%s', async (_, answer, alert, line) => {
    const { backend, user } = openPage({
      'GET /siteevents/me': json(meReply({ status: 'redeem_only' })),
      'POST /siteevents/redeem': answer,
    })
    await header()
    await user.click(screen.getByRole('button', { name: '60 XTS' }))
    await waitFor(() => expect(backend.requestsTo('POST /siteevents/redeem')).toHaveLength(1))
    await waitFor(() => expect(screen.getByRole('button', { name: '60 XTS' })).toBeEnabled())
    expect(screen.queryByRole('alert')?.textContent ?? null).toBe(alert)
    expect(backend.requestsTo('GET /siteevents/me')).toHaveLength(1)
    if (line !== null) expect(consoleError).toHaveBeenCalledWith(expect.stringContaining(line))
  })
})
