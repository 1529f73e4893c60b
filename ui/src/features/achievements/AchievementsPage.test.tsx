import { render, screen, waitFor, within } from '@testing-library/react'
import userEvent from '@testing-library/user-event'
import { StrictMode } from 'react'
import { beforeEach, describe, expect, it, vi } from 'vitest'
import { fail, hang, installBackend, json, text, type BackendAnswer, type BackendRoutes } from '../../api/testBackend'
import { BACKEND_ORIGIN } from '../../config'
import type { User } from '../../lib/user'
import { AchievementsPage } from './AchievementsPage'
import { RankIcon } from './RankIcon'
import {
  ACHIEVEMENT_DONE,
  ACHIEVEMENT_GOAL,
  ACHIEVEMENT_OPEN,
  ACHIEVEMENTS_REPLY,
  LEADERBOARD_REPLY,
  LEADERS,
} from './testing'

// Clicking through the pointer simulation is slow on a busy machine.
vi.setConfig({ testTimeout: 20_000 })

const DEMO: User = { id: 1, name: 'demo' }
const pause = () => new Promise((resolve) => setTimeout(resolve, 20))

function renderPage(routes: BackendRoutes, user: User | null = DEMO) {
  const backend = installBackend({ 'GET /achievements': json(ACHIEVEMENTS_REPLY), ...routes })
  const view = render(<AchievementsPage token="tok-a" user={user} />)
  return { backend, ...view, pointer: userEvent.setup({ delay: null }) }
}

const tab = (name: string) => screen.getByRole('tab', { name })
const card = (name: string) => screen.getByRole('article', { name })
const tileValue = (label: string) => screen.getByText(label, { selector: 'span' }).nextElementSibling?.textContent
const shown = () => screen.findByRole('tab', { name: 'Erfolge' })

let consoleError: ReturnType<typeof vi.spyOn>
beforeEach(() => {
  consoleError = vi.spyOn(console, 'error').mockImplementation(() => {})
})

describe('AchievementsPage: loading and failure', () => {
  it('shows the loader while the first load runs', async () => {
    renderPage({ 'GET /achievements': hang })
    expect(screen.getByText('Lade Erfolge…')).toBeInTheDocument()
    await pause()
    expect(screen.getByText('Lade Erfolge…').querySelector('svg.animate-spin')).not.toBeNull()
    expect(screen.queryByRole('tab')).not.toBeInTheDocument()
  })

  it.each<[string, BackendAnswer, string]>([
    ['message and error', json({ ok: false, message: 'Fehler', error: 'DB down' }), 'Fehler: DB down'],
    ['a message only', json({ ok: false, message: 'Nicht angemeldet.' }, 401), 'Nicht angemeldet.'],
    ['neither', json({ ok: false }, 500), 'Erfolge konnten nicht geladen werden.'],
    ['a reply of the wrong kind', json('kaputt'), 'Erfolge konnten nicht geladen werden.'],
    ['a body that is not JSON', text('<html>502</html>', 502), 'Server nicht erreichbar.'],
    ['a dropped connection', fail('connection reset'), 'Server nicht erreichbar.'],
  ])('a failed load (%s) shows only its text', async (_, answer, message) => {
    renderPage({ 'GET /achievements': answer })
    expect(await screen.findByRole('alert')).toHaveTextContent(message)
    expect(screen.queryByRole('tab')).not.toBeInTheDocument()
    expect(screen.queryByText('Fortschritt')).not.toBeInTheDocument()
  })
})

