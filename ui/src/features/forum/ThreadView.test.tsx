import { render, screen, waitFor, within } from '@testing-library/react'
import userEvent from '@testing-library/user-event'
import { describe, expect, it, vi } from 'vitest'
import { BACKEND_ORIGIN } from '../../config'
import { parsePost, type ForumPost, type ForumThreadDetail } from './records'
import { ThreadView, type ThreadViewProps } from './ThreadView'

vi.setConfig({ testTimeout: 20_000 })

const THREAD: ForumThreadDetail = { id: 1001, title: 'Winterfest 2026', views: 1234, is_closed: false }

function post(fields: Record<string, unknown> = {}, user: Record<string, unknown> = { name: 'demo' }): ForumPost {
  return parsePost({ id: 1, content: 'Hallo', likes_count: 0, is_liked: false, user, ...fields })!
}

function renderView(props: Partial<ThreadViewProps> = {}) {
  const all: ThreadViewProps = {
    thread: THREAD,
    posts: [post()],
    loading: false,
    posting: false,
    onBack: vi.fn(),
    onCreatePost: vi.fn(async () => true),
    onToggleLike: vi.fn(),
    ...props,
  }
  const view = render(<ThreadView {...all} />)
  return { ...all, ...view, user: userEvent.setup({ delay: null }) }
}

const card = (position: number) => screen.getByRole('article', { name: `Beitrag #${position}` })
const CLOSED = '🔒 Dieser Thread ist geschlossen.'

describe('ThreadView header', () => {
  it.each<[string, ForumPost[], ForumThreadDetail, string]>([
    ['one post', [post()], THREAD, '1 Antworten · 1.234 Aufrufe'],
    ['three posts', [post({ id: 1 }), post({ id: 2 }), post({ id: 3 })], THREAD, '3 Antworten · 1.234 Aufrufe'],
    ['no posts and no views', [], { ...THREAD, views: 0 }, '0 Antworten · 0 Aufrufe'],
  ])('%s: "%s"', (_, posts, thread, line) => {
    renderView({ posts, thread })
    expect(screen.getByRole('heading', { name: 'Winterfest 2026' })).toBeInTheDocument()
    expect(screen.getByText(line)).toBeInTheDocument()
  })

  it('goes back', async () => {
    const { onBack, user } = renderView()
    await user.click(screen.getByRole('button', { name: 'Zurück' }))
    expect(onBack).toHaveBeenCalledOnce()
  })

  it('shows the loading line in place of the posts', () => {
    renderView({ loading: true })
    expect(screen.getByText('Lade Beiträge...')).toBeInTheDocument()
    expect(screen.queryByRole('article')).not.toBeInTheDocument()
  })
})

