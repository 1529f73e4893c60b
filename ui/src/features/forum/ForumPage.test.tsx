import { render, screen, waitFor, within } from '@testing-library/react'
import userEvent from '@testing-library/user-event'
import { describe, expect, it, vi } from 'vitest'
import { installBackend, json } from '../../api/testBackend'
import { postText } from './display'
import { ForumPage } from './ForumPage'
import { useForum, type ForumState } from './useForum'

vi.setConfig({ testTimeout: 20_000 })

// The decoding of post texts, counted: it runs as it is.
vi.mock('./display', async (importOriginal) => {
  const display = await importOriginal<typeof import('./display')>()
  return { ...display, postText: vi.fn(display.postText) }
})

const INDEX = {
  categories: [
    {
      id: 1,
      name: 'Quintara',
      sections: [{ id: 10, title: 'Allgemeines', subsections: [{ id: 100, title: 'Ankündigungen', posts_count: 2 }] }],
    },
  ],
}
const THREADS = { threads: { data: [{ id: 1001, title: 'Winterfest 2026', author: { name: 'gamemaster' } }] } }
const THREAD = {
  thread: { id: 1001, title: 'Winterfest 2026', views: 95, is_closed: false },
  posts: { data: [{ id: 5001, content: '<p>Ab Freitag</p>', user: { name: 'gamemaster', is_gm: true } }] },
}

function installForum() {
  return installBackend({
    'GET /forum': json(INDEX),
    'GET /forum/subsections/100/threads': json(THREADS),
    'GET /forum/threads/1001': json(THREAD),
  })
}

/** As in App: the hook lives on while the view comes and goes; `poll` stands for App's state of other views. */
function Host({ shown, poll = 0 }: { shown: boolean; poll?: number }) {
  const forum = useForum('tok-a')
  return (
    <>
      <p>Shoutbox {poll}</p>
      <main style={{ overflowY: 'auto' }}>{shown ? <ForumPage forum={forum} /> : <p>Startseite</p>}</main>
    </>
  )
}

const breadcrumb = () => screen.getByRole('navigation', { name: 'Brotkrumen' })
const crumbButtons = () => within(breadcrumb()).queryAllByRole('button').map((button) => button.textContent)

async function openThread(user: ReturnType<typeof userEvent.setup>) {
  await user.click(await screen.findByRole('button', { name: /Ankündigungen/ }))
  await user.click(await screen.findByRole('button', { name: /Winterfest 2026/ }))
  await screen.findByText('Ab Freitag')
}

describe('ForumPage breadcrumb', () => {
  const base = {
    categories: [],
    threads: [],
    posts: [],
    loading: false,
    posting: false,
    refreshing: false,
    openSubsection: vi.fn(),
    openThread: vi.fn(),
    createPost: vi.fn(),
    createThread: vi.fn(),
    toggleLike: vi.fn(),
  }
  const subsection = { id: 100, title: 'Ankündigungen', description: null, posts_count: 0, last_post: null }
  const thread = { id: 1001, title: 'Winterfest 2026', views: 0, is_closed: false }

  it.each<[ForumState['view'], string, string[]]>([
    ['index', 'Community', []],
    ['threads', 'Community›Ankündigungen', ['Community']],
    ['thread', 'Community›Ankündigungen›Winterfest 2026', ['Community', 'Ankündigungen']],
  ])('on the %s level reads %s, with %j to press', async (view, shown, pressable) => {
    const goBack = vi.fn()
    const forum: ForumState = { ...base, view, currentSubsection: subsection, currentThread: thread, goBack }
    render(<ForumPage forum={forum} />)
    expect(breadcrumb()).toHaveTextContent(shown)
    expect(crumbButtons()).toEqual(pressable)
    const user = userEvent.setup({ delay: null })
    for (const button of within(breadcrumb()).queryAllByRole('button')) await user.click(button)
    // Every crumb goes one level up, whichever it is.
    expect(goBack).toHaveBeenCalledTimes(pressable.length)
  })

  it('on a thread, both crumbs lead to the thread list, and "Community" from there to the index', async () => {
    installForum()
    const user = userEvent.setup({ delay: null })
    render(<Host shown />)
    await openThread(user)
    await user.click(within(breadcrumb()).getByRole('button', { name: 'Community' }))
    expect(await screen.findByRole('heading', { name: 'Ankündigungen' })).toBeInTheDocument()
    expect(screen.getByRole('button', { name: /Winterfest 2026/ })).toBeInTheDocument()
    await user.click(screen.getByRole('button', { name: /Winterfest 2026/ }))
    await screen.findByText('Ab Freitag')
    await user.click(within(breadcrumb()).getByRole('button', { name: 'Ankündigungen' }))
    expect(await screen.findByRole('heading', { name: 'Ankündigungen' })).toBeInTheDocument()
    await user.click(within(breadcrumb()).getByRole('button', { name: 'Community' }))
    expect(await screen.findByRole('heading', { name: 'Quintara' })).toBeInTheDocument()
    expect(crumbButtons()).toEqual([])
  })
})