describe('AchievementsPage: tiles and tabs', () => {
  it.each<[string, unknown, [string, string, string, string]]>([
    ['the statistics', ACHIEVEMENTS_REPLY.stats, ['1/3', '33%', '1.250', '2']],
    ['no statistics', undefined, ['0/0', '0%', '0', '0']],
    ['values that are not numbers', { unlocked_count: '1', total_count: null, completion_percent: {}, achievement_points: 'x' }, ['0/0', '0%', '0', '0']],
  ])('%s', async (_, stats, [unlocked, percent, points, titles]) => {
    renderPage({ 'GET /achievements': json({ ...ACHIEVEMENTS_REPLY, stats }) })
    await shown()
    expect([tileValue('Erfolge'), tileValue('Fortschritt'), tileValue('Punkte'), tileValue('Titel')]).toEqual([
      unlocked,
      percent,
      points,
      titles,
    ])
  })

  it('starts on the achievements and switches tabs', async () => {
    const { pointer } = renderPage({ 'GET /achievements/leaderboard': json(LEADERBOARD_REPLY) })
    await shown()
    const selected = () => screen.getAllByRole('tab').filter((t) => t.getAttribute('aria-selected') === 'true').map((t) => t.textContent)
    expect(screen.getAllByRole('tab').map((t) => t.textContent)).toEqual(['Erfolge', 'Titel', 'Hall of Fame'])
    expect(selected()).toEqual(['Erfolge'])
    expect(screen.getAllByRole('article').map((a) => a.getAttribute('aria-label'))).toEqual([
      'Sammler',
      'Plaudertasche',
      'Stammwähler',
    ])
    await pointer.click(tab('Titel'))
    expect(selected()).toEqual(['Titel'])
    expect(screen.queryByRole('article')).not.toBeInTheDocument()
    expect(screen.getByRole('button', { name: /der Treue/ })).toBeInTheDocument()
    await pointer.click(tab('Hall of Fame'))
    expect(selected()).toEqual(['Hall of Fame'])
    expect(await screen.findByText('gamemaster')).toBeInTheDocument()
  })
})

describe('AchievementCard', () => {
  it('shows icon, name, points, description, progress and rewards', async () => {
    renderPage({})
    await shown()
    const open = within(card('Sammler'))
    expect(open.getByText('❄️')).toBeInTheDocument()
    expect(open.getByText('50 P')).toBeInTheDocument()
    expect(open.getByText('Finde 20 Sammelobjekte.')).toBeInTheDocument()
    expect(open.getByRole('progressbar')).toHaveAttribute('aria-valuenow', '45')
    expect(open.getByText('9/20')).toBeInTheDocument()
    const pill = open.getByText(/Frostsammler/)
    expect(pill).toHaveTextContent('❄️ Frostsammler')
    expect(pill.style.color).toBe('rgb(103, 232, 249)')
    // "#67e8f9" followed by "60": the colour at an alpha of 0x60.
    expect(pill.style.borderColor).toBe('rgba(103, 232, 249, 0.376)')
    expect(pill).toHaveClass('opacity-40')
    expect(within(card('Stammwähler')).getByText(/der Treue/)).not.toHaveClass('opacity-40')
  })

  it.each<[string, Record<string, unknown>, { bar: string | null; count: string | null; icon: string }]>([
    ['no requirements: no bar, no count', { requirements_count: 0, requirements_unlocked_count: 0 }, { bar: null, count: null, icon: '❄️' }],
    ['progress above its goal: full bar', { requirements_count: 7, requirements_unlocked_count: 12 }, { bar: '100', count: '7/7', icon: '❄️' }],
    ['1 of 3', { requirements_count: 3, requirements_unlocked_count: 1 }, { bar: '33', count: '1/3', icon: '❄️' }],
    ['counts that are not numbers', { requirements_count: '3', requirements_unlocked_count: 'x' }, { bar: null, count: null, icon: '❄️' }],
    ['an empty icon', { icon: '' }, { bar: '45', count: '9/20', icon: '🏆' }],
  ])('%s', async (_, change, expected) => {
    renderPage({ 'GET /achievements': json({ ...ACHIEVEMENTS_REPLY, data: [{ ...ACHIEVEMENT_OPEN, ...change }] }) })
    await shown()
    const open = within(card('Sammler'))
    expect(open.queryByRole('progressbar')?.getAttribute('aria-valuenow') ?? null).toBe(expected.bar)
    expect(open.queryByText(/^\d+\/\d+$/)?.textContent ?? null).toBe(expected.count)
    expect(open.getByText(expected.icon)).toBeInTheDocument()
  })

  it.each<[string, Record<string, unknown>, string | null]>([
    ['an open achievement', ACHIEVEMENT_OPEN, 'Als Ziel setzen'],
    ['the current goal', ACHIEVEMENT_GOAL, 'Ist aktuelles Ziel'],
    ['an unlocked one', ACHIEVEMENT_DONE, null],
    ['an unlocked one marked as goal', { ...ACHIEVEMENT_DONE, is_goal: true }, null],
  ])('the goal button of %s', async (_, achievement, label) => {
    renderPage({ 'GET /achievements': json({ ...ACHIEVEMENTS_REPLY, data: [achievement] }) })
    await shown()
    const buttons = within(screen.getByRole('article')).queryAllByRole('button')
    expect(buttons.map((b) => b.textContent)).toEqual(label === null ? [] : [label])
  })

  it('a reward colour that is not a hex colour is drawn in gold', async () => {
    const reward = { id: 12, icon: '', name: 'Frost', color: 'red; background:url(x)', is_unlocked: true }
    renderPage({ 'GET /achievements': json({ ...ACHIEVEMENTS_REPLY, data: [{ ...ACHIEVEMENT_OPEN, title_rewards: [reward] }] }) })
    await shown()
    const pill = within(card('Sammler')).getByText('Frost')
    expect(pill.style.color).toBe('rgb(200, 160, 48)')
    expect(pill.style.borderColor).toBe('rgba(200, 160, 48, 0.376)')
    expect(pill.style.background).toBe('')
  })
})