describe('ThreadView reply form or closed box', () => {
  it.each<[string, ForumThreadDetail | null, boolean, boolean]>([
    ['an open thread', THREAD, true, false],
    ['a closed thread', { ...THREAD, is_closed: true }, false, true],
    ['no thread record', null, false, false],
  ])('%s: form %s, closed box %s', (_, thread, form, closed) => {
    renderView({ thread })
    expect(screen.queryByLabelText('Antworten') !== null).toBe(form)
    expect(screen.queryByText(CLOSED) !== null).toBe(closed)
  })

  it.each<[string, string, boolean]>([
    ['empty', '', true],
    ['blanks only', '   ', true],
    ['a line break only', '{Enter}', true],
    ['a text', 'Hallo', false],
  ])('"Antworten" with %s: disabled %s', async (_, typed, disabled) => {
    const { user, onCreatePost } = renderView()
    if (typed !== '') await user.type(screen.getByLabelText('Antworten'), typed)
    const button = screen.getByRole('button', { name: 'Antworten' })
    if (disabled) expect(button).toBeDisabled()
    else expect(button).toBeEnabled()
    await user.click(button)
    expect(onCreatePost).toHaveBeenCalledTimes(disabled ? 0 : 1)
  })

  it.each<[string, boolean, string]>([
    ['a stored reply empties the box', true, ''],
    ['a refused reply keeps the text', false, '  Hallo\nWelt '],
  ])('%s, the text sent exactly as typed', async (_, created, left) => {
    const { user, onCreatePost } = renderView({ onCreatePost: vi.fn(async () => created) })
    const box = screen.getByLabelText('Antworten')
    expect(box).toHaveAttribute('placeholder', 'Deine Antwort...')
    expect(box).toHaveAttribute('rows', '3')
    await user.type(box, '  Hallo{Enter}Welt ')
    await user.click(screen.getByRole('button', { name: 'Antworten' }))
    expect(onCreatePost).toHaveBeenCalledWith('  Hallo\nWelt ')
    // The box is emptied once the reply's promise has settled, which a busy machine may run after the click.
    await waitFor(() => expect(box).toHaveValue(left))
  })

  // What the user types while the reply is on its way is theirs: the box is emptied only while it holds what was sent.
  it.each<[string, string, boolean, string]>([
    ['nothing typed meanwhile, stored: emptied', '', true, ''],
    ['more typed meanwhile, stored: kept', ' und mehr', true, 'Hallo und mehr'],
    ['the box emptied and a new text typed meanwhile, stored: kept', '{Control>}a{/Control}{Backspace}Neu', true, 'Neu'],
    ['the box emptied meanwhile, stored: stays empty', '{Control>}a{/Control}{Backspace}', true, ''],
    ['more typed meanwhile, refused: kept', ' und mehr', false, 'Hallo und mehr'],
  ])('typing while the reply is sent: %s', async (_, typed, created, left) => {
    let answer: (created: boolean) => void = () => {}
    const onCreatePost = vi.fn(() => new Promise<boolean>((resolve) => (answer = resolve)))
    const { user } = renderView({ onCreatePost })
    const box = screen.getByLabelText('Antworten')
    await user.type(box, 'Hallo')
    await user.click(screen.getByRole('button', { name: 'Antworten' }))
    expect(onCreatePost).toHaveBeenCalledWith('Hallo')
    if (typed !== '') await user.type(box, typed)
    answer(created)
    await waitFor(() => expect(onCreatePost.mock.results[0].value).resolves.toBe(created))
    await waitFor(() => expect(box).toHaveValue(left))
    // Nothing else empties it later.
    await new Promise((resolve) => setTimeout(resolve, 20))
    expect(box).toHaveValue(left)
  })

  it('reads "Sende..." and is disabled while posting', async () => {
    const { user } = renderView({ posting: true })
    await user.type(screen.getByLabelText('Antworten'), 'Hallo')
    expect(screen.getByRole('button', { name: 'Sende...' })).toBeDisabled()
  })
})