describe('ForumPage levels', () => {
  it('walks index → threads → thread and back with the back buttons, loading nothing on the way back', async () => {
    const backend = installForum()
    const user = userEvent.setup({ delay: null })
    render(<Host shown />)
    await openThread(user)
    expect(screen.getByText('1 Antworten · 95 Aufrufe')).toBeInTheDocument()
    const asked = backend.requests().length
    await user.click(screen.getByRole('button', { name: 'Zurück' }))
    expect(await screen.findByRole('button', { name: /Winterfest 2026/ })).toBeInTheDocument()
    await user.click(screen.getByRole('button', { name: 'Zurück' }))
    expect(await screen.findByRole('button', { name: /Ankündigungen/ })).toBeInTheDocument()
    expect(backend.requests()).toHaveLength(asked)
  })

  it('shows the same level with the same lists after the view was left, without asking again', async () => {
    const backend = installForum()
    const user = userEvent.setup({ delay: null })
    const { rerender } = render(<Host shown />)
    await openThread(user)
    const asked = backend.requests().length
    rerender(<Host shown={false} />)
    expect(screen.queryByText('Ab Freitag')).not.toBeInTheDocument()
    rerender(<Host shown />)
    expect(screen.getByText('Ab Freitag')).toBeInTheDocument()
    expect(breadcrumb()).toHaveTextContent('Community›Ankündigungen›Winterfest 2026')
    await waitFor(() => expect(backend.requests()).toHaveLength(asked))
  })

  it('an empty index shows the breadcrumb alone', async () => {
    installBackend({ 'GET /forum': json({ categories: [] }) })
    const { container } = render(<Host shown />)
    await waitFor(() => expect(screen.queryByText('Lade Forum...')).not.toBeInTheDocument())
    expect(breadcrumb()).toHaveTextContent('Community')
    expect(container.querySelectorAll('section')).toHaveLength(0)
  })
})