describe('the goal toggle', () => {
  it.each<[string, string, number | null, number | null]>([
    ['setting a goal', 'Sammler', 3, 3],
    ['clearing the goal', 'Plaudertasche', null, null],
  ])('%s sends its id, reloads and shows the new goal', async (_, name, sent, goalAfter) => {
    let loads = 0
    const after = {
      ...ACHIEVEMENTS_REPLY,
      data: [ACHIEVEMENT_OPEN, ACHIEVEMENT_GOAL, ACHIEVEMENT_DONE].map((a) => ({ ...a, is_goal: a.id === goalAfter })),
    }
    const { backend, pointer } = renderPage({
      'GET /achievements': () => json(loads++ === 0 ? ACHIEVEMENTS_REPLY : after),
      'POST /achievements/goal': json({ ok: true }),
    })
    await shown()
    await pointer.click(within(card(name)).getByRole('button'))
    await waitFor(() => expect(loads).toBe(2))
    expect(backend.requestsTo('POST /achievements/goal').map((r) => r.body)).toEqual([{ achievement_id: sent }])
    await waitFor(() =>
      expect(within(card(name)).getByRole('button')).toHaveTextContent(goalAfter === null ? 'Als Ziel setzen' : 'Ist aktuelles Ziel'),
    )
    expect(screen.queryAllByText('Ist aktuelles Ziel')).toHaveLength(goalAfter === null ? 0 : 1)
  })

  it('disables every goal button while the change runs', async () => {
    const { pointer } = renderPage({
      'GET /achievements': json({ ...ACHIEVEMENTS_REPLY, data: [ACHIEVEMENT_OPEN, ACHIEVEMENT_GOAL] }),
      'POST /achievements/goal': hang,
    })
    await shown()
    await pointer.click(within(card('Sammler')).getByRole('button'))
    const buttons = screen.getAllByRole('button', { name: /Ziel/ })
    expect(buttons).toHaveLength(2)
    for (const button of buttons) expect(button).toBeDisabled()
  })
})