describe('post cards', () => {
  it('shows the date, the position and the text without tags, references decoded, line-break tags and paragraph ends as line breaks, typed line breaks and spaces kept', () => {
    const created = new Date(2025, 2, 7, 14, 5).toISOString()
    renderView({
      posts: [
        post({ id: 1, created_at: created, content: '<p>Zeile 1\nZeile 2</p>a<br>b  &amp; c' }),
        post({ id: 2, content: undefined }),
      ],
    })
    expect(card(1)).toHaveTextContent('7. März 2025 um 14:05')
    expect(card(1)).toHaveTextContent('#1')
    expect(card(2)).toHaveTextContent('#2')
    const text = within(card(1)).getByText((_, element) => element?.tagName === 'P' && element.textContent?.startsWith('Zeile') === true)
    expect(text.textContent).toBe('Zeile 1\nZeile 2\na\nb  & c')
    expect(text).toHaveClass('whitespace-pre-wrap')
    // The first card stands out.
    expect(card(1)).toHaveClass('border-[#2a2a35]')
    expect(card(2)).toHaveClass('border-[#181820]')
  })

  it('shows a reply stored as HTML as it was typed, and markup typed by reference as text', () => {
    renderView({
      posts: [
        post({ id: 1, content: '<p>Geht&#39;s heute? A &#38; B&nbsp;&#x2764;</p>' }),
        post({ id: 2, content: '<p>&lt;i&gt;kursiv&lt;/i&gt; &lt;img src=x onerror=alert(1)&gt;</p>' }),
      ],
    })
    const text = (position: number) => card(position).querySelector('p')
    expect(text(1)?.textContent).toBe("Geht's heute? A & B\u00a0❤")
    expect(text(2)?.textContent).toBe('<i>kursiv</i> <img src=x onerror=alert(1)>')
    expect(text(2)?.childElementCount).toBe(0)
    expect(card(2).querySelector('i, img')).toBeNull()
  })

  it.each<[string, Record<string, unknown>, string, string | null, string]>([
    ['a player', { name: 'demo' }, 'demo', null, 'rgb(200, 160, 48)'],
    ['an admin', { name: 'admin', is_admin: true }, 'admin', 'Admin', 'rgb(248, 113, 113)'],
    ['admin and GM', { name: 'chef', is_admin: true, is_gm: true }, 'chef', 'Admin', 'rgb(248, 113, 113)'],
    ['a GM', { name: 'gm', is_gm: true }, 'gm', 'GM', 'rgb(192, 132, 252)'],
    ['a supporter', { name: 'helfer', is_support: true }, 'helfer', 'Support', 'rgb(200, 160, 48)'],
    ['no name', {}, 'Unbekannt', null, 'rgb(200, 160, 48)'],
  ])('%s: name, role tag and colour', (_, user, name, tag, colour) => {
    renderView({ posts: [post({}, user)] })
    const shown = within(card(1)).getByText(name)
    expect(shown).toHaveStyle({ color: colour })
    for (const label of ['Admin', 'GM', 'Support']) {
      expect(within(card(1)).queryByText(label) !== null).toBe(label === tag)
    }
  })

  it.each<[string, unknown, string | null, string]>([
    ['a storage path', 'avatars/a.png', `${BACKEND_ORIGIN}/storage/avatars/a.png`, ''],
    ['a full address', 'https://cdn.example/a.png', 'https://cdn.example/a.png', ''],
    ['no avatar', undefined, null, 'D'],
    ['no avatar and no name', undefined, null, '?'],
  ])('avatar from %s', (label, avatar, src, initial) => {
    const { container } = renderView({ posts: [post({}, { name: label.includes('no name') ? undefined : 'demo', avatar })] })
    expect(container.querySelector('article img')?.getAttribute('src') ?? null).toBe(src)
    if (initial !== '') expect(within(card(1)).getByText(initial)).toHaveClass('text-[#4ade80]')
  })

  it.each<[string, unknown, string]>([
    ['its own colour', '#3b82f6', 'rgb(59, 130, 246)'],
    ['no colour', undefined, 'rgb(200, 160, 48)'],
    ['a broken colour', 'red;position:fixed', 'rgb(200, 160, 48)'],
  ])('a title pill with %s', (_, color, shown) => {
    renderView({ posts: [post({}, { name: 'demo', active_title: { name: 'Drachentöter', color } })] })
    const pill = within(card(1)).getByTestId('title-pill')
    expect(pill).toHaveTextContent('Drachentöter')
    expect(pill).toHaveStyle({ color: shown })
    expect(pill.getAttribute('style')).not.toContain('position')
  })

  it('has no pill without a title', () => {
    renderView()
    expect(within(card(1)).queryByTestId('title-pill')).not.toBeInTheDocument()
  })

  it('shows the icons of the first 6 achievements, each with its name as tooltip', () => {
    const achievements = ['🏆', '⚔️', '🛡️', '🐉', '💎', '🔥', '🌙', '⭐'].map((icon, i) => ({ id: i, name: `Erfolg ${i + 1}`, icon }))
    renderView({ posts: [post({}, { name: 'demo', achievements })] })
    for (const [i, achievement] of achievements.entries()) {
      expect(within(card(1)).queryByTitle(achievement.name) !== null).toBe(i < 6)
    }
    expect(within(card(1)).getByTitle('Erfolg 1')).toHaveTextContent('🏆')
  })

  it.each<[string, Record<string, unknown>, string, string]>([
    ['counts', { name: 'demo', posts_count: 1234, forum_points: 50 }, '1.234 Beiträge', '50 Pkt'],
    ['missing counts', { name: 'demo' }, '0 Beiträge', '0 Pkt'],
  ])('author %s', (_, user, postsLine, pointsLine) => {
    renderView({ posts: [post({}, user)] })
    expect(within(card(1)).getByText(postsLine)).toBeInTheDocument()
    expect(within(card(1)).getByText(pointsLine)).toBeInTheDocument()
  })

  it.each<[string, boolean, number, string]>([
    ['a liked post', true, 3, 'text-[#f87171]'],
    ['a post not liked', false, 0, 'text-[#666]'],
  ])('the like button of %s', async (_, liked, count, colour) => {
    const { user, onToggleLike } = renderView({ posts: [post({ id: 77, is_liked: liked, likes_count: count })] })
    const like = within(card(1)).getByRole('button', { name: 'Gefällt mir' })
    expect(like).toHaveAttribute('aria-pressed', String(liked))
    expect(like).toHaveTextContent(String(count))
    expect(like).toHaveClass(colour)
    expect(like.querySelector('svg')?.getAttribute('fill')).toBe(liked ? 'currentColor' : 'none')
    await user.click(like)
    expect(onToggleLike).toHaveBeenCalledWith(77)
  })
})