describe("ForumPage: the reader's place", () => {
  const main = () => screen.getByRole('main')

  it('a level opened from below starts at its top; going back returns to where the reader was on it', async () => {
    installForum()
    const user = userEvent.setup({ delay: null })
    render(<Host shown />)
    const subsection = await screen.findByRole('button', { name: /Ankündigungen/ })
    main().scrollTop = 300
    await user.click(subsection)
    expect(main().scrollTop).toBe(0)
    const thread = await screen.findByRole('button', { name: /Winterfest 2026/ })
    main().scrollTop = 900
    await user.click(thread)
    expect(main().scrollTop).toBe(0)
    await screen.findByText('Ab Freitag')
    main().scrollTop = 50
    await user.click(screen.getByRole('button', { name: 'Zurück' }))
    expect(await screen.findByRole('button', { name: /Winterfest 2026/ })).toBeInTheDocument()
    expect(main().scrollTop).toBe(900)
    // The thread again from the top, and the breadcrumb's way back to the list, then to the index.
    await user.click(screen.getByRole('button', { name: /Winterfest 2026/ }))
    expect(main().scrollTop).toBe(0)
    await user.click(within(breadcrumb()).getByRole('button', { name: 'Ankündigungen' }))
    expect(main().scrollTop).toBe(900)
    await user.click(within(breadcrumb()).getByRole('button', { name: 'Community' }))
    expect(main().scrollTop).toBe(300)
  })

  it('a reply keeps the posts on screen while the thread loads again, and the place with them', async () => {
    let reload: (answer: ReturnType<typeof json>) => void = () => {}
    const backend = installForum()
    backend.route({ 'POST /forum/threads/1001/posts': json({ postId: 5009 }) })
    const user = userEvent.setup({ delay: null })
    render(<Host shown />)
    await openThread(user)
    backend.route({ 'GET /forum/threads/1001': () => new Promise((resolve) => (reload = resolve)) })
    main().scrollTop = 700
    await user.type(screen.getByLabelText('Antworten'), 'Danke')
    await user.click(screen.getByRole('button', { name: 'Antworten' }))
    await waitFor(() => expect(backend.requestsTo('GET /forum/threads/1001')).toHaveLength(2))
    expect(screen.getByText('Ab Freitag')).toBeInTheDocument()
    expect(screen.queryByText('Lade Beiträge...')).not.toBeInTheDocument()
    expect(screen.getByRole('button', { name: 'Sende...' })).toBeDisabled()
    reload(json({ ...THREAD, posts: { data: [...THREAD.posts.data, { id: 5009, content: '<p>Danke</p>' }] } }))
    expect(await screen.findByText('Danke')).toBeInTheDocument()
    expect(screen.getByText('Ab Freitag')).toBeInTheDocument()
    expect(main().scrollTop).toBe(700)
  })
})

describe('ForumPage: what a render costs', () => {
  // A crafted post: 250 kB of one reference. Every render that decoded it again would freeze the window.
  const CRAFTED = '&amp;'.repeat(50_000)
  const LONG_THREAD = {
    thread: THREAD.thread,
    posts: { data: [...THREAD.posts.data, { id: 5002, content: CRAFTED, user: { name: 'demo' }, likes_count: 1 }] },
  }

  // [what happens while the thread is open, the posts it decodes]
  it.each<[string, number, (rerender: (poll: number) => void, user: ReturnType<typeof userEvent.setup>) => Promise<void>]>([
    ['App renders for a poll of another view, again and again', 0, async (rerender) => {
      for (const poll of [1, 2, 3]) rerender(poll)
      expect(screen.getByText('Shoutbox 3')).toBeInTheDocument()
    }],
    ['a like is answered', 0, async (_, user) => {
      const like = within(screen.getByRole('article', { name: 'Beitrag #2' })).getByRole('button', { name: 'Gefällt mir' })
      await user.click(like)
      await waitFor(() => expect(like).toHaveAttribute('aria-pressed', 'true'))
      expect(like).toHaveTextContent('2')
    }],
    ['a reply is stored and the thread loaded again: the new post alone', 1, async (_, user) => {
      await user.type(screen.getByLabelText('Antworten'), 'Danke')
      await user.click(screen.getByRole('button', { name: 'Antworten' }))
      expect(await screen.findByText('Danke')).toBeInTheDocument()
    }],
  ])('%s: decodes %i posts again', async (_, decodings, act) => {
    const backend = installBackend({
      'GET /forum': json(INDEX),
      'GET /forum/subsections/100/threads': json(THREADS),
      'GET /forum/threads/1001': json(LONG_THREAD),
      'POST /posts/5002/like': json({}),
      'POST /forum/threads/1001/posts': json({ postId: 5009 }),
    })
    const user = userEvent.setup({ delay: null })
    const { rerender } = render(<Host shown />)
    await openThread(user)
    expect(screen.getByRole('article', { name: 'Beitrag #2' })).toHaveTextContent('&'.repeat(50_000))
    vi.mocked(postText).mockClear()
    backend.route({
      'GET /forum/threads/1001': json({
        ...LONG_THREAD,
        posts: { data: [...LONG_THREAD.posts.data, { id: 5009, content: '<p>Danke</p>' }] },
      }),
    })
    await act((poll) => rerender(<Host shown poll={poll} />), user)
    expect(vi.mocked(postText).mock.calls.length).toBe(decodings)
  })
})