describe('TitleCard and the title toggle', () => {
  it('shows each title with its icon, colour, capitals and source, the active one checked', async () => {
    const { pointer } = renderPage({})
    await shown()
    await pointer.click(tab('Titel'))
    const loyal = screen.getByRole('button', { name: /der Treue/ })
    expect(loyal).toHaveAttribute('aria-pressed', 'true')
    expect(loyal.querySelector('svg.lucide-check')).not.toBeNull()
    expect(within(loyal).getByText('🗳️ der Treue').style.color).toBe('rgb(74, 222, 128)')
    expect(within(loyal).getByText('aus: Stammwähler')).toBeInTheDocument()

    const legend = screen.getByRole('button', { name: /die Legende/ })
    expect(legend).toHaveAttribute('aria-pressed', 'false')
    expect(legend.querySelector('svg.lucide-check')).toBeNull()
    // Without an icon the text starts with the name; without a colour it is gold; is_big draws capitals.
    const name = within(legend).getByText('die Legende')
    expect(name.textContent).toBe('die Legende')
    expect(name.style.color).toBe('rgb(200, 160, 48)')
    expect(name).toHaveClass('uppercase')
    expect(within(loyal).getByText('🗳️ der Treue')).not.toHaveClass('uppercase')
    expect(legend).not.toHaveTextContent('aus:')
  })

  it.each<[string, unknown[]]>([
    ['no titles', []],
    ['titles that are not a list', 'keine' as unknown as unknown[]],
    ['titles without ids', [{ name: 'x' }]],
  ])('%s: the hint', async (_, titles) => {
    const { pointer } = renderPage({ 'GET /achievements': json({ ...ACHIEVEMENTS_REPLY, titles }) })
    await shown()
    await pointer.click(tab('Titel'))
    expect(screen.getByText('Noch keine Titel freigeschaltet — über Erfolge verdienen.')).toBeInTheDocument()
  })

  it.each<[string, string, number | null, number | null]>([
    ['choosing a title', 'die Legende', 13, 13],
    ['clearing the active title', 'der Treue', null, null],
  ])('%s sends its id, reloads and shows the new active title', async (_, name, sent, activeAfter) => {
    let loads = 0
    const { backend, pointer } = renderPage({
      'GET /achievements': () =>
        json(loads++ === 0 ? ACHIEVEMENTS_REPLY : { ...ACHIEVEMENTS_REPLY, user: { active_title_id: activeAfter } }),
      'POST /achievements/select-title': json({ ok: true }),
    })
    await shown()
    await pointer.click(tab('Titel'))
    await pointer.click(screen.getByRole('button', { name: new RegExp(name) }))
    await waitFor(() => expect(loads).toBe(2))
    expect(backend.requestsTo('POST /achievements/select-title').map((r) => r.body)).toEqual([{ title_id: sent }])
    const pressed = () => screen.queryAllByRole('button', { pressed: true }).map((b) => b.textContent)
    await waitFor(() => expect(pressed()).toEqual(activeAfter === null ? [] : [expect.stringContaining(name)]))
  })

  it('disables every title card while the change runs and leaves all as it was when the request fails', async () => {
    let release: (answer: BackendAnswer) => void = () => {}
    const { backend, pointer } = renderPage({
      'POST /achievements/select-title': () => new Promise<BackendAnswer>((resolve) => (release = resolve)),
    })
    await shown()
    await pointer.click(tab('Titel'))
    await pointer.click(screen.getByRole('button', { name: /die Legende/ }))
    const cards = () => [screen.getByRole('button', { name: /der Treue/ }), screen.getByRole('button', { name: /die Legende/ })]
    for (const button of cards()) expect(button).toBeDisabled()
    release(fail('connection refused'))
    await waitFor(() => expect(cards()[1]).toBeEnabled())
    expect(consoleError).toHaveBeenCalledExactlyOnceWith('Title select failed: connection refused')
    expect(backend.requestsTo('GET /achievements')).toHaveLength(1)
    expect(cards().map((b) => b.getAttribute('aria-pressed'))).toEqual(['true', 'false'])
  })

  it('a failed reload after a change replaces the view with its text', async () => {
    let loads = 0
    const { pointer } = renderPage({
      'GET /achievements': () => (loads++ === 0 ? json(ACHIEVEMENTS_REPLY) : text('<html>503</html>', 503)),
      'POST /achievements/select-title': json({ ok: true }),
    })
    await shown()
    await pointer.click(tab('Titel'))
    await pointer.click(screen.getByRole('button', { name: /die Legende/ }))
    expect(await screen.findByRole('alert')).toHaveTextContent('Server nicht erreichbar.')
    expect(screen.queryByRole('tab')).not.toBeInTheDocument()
    expect(consoleError).toHaveBeenCalledWith(expect.stringContaining('Achievements fetch failed: SyntaxError'))
  })
})

describe('the hall of fame', () => {
  it('shows one row per leader: rank, avatar, name, title, count and points, the own row marked', async () => {
    const { container, pointer } = renderPage({ 'GET /achievements/leaderboard': json(LEADERBOARD_REPLY) })
    await shown()
    await pointer.click(tab('Hall of Fame'))
    await screen.findByText('helfer')
    const rows = screen.getAllByRole('listitem')
    expect(rows.map((row) => row.querySelector('span.truncate')?.textContent)).toEqual(['admin', 'demo', 'gamemaster', 'helfer'])

    const [admin, demo, gm, helfer] = rows
    expect(admin.querySelector('img')?.getAttribute('src')).toBe(`${BACKEND_ORIGIN}/avatars/admin.png`)
    expect(gm.querySelector('img')?.getAttribute('src')).toBe('https://cdn.example/gm.png')
    expect(demo.querySelector('img')).toBeNull()
    expect(within(demo).getByText('D')).toBeInTheDocument()
    expect(within(admin).getByText('👑 die Legende').style.color).toBe('rgb(200, 160, 48)')
    expect(within(demo).getByText('🗳️ der Treue').style.color).toBe('rgb(74, 222, 128)')
    // A leader without an active title has a single line.
    expect(gm.querySelectorAll('span.truncate')).toHaveLength(1)
    expect(within(admin).getByText('1.200')).toHaveClass('text-[#c8a030]')
    expect(within(helfer).getByText('4')).toBeInTheDocument()
    expect(rows.map((row) => row.getAttribute('aria-current'))).toEqual([null, 'true', null, null])
    expect(container.querySelectorAll('[aria-current="true"].bg-\\[\\#4ade80\\]\\/5')).toHaveLength(1)
  })

  it.each<[string, User | null]>([
    ['no user record', null],
    ['a user id given as text', { id: '1', name: 'demo' }],
  ])('marks no row for %s', async (_, user) => {
    const { pointer } = renderPage({ 'GET /achievements/leaderboard': json(LEADERBOARD_REPLY) }, user)
    await shown()
    await pointer.click(tab('Hall of Fame'))
    await screen.findByText('helfer')
    expect(screen.getAllByRole('listitem').filter((row) => row.hasAttribute('aria-current'))).toEqual([])
  })

  it('loads when the tab opens, not again while it has leaders', async () => {
    const { backend, pointer } = renderPage({ 'GET /achievements/leaderboard': json(LEADERBOARD_REPLY) })
    await shown()
    expect(backend.requestsTo('GET /achievements/leaderboard')).toHaveLength(0)
    await pointer.click(tab('Hall of Fame'))
    await screen.findByText('helfer')
    await pointer.click(tab('Hall of Fame'))
    await pointer.click(tab('Titel'))
    await pointer.click(tab('Hall of Fame'))
    await pause()
    expect(backend.requestsTo('GET /achievements/leaderboard')).toHaveLength(1)
  })

  it.each<[string, BackendAnswer, string | null]>([
    ['an empty list', json({ ok: true, leaders: [] }), null],
    ['ok false', json({ ok: false, message: 'Gesperrt' }, 403), null],
    ['leaders that are not a list', json({ ok: true, leaders: { 1: LEADERS[0] } }), null],
    ['a server error', json({ message: 'kaputt' }, 500), null],
    ['a body that is not JSON', text('<html>500</html>', 500), 'Achievement leaderboard fetch failed: SyntaxError'],
    ['a dropped connection', fail('connection reset'), 'Achievement leaderboard fetch failed: connection reset'],
  ])('%s: an empty box, loaded once per opening of the tab', async (_, answer, line) => {
    const { backend, pointer } = renderPage({ 'GET /achievements/leaderboard': answer })
    await shown()
    await pointer.click(tab('Hall of Fame'))
    await waitFor(() => expect(screen.queryByText('Lade…')).not.toBeInTheDocument())
    await pause()
    expect(backend.requestsTo('GET /achievements/leaderboard')).toHaveLength(1)
    expect(screen.queryByRole('listitem')).not.toBeInTheDocument()
    expect(screen.queryByRole('alert')).not.toBeInTheDocument()
    if (line === null) expect(consoleError).not.toHaveBeenCalled()
    else expect(consoleError).toHaveBeenCalledExactlyOnceWith(expect.stringContaining(line))

    // Still empty: a return to the tab asks again; the other tabs keep working.
    await pointer.click(tab('Erfolge'))
    expect(card('Sammler')).toBeInTheDocument()
    await pointer.click(tab('Hall of Fame'))
    await waitFor(() => expect(backend.requestsTo('GET /achievements/leaderboard')).toHaveLength(2))
  })

  it('shows the loader while the leaderboard does not answer, and asks once', async () => {
    const { backend, pointer } = renderPage({ 'GET /achievements/leaderboard': hang })
    await shown()
    await pointer.click(tab('Hall of Fame'))
    expect(screen.getByText('Lade…').querySelector('svg.animate-spin')).not.toBeNull()
    await pointer.click(tab('Titel'))
    await pointer.click(tab('Hall of Fame'))
    await pause()
    expect(backend.requestsTo('GET /achievements/leaderboard')).toHaveLength(1)
    expect(screen.getByText('Lade…')).toBeInTheDocument()
  })

  it('falls back to the initial when an avatar does not load', async () => {
    const { pointer } = renderPage({ 'GET /achievements/leaderboard': json({ ok: true, leaders: [LEADERS[0]] }) })
    await shown()
    await pointer.click(tab('Hall of Fame'))
    const row = await screen.findByRole('listitem')
    row.querySelector('img')?.dispatchEvent(new Event('error'))
    await waitFor(() => expect(within(row).getByText('A')).toBeInTheDocument())
  })
})

describe('RankIcon', () => {
  it.each<[number, string | null, string | null, string]>([
    [1, 'svg.lucide-crown', 'text-[#fcd34d]', ''],
    [2, 'svg.lucide-medal', 'text-[#bbbbbb]', ''],
    [3, 'svg.lucide-medal', 'text-[#b45309]', ''],
    [4, null, null, '4'],
    [12, null, null, '12'],
  ])('rank %i', (rank, icon, colour, label) => {
    const { container } = render(<RankIcon rank={rank} />)
    const svg = container.querySelector('svg')
    if (icon === null) expect(svg).toBeNull()
    else {
      expect(container.querySelector(icon)).not.toBeNull()
      expect(svg).toHaveClass(colour as string)
    }
    expect(container.textContent).toBe(label)
  })
})

describe('the view as a whole', () => {
  it('loads afresh each time it is shown', async () => {
    const { backend, unmount } = renderPage({})
    await shown()
    unmount()
    render(<AchievementsPage token="tok-a" user={DEMO} />)
    await shown()
    expect(backend.requestsTo('GET /achievements')).toHaveLength(2)
  })

  it('asks once when strict mode runs its effects twice, and shows the reply', async () => {
    const backend = installBackend({ 'GET /achievements': json(ACHIEVEMENTS_REPLY) })
    render(
      <StrictMode>
        <AchievementsPage token="tok-a" user={DEMO} />
      </StrictMode>,
    )
    await shown()
    await pause()
    expect(backend.requestsTo('GET /achievements')).toHaveLength(1)
    expect(card('Sammler')).toBeInTheDocument()
  })
})
