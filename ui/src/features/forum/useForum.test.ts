import { act, renderHook, waitFor } from '@testing-library/react'
import { beforeEach, describe, expect, it, vi } from 'vitest'
import { fail, hang, installBackend, json, text, type BackendAnswer, type BackendRoutes } from '../../api/testBackend'
import type { ForumSubsection, ForumThread } from './records'
import { useForum, type ForumState } from './useForum'

const TOKEN = 'tok-a'

const INDEX = {
  categories: [
    {
      id: 1,
      name: 'Quintara',
      sections: [
        {
          id: 10,
          title: 'Allgemeines',
          subsections: [
            { id: 100, title: 'Ankündigungen', posts_count: 3 },
            { id: 101, title: 'Vorstellungen', posts_count: 1 },
          ],
        },
      ],
    },
  ],
}

const SUB_A: ForumSubsection = { id: 100, title: 'Ankündigungen', description: null, posts_count: 3, last_post: null }
const SUB_B: ForumSubsection = { id: 101, title: 'Vorstellungen', description: null, posts_count: 1, last_post: null }

function threadEntry(id: number, title: string): ForumThread {
  return {
    id,
    title,
    views: 1,
    is_closed: false,
    is_pinned: false,
    author_name: 'demo',
    created_at: null,
    replies_count: 0,
    last_reply_by: null,
  }
}

const THREAD_A = threadEntry(1001, 'Winterfest')
const THREAD_B = threadEntry(1002, 'Hallo aus Hamburg')

const threadsReply = (...ids: number[]) => json({ threads: { data: ids.map((id) => ({ id, title: `T${id}` })) } })
const threadReply = (id: number, postIds: number[], extra: Record<string, unknown> = {}) =>
  json({
    thread: { id, title: `Thread ${id}`, views: 10, is_closed: false, ...extra },
    posts: { data: postIds.map((postId) => ({ id: postId, content: `Post ${postId}`, likes_count: 1, is_liked: false })) },
  })

const THREADS_A = 'GET /forum/subsections/100/threads?perPage=20&page=1'
const THREADS_B = 'GET /forum/subsections/101/threads?perPage=20&page=1'
const THREAD_A_GET = 'GET /forum/threads/1001?per_page=15&page=1'
const THREAD_B_GET = 'GET /forum/threads/1002?per_page=15&page=1'

/** An answer the test hands out when it chooses. */
function later() {
  let release: (answer: BackendAnswer) => void = () => {}
  const promise = new Promise<BackendAnswer>((resolve) => (release = resolve))
  return { route: () => promise, release }
}

/** Lets every request and reply that is ready run to its end, inside act. */
function settle() {
  return act(async () => {
    await new Promise((resolve) => setTimeout(resolve, 10))
  })
}

/** Runs an operation inside act and hands back its promise. */
function start<T>(run: () => Promise<T>): Promise<T> {
  let promise!: Promise<T>
  act(() => {
    promise = run()
  })
  return promise
}

async function finish<T>(promise: Promise<T>): Promise<T> {
  let value!: T
  await act(async () => {
    value = await promise
  })
  return value
}

function renderForum(routes: BackendRoutes, token: string | null = TOKEN) {
  const backend = installBackend({ 'GET /forum': json(INDEX), ...routes })
  const hook = renderHook(({ token: current }) => useForum(current), { initialProps: { token } })
  return { backend, ...hook }
}

/** Renders, waits for the index, and opens subsection A (and thread A when asked). */
async function renderAt(level: 'threads' | 'thread', routes: BackendRoutes) {
  const rendered = renderForum({ [THREADS_A]: threadsReply(1001, 1002), [THREAD_A_GET]: threadReply(1001, [1, 2]), ...routes })
  await waitFor(() => expect(rendered.result.current.loading).toBe(false))
  await finish(rendered.result.current.openSubsection(SUB_A))
  if (level === 'thread') await finish(rendered.result.current.openThread(THREAD_A))
  return rendered
}

const pick = (state: ForumState) => ({
  view: state.view,
  subsection: state.currentSubsection?.id ?? null,
  thread: state.currentThread?.id ?? null,
  threads: state.threads.map((thread) => thread.id),
  posts: state.posts.map((post) => post.id),
  loading: state.loading,
})

let consoleError: ReturnType<typeof vi.spyOn>
beforeEach(() => {
  consoleError = vi.spyOn(console, 'error').mockImplementation(() => {})
})

describe('the index, once per token', () => {
  it('starts at the index, loading, with empty lists', () => {
    installBackend({ 'GET /forum': hang })
    const { result } = renderHook(() => useForum(TOKEN))
    expect(pick(result.current)).toEqual({
      view: 'index',
      subsection: null,
      thread: null,
      threads: [],
      posts: [],
      loading: true,
    })
    expect(result.current.categories).toEqual([])
    expect(result.current.posting).toBe(false)
  })

  it.each([null, ''])('sends nothing without a token (%j) and keeps loading', async (token) => {
    const { backend, result } = renderForum({}, token)
    await settle()
    expect(backend.requests()).toEqual([])
    expect(result.current.loading).toBe(true)
  })

  it('loads the index with the token and stops loading', async () => {
    const { backend, result } = renderForum({})
    await waitFor(() => expect(result.current.loading).toBe(false))
    expect(result.current.categories.map((category) => category.name)).toEqual(['Quintara'])
    expect(result.current.categories[0].sections[0].subsections.map((sub) => sub.id)).toEqual([100, 101])
    const [request] = backend.requestsTo('GET /forum')
    expect(request.headers.authorization).toBe(`Bearer ${TOKEN}`)
    expect(request.body).toBeNull()
  })

  it.each<[string, (string | null)[], string[]]>([
    ['a re-render with the same token', [TOKEN, TOKEN], [TOKEN]],
    ['a sign-out', [TOKEN, null], [TOKEN]],
    ['a new token', [TOKEN, 'tok-b'], [TOKEN, 'tok-b']],
    ['a sign-out and a new sign-in', [TOKEN, null, 'tok-b'], [TOKEN, 'tok-b']],
    ['a sign-out and a sign-in with the same token', [TOKEN, null, TOKEN], [TOKEN, TOKEN]],
    ['the first token arriving late', [null, '', TOKEN], [TOKEN]],
  ])('asks again only for another non-empty token: %s', async (_, tokens, asked) => {
    const { backend, rerender } = renderForum({}, tokens[0])
    for (const token of tokens.slice(1)) {
      await settle()
      rerender({ token })
    }
    await settle()
    expect(backend.requestsTo('GET /forum').map((request) => request.headers.authorization)).toEqual(
      asked.map((token) => `Bearer ${token}`),
    )
  })

  it('asks once in strict mode too, whose effects run twice', async () => {
    const backend = installBackend({ 'GET /forum': json(INDEX) })
    const { result } = renderHook(() => useForum(TOKEN), { reactStrictMode: true })
    await waitFor(() => expect(result.current.loading).toBe(false))
    await settle()
    expect(backend.requestsTo('GET /forum')).toHaveLength(1)
  })

  it('keeps the level when a new token reloads the index', async () => {
    const { backend, result, rerender } = await renderAt('thread', {})
    rerender({ token: 'tok-b' })
    await settle()
    expect(backend.requestsTo('GET /forum')).toHaveLength(2)
    expect(pick(result.current)).toMatchObject({ view: 'thread', subsection: 100, thread: 1001 })
  })

  it("drops a late index answer for an earlier token", async () => {
    const first = later()
    const { result, rerender } = renderForum({
      'GET /forum': (request) =>
        request.headers.authorization === `Bearer ${TOKEN}` ? first.route() : json({ categories: [{ id: 2, name: 'Neu' }] }),
    })
    rerender({ token: 'tok-b' })
    await waitFor(() => expect(result.current.loading).toBe(false))
    first.release(json(INDEX))
    await settle()
    expect(result.current.categories.map((category) => category.name)).toEqual(['Neu'])
    expect(result.current.loading).toBe(false)
  })

  it('drops an index answer that arrives after sign-out, and loads again for the next sign-in', async () => {
    const first = later()
    const { backend, result, rerender } = renderForum({ 'GET /forum': first.route })
    rerender({ token: null })
    first.release(json(INDEX))
    await settle()
    expect(result.current.categories).toEqual([])
    backend.route({ 'GET /forum': json({ categories: [{ id: 2, name: 'Neu' }] }) })
    rerender({ token: TOKEN })
    await waitFor(() => expect(result.current.categories.map((category) => category.name)).toEqual(['Neu']))
    expect(result.current.loading).toBe(false)
  })
})

describe('another user signs in on the level shown', () => {
  // Post 2 as each user's token sees it: Alice (TOKEN) likes it among 2, Bob likes it among 4.
  const likesOf = (liked: boolean, count: number) =>
    json({
      thread: { id: 1001, title: 'Thread 1001' },
      posts: { data: [{ id: 1, likes_count: 0, is_liked: false }, { id: 2, likes_count: count, is_liked: liked }] },
    })
  const perUser = (alice: BackendAnswer, bob: BackendAnswer) => (request: { headers: Record<string, string> }) =>
    request.headers.authorization === `Bearer ${TOKEN}` ? alice : bob
  const BOB = 'tok-bob'
  const likeOfPost2 = (state: ForumState) => state.posts.find((post) => post.id === 2)
  const authorizations = (backend: { requestsTo(key: string): { headers: Record<string, string> }[] }, key: string) =>
    backend.requestsTo(key).map((request) => request.headers.authorization)

  // [case, level, the tokens after Alice's, the thread and list asked for with Bob's token]
  it.each<[string, 'threads' | 'thread', (string | null)[], boolean, boolean]>([
    ['a sign-out on the thread, then Bob', 'thread', [null, BOB], true, true],
    ["Bob's token in place of Alice's", 'thread', [BOB], true, true],
    ['a sign-out on the thread list, then Bob', 'threads', [null, BOB], false, true],
  ])('%s: the level stays, what it shows is loaded again for the new token', async (_, level, tokens, thread, list) => {
    const { backend, result, rerender } = await renderAt(level, {
      [THREAD_A_GET]: perUser(likesOf(true, 2), likesOf(true, 4)),
      [THREADS_A]: perUser(threadsReply(1001, 1002), threadsReply(1001, 1002, 1003)),
    })
    if (level === 'thread') expect(likeOfPost2(result.current)).toMatchObject({ is_liked: true, likes_count: 2 })
    for (const token of tokens) {
      rerender({ token })
      await settle()
    }
    expect(pick(result.current)).toMatchObject({ view: level, subsection: 100, thread: level === 'thread' ? 1001 : null })
    expect(result.current.loading).toBe(false)
    expect(authorizations(backend, THREAD_A_GET).includes(`Bearer ${BOB}`)).toBe(thread)
    expect(authorizations(backend, THREADS_A).includes(`Bearer ${BOB}`)).toBe(list)
    expect(pick(result.current).threads).toEqual([1001, 1002, 1003])
    if (level === 'thread') {
      expect(likeOfPost2(result.current)).toMatchObject({ is_liked: true, likes_count: 4 })
      // Bob's press takes back his own like.
      backend.route({ 'POST /posts/2/like': json({}) })
      await finish(result.current.toggleLike(2))
      expect(likeOfPost2(result.current)).toMatchObject({ is_liked: false, likes_count: 3 })
    }
  })

  it("shows none of Alice's posts while Bob's load runs, and drops Alice's late answer", async () => {
    const alice = later()
    const bob = later()
    const { result, rerender, backend } = await renderAt('threads', {})
    backend.route({ [THREAD_A_GET]: perUser(likesOf(true, 2), likesOf(true, 4)) })
    await finish(result.current.openThread(THREAD_A))
    backend.route({ [THREAD_A_GET]: (request) => (request.headers.authorization === `Bearer ${TOKEN}` ? alice.route() : bob.route()) })
    act(() => result.current.goBack())
    const reopened = start(() => result.current.openThread(THREAD_A))
    rerender({ token: null })
    rerender({ token: BOB })
    await settle()
    expect(result.current.loading).toBe(true)
    alice.release(likesOf(true, 2))
    await finish(reopened)
    expect(result.current.loading).toBe(true)
    bob.release(likesOf(false, 3))
    await settle()
    expect(result.current.loading).toBe(false)
    expect(likeOfPost2(result.current)).toMatchObject({ is_liked: false, likes_count: 3 })
  })

  it("a failed load for Bob drops Alice's posts, and opening the thread again shows Bob's", async () => {
    const { result, rerender, backend } = await renderAt('thread', { [THREAD_A_GET]: likesOf(true, 2) })
    backend.route({ [THREAD_A_GET]: fail('connection refused') })
    rerender({ token: null })
    rerender({ token: BOB })
    await settle()
    expect(pick(result.current)).toMatchObject({ view: 'thread', thread: 1001, posts: [], loading: false })
    backend.route({ [THREAD_A_GET]: likesOf(true, 4) })
    act(() => result.current.goBack())
    await finish(result.current.openThread(THREAD_A))
    expect(likeOfPost2(result.current)).toMatchObject({ is_liked: true, likes_count: 4 })
  })

  it('loads nothing but the index again on the index level', async () => {
    const { backend, result, rerender } = await renderAt('thread', {})
    act(() => result.current.goBack())
    act(() => result.current.goBack())
    const before = backend.requests().length
    rerender({ token: BOB })
    await settle()
    expect(backend.requests().slice(before).map((request) => `${request.method} ${request.path}`)).toEqual(['GET /forum'])
  })
})

describe('levels', () => {
  it('switches to the threads at once, then fills them from page 1 (20 a page)', async () => {
    const answer = later()
    const { backend, result } = renderForum({ [THREADS_A]: answer.route })
    await waitFor(() => expect(result.current.loading).toBe(false))
    const opened = start(() => result.current.openSubsection(SUB_A))
    expect(pick(result.current)).toEqual({ view: 'threads', subsection: 100, thread: null, threads: [], posts: [], loading: true })
    expect(result.current.currentSubsection).toBe(SUB_A)
    answer.release(threadsReply(1001, 1002))
    await finish(opened)
    expect(pick(result.current)).toMatchObject({ threads: [1001, 1002], loading: false })
    expect(backend.requestsTo(THREADS_A)).toHaveLength(1)
  })

  it('switches to the thread at once with the pressed entry, then takes the thread record and the posts', async () => {
    const answer = later()
    const { backend, result } = await renderAt('threads', { [THREAD_A_GET]: answer.route })
    const opened = start(() => result.current.openThread(THREAD_A))
    expect(pick(result.current)).toMatchObject({ view: 'thread', thread: 1001, loading: true })
    expect(result.current.currentThread).toBe(THREAD_A)
    answer.release(threadReply(1001, [1, 2, 3], { title: 'Winterfest 2026', views: 96, is_closed: true }))
    await finish(opened)
    expect(pick(result.current)).toMatchObject({ posts: [1, 2, 3], loading: false })
    expect(result.current.currentThread).toEqual({ id: 1001, title: 'Winterfest 2026', views: 96, is_closed: true })
    expect(backend.requestsTo(THREAD_A_GET)).toHaveLength(1)
  })

  it('keeps the pressed entry when the reply has no thread record', async () => {
    const { result } = await renderAt('thread', { [THREAD_A_GET]: json({ posts: { data: [{ id: 1 }] } }) })
    expect(result.current.currentThread).toBe(THREAD_A)
    expect(pick(result.current).posts).toEqual([1])
  })

  it.each<[string, ForumState['view'][]]>([
    ['thread, back, back, back', ['threads', 'index', 'index']],
  ])('goBack goes one level up and loads nothing: %s', async (_, views) => {
    const { backend, result } = await renderAt('thread', {})
    const before = backend.requests().length
    for (const view of views) {
      act(() => result.current.goBack())
      expect(result.current.view).toBe(view)
      // The lists are held as they were.
      expect(pick(result.current)).toMatchObject({ threads: [1001, 1002], posts: [1, 2], subsection: 100, thread: 1001 })
    }
    await settle()
    expect(backend.requests()).toHaveLength(before)
  })
})

describe('posting', () => {
  it.each<[string, string, BackendAnswer, boolean, number]>([
    ['a stored reply reloads the thread', 'Hallo', json({ postId: 9 }, 201), true, 2],
    ['blanks around the text are sent as typed', '  Hallo\n', json({ postId: 9 }, 201), true, 2],
    ['a closed thread (no postId)', 'Hallo', json({ message: 'Dieser Thread ist geschlossen.' }, 403), false, 1],
    ['a refusal with a 200', 'Hallo', json({ ok: false }), false, 1],
    ['an error page', 'Hallo', text('<html>502</html>', 502), false, 1],
    ['no connection', 'Hallo', fail('connection refused'), false, 1],
  ])('createPost: %s', async (_, typed, answer, created, threadLoads) => {
    const { backend, result } = await renderAt('thread', { 'POST /forum/threads/1001/posts': answer })
    const sent = start(() => result.current.createPost(typed))
    expect(result.current.posting).toBe(true)
    expect(await finish(sent)).toBe(created)
    expect(result.current.posting).toBe(false)
    const [request] = backend.requestsTo('POST /forum/threads/1001/posts')
    expect(request.body).toEqual({ content: typed })
    expect(request.headers['content-type']).toBe('application/json')
    expect(backend.requestsTo(THREAD_A_GET)).toHaveLength(threadLoads)
  })

  it('resolves true only after the posts are loaded anew', async () => {
    const reload = later()
    const { backend, result } = await renderAt('thread', { 'POST /forum/threads/1001/posts': json({ postId: 9 }) })
    backend.route({ [THREAD_A_GET]: reload.route })
    let resolved = false
    const sent = start(() => result.current.createPost('Hallo'))
    void sent.then(() => (resolved = true))
    await settle()
    expect(resolved).toBe(false)
    // The posts shown stay meanwhile: the reload keeps the reader's place.
    expect(result.current).toMatchObject({ loading: true, posting: true, refreshing: true })
    expect(pick(result.current).posts).toEqual([1, 2])
    reload.release(threadReply(1001, [1, 2, 9]))
    expect(await finish(sent)).toBe(true)
    expect(pick(result.current)).toMatchObject({ posts: [1, 2, 9], loading: false })
    expect(result.current).toMatchObject({ posting: false, refreshing: false })
  })

  // [what takes the place of the reload after a reply]
  it.each<[string, (forum: ForumState, rerender: (props: { token: string | null }) => void) => void]>([
    ['the thread opened again', (forum) => {
      act(() => forum.goBack())
      void start(() => forum.openThread(THREAD_A))
    }],
    ['a new token', (_, rerender) => rerender({ token: 'tok-b' })],
  ])('a load in place of the reload shows its loading line: %s', async (_, replace) => {
    const reload = later()
    const { backend, result, rerender } = await renderAt('thread', { 'POST /forum/threads/1001/posts': json({ postId: 9 }) })
    backend.route({ [THREAD_A_GET]: reload.route })
    void start(() => result.current.createPost('Hallo'))
    await settle()
    expect(result.current.refreshing).toBe(true)
    replace(result.current, rerender)
    expect(result.current).toMatchObject({ loading: true, refreshing: false })
  })

  it.each<[string, 'index' | 'threads' | 'thread']>([
    ['opening a thread', 'thread'],
    ['opening a subsection', 'threads'],
  ])('%s is no reload: refreshing stays false', async (_, level) => {
    const answer = later()
    const { result } = await renderAt('threads', { [THREAD_A_GET]: answer.route, [THREADS_B]: answer.route })
    void start(() => (level === 'thread' ? result.current.openThread(THREAD_A) : result.current.openSubsection(SUB_B)))
    expect(result.current).toMatchObject({ view: level, loading: true, refreshing: false })
  })

  it.each<[string, string]>([
    ['an empty text', ''],
    ['blanks only', ' \n\t '],
  ])('createPost sends nothing for %s', async (_, typed) => {
    const { backend, result } = await renderAt('thread', {})
    expect(await finish(result.current.createPost(typed))).toBe(false)
    expect(backend.requestsTo('POST /forum/threads/1001/posts')).toEqual([])
    expect(result.current.posting).toBe(false)
  })

  it('createPost and createThread send nothing without a current record', async () => {
    const { backend, result } = renderForum({})
    await waitFor(() => expect(result.current.loading).toBe(false))
    expect(await finish(result.current.createPost('Hallo'))).toBe(false)
    expect(await finish(result.current.createThread('Titel', 'Text'))).toBe(false)
    expect(backend.requests().filter((request) => request.method === 'POST')).toEqual([])
  })

  it.each<[string, string, string, BackendAnswer | null, boolean]>([
    ['a created thread reloads the list', 'Neu', 'Text', json({ threadId: 7 }, 201), true],
    ['blanks around the title are sent as typed', ' Neu ', ' Text ', json({ threadId: 7 }, 201), true],
    ['a refusal (no threadId)', 'Neu', 'Text', json({ message: 'Titel und Inhalt angeben.' }, 422), false],
    ['an error page', 'Neu', 'Text', text('<html>500</html>', 500), false],
    ['no connection', 'Neu', 'Text', fail('connection refused'), false],
    ['a blank title sends nothing', '   ', 'Text', null, false],
    ['a blank text sends nothing', 'Neu', ' \n ', null, false],
  ])('createThread: %s', async (_, title, content, answer, created) => {
    const { backend, result } = await renderAt('threads', answer === null ? {} : { 'POST /forum/subsections/100/threads': answer })
    expect(await finish(result.current.createThread(title, content))).toBe(created)
    expect(result.current.posting).toBe(false)
    const sent = backend.requestsTo('POST /forum/subsections/100/threads')
    expect(sent.map((request) => request.body)).toEqual(answer === null ? [] : [{ title, content }])
    expect(backend.requestsTo(THREADS_A)).toHaveLength(created ? 2 : 1)
    expect(result.current.view).toBe('threads')
  })

  it('writes one console line per failed send', async () => {
    const { result } = await renderAt('thread', {
      'POST /forum/threads/1001/posts': fail('connection refused'),
      'POST /forum/subsections/100/threads': text('<html>502</html>', 502),
    })
    await finish(result.current.createPost('Hallo'))
    act(() => result.current.goBack())
    await finish(result.current.createThread('Neu', 'Text'))
    expect(consoleError.mock.calls.map(([line]) => String(line).replace(/: .*/s, ':'))).toEqual([
      'Create post failed:',
      'Create thread failed:',
    ])
    expect(consoleError).toHaveBeenCalledWith('Create post failed: connection refused')
  })

  it('stays on the level the user went to when the reply is stored after leaving', async () => {
    const stored = later()
    const { backend, result } = await renderAt('thread', { 'POST /forum/threads/1001/posts': stored.route })
    const sent = start(() => result.current.createPost('Hallo'))
    act(() => result.current.goBack())
    stored.release(json({ postId: 9 }))
    expect(await finish(sent)).toBe(true)
    expect(result.current.view).toBe('threads')
    expect(backend.requestsTo(THREAD_A_GET)).toHaveLength(1)
  })
})

describe('likes', () => {
  it.each<[string, BackendAnswer]>([
    ['a success', json({ liked: true, likes_count: 2 })],
    ['an error status', json({ message: 'Beitrag nicht gefunden.' }, 404)],
    ['a body that is not JSON', text('<html>500</html>', 500)],
    ['an empty body', text('', 204)],
  ])('flip the heart and the count after %s', async (_, answer) => {
    const { backend, result } = await renderAt('thread', { 'POST /posts/2/like': answer })
    await finish(result.current.toggleLike(2))
    expect(result.current.posts.map((post) => [post.id, post.is_liked, post.likes_count])).toEqual([
      [1, false, 1],
      [2, true, 2],
    ])
    await finish(result.current.toggleLike(2))
    expect(result.current.posts[1]).toMatchObject({ is_liked: false, likes_count: 1 })
    const requests = backend.requestsTo('POST /posts/2/like')
    expect(requests).toHaveLength(2)
    expect(requests[0].body).toBeNull()
    expect(requests[0].headers['content-type']).toBeUndefined()
    expect(requests[0].headers.authorization).toBe(`Bearer ${TOKEN}`)
    expect(consoleError).not.toHaveBeenCalled()
  })

  it('changes nothing when the request fails', async () => {
    const { result } = await renderAt('thread', { 'POST /posts/2/like': fail('connection refused') })
    const before = result.current.posts
    await finish(result.current.toggleLike(2))
    expect(result.current.posts).toBe(before)
    expect(consoleError).toHaveBeenCalledWith('Like failed: connection refused')
  })

  it('sends one request per press, each flipping once it is answered', async () => {
    const { backend, result } = await renderAt('thread', { 'POST /posts/1/like': json({}) })
    await finish(Promise.all([result.current.toggleLike(1), result.current.toggleLike(1), result.current.toggleLike(1)]))
    expect(backend.requestsTo('POST /posts/1/like')).toHaveLength(3)
    expect(result.current.posts[0]).toMatchObject({ is_liked: true, likes_count: 2 })
  })
})

describe('a like answered after the posts were loaded again', () => {
  // Thread A as the backend shows it once it has counted the like of post 2.
  const LIKED = json({
    thread: { id: 1001, title: 'Thread 1001' },
    posts: { data: [{ id: 1, likes_count: 1, is_liked: false }, { id: 2, likes_count: 2, is_liked: true }] },
  })

  // [name, what the user does while the like is out]
  it.each<[string, (forum: ForumState) => Promise<unknown>]>([
    [
      'the thread opened again',
      async (forum) => {
        act(() => forum.goBack())
        await finish(forum.openThread(THREAD_A))
      },
    ],
    ['a reply that reloads the thread', (forum) => finish(forum.createPost('Danke'))],
  ])('keeps what the reload brought: %s', async (_, reload) => {
    const like = later()
    const { result, backend } = await renderAt('thread', {
      'POST /posts/2/like': like.route,
      'POST /forum/threads/1001/posts': json({ postId: 3 }),
    })
    const pressed = start(() => result.current.toggleLike(2))
    backend.route({ [THREAD_A_GET]: LIKED })
    await reload(result.current)
    expect(result.current.posts[1]).toMatchObject({ is_liked: true, likes_count: 2 })
    like.release(json({ liked: true, likes_count: 2 }))
    await finish(pressed)
    expect(result.current.posts.map((post) => [post.id, post.is_liked, post.likes_count])).toEqual([
      [1, false, 1],
      [2, true, 2],
    ])
  })

  it('still flips when the reload of the thread answers after the like', async () => {
    const like = later()
    const reload = later()
    const { result, backend } = await renderAt('thread', { 'POST /posts/2/like': like.route })
    const pressed = start(() => result.current.toggleLike(2))
    backend.route({ [THREAD_A_GET]: reload.route })
    act(() => result.current.goBack())
    const opened = start(() => result.current.openThread(THREAD_A))
    like.release(json({ liked: true, likes_count: 2 }))
    await finish(pressed)
    expect(result.current.posts[1]).toMatchObject({ is_liked: true, likes_count: 2 })
    reload.release(LIKED)
    await finish(opened)
    expect(result.current.posts[1]).toMatchObject({ is_liked: true, likes_count: 2 })
  })
})

describe('late replies', () => {
  it.each<[string, BackendAnswer]>([
    ['a late list', threadsReply(1001)],
    ['a late failure', fail('connection refused')],
  ])("a subsection's %s neither fills the next subsection's list nor ends its loading", async (_, lateAnswer) => {
    const a = later()
    const b = later()
    const { result } = renderForum({ [THREADS_A]: a.route, [THREADS_B]: b.route })
    await waitFor(() => expect(result.current.loading).toBe(false))
    const openedA = start(() => result.current.openSubsection(SUB_A))
    const openedB = start(() => result.current.openSubsection(SUB_B))
    a.release(lateAnswer)
    await finish(openedA)
    expect(pick(result.current)).toMatchObject({ view: 'threads', subsection: 101, threads: [], loading: true })
    b.release(threadsReply(1002, 1003))
    await finish(openedB)
    expect(pick(result.current)).toMatchObject({ subsection: 101, threads: [1002, 1003], loading: false })
  })

  it.each<[string, BackendAnswer]>([
    ['a late thread', threadReply(1001, [1, 2])],
    ['a late failure', text('<html>502</html>', 502)],
  ])("a thread's %s neither fills the next thread's posts nor ends its loading", async (_, lateAnswer) => {
    const a = later()
    const b = later()
    const { result } = await renderAt('threads', { [THREAD_A_GET]: a.route, [THREAD_B_GET]: b.route })
    const openedA = start(() => result.current.openThread(THREAD_A))
    act(() => result.current.goBack())
    const openedB = start(() => result.current.openThread(THREAD_B))
    a.release(lateAnswer)
    await finish(openedA)
    expect(pick(result.current)).toMatchObject({ view: 'thread', thread: 1002, posts: [], loading: true })
    expect(result.current.currentThread).toBe(THREAD_B)
    b.release(threadReply(1002, [5]))
    await finish(openedB)
    expect(pick(result.current)).toMatchObject({ thread: 1002, posts: [5], loading: false })
  })

  it('drops the reply of a level the user has left, and stops loading at once', async () => {
    const answer = later()
    const { result } = await renderAt('threads', { [THREAD_A_GET]: answer.route })
    const opened = start(() => result.current.openThread(THREAD_A))
    expect(result.current.loading).toBe(true)
    act(() => result.current.goBack())
    expect(pick(result.current)).toMatchObject({ view: 'threads', threads: [1001, 1002], loading: false })
    answer.release(threadReply(1001, [1, 2]))
    await finish(opened)
    expect(pick(result.current)).toMatchObject({ view: 'threads', posts: [], loading: false })
    expect(result.current.currentThread).toBe(THREAD_A)
  })

  it('a new subsection opened while the old list is shown replaces it only when its own list arrives', async () => {
    const b = later()
    const { result } = await renderAt('threads', { [THREADS_B]: b.route })
    act(() => result.current.goBack())
    const opened = start(() => result.current.openSubsection(SUB_B))
    expect(pick(result.current)).toMatchObject({ subsection: 101, threads: [1001, 1002], loading: true })
    b.release(json({ threads: { data: 'keine' } }))
    await finish(opened)
    expect(pick(result.current)).toMatchObject({ threads: [], loading: false })
  })
})

describe('replies that are not what they should be', () => {
  const BAD: [string, BackendAnswer][] = [
    ['not JSON', text('<html><body>502 Bad Gateway</body></html>', 502)],
    ['no connection', fail('connection refused')],
    ['a 500 without the fields', json({ message: 'Server Error' }, 500)],
    ['data null', json({ data: null })],
    ['the list as a text', json({ categories: 'x', threads: 'x', posts: 'x', thread: 'x' })],
    ['null', json(null)],
  ]
  const failed = (answer: BackendAnswer) => 'fail' in answer || 'text' in answer

  it.each(BAD)('the index keeps what it held: %s', async (_, answer) => {
    const { backend, result, rerender } = renderForum({})
    await waitFor(() => expect(result.current.categories).toHaveLength(1))
    backend.route({ 'GET /forum': answer })
    rerender({ token: 'tok-b' })
    await waitFor(() => expect(backend.requestsTo('GET /forum')).toHaveLength(2))
    await waitFor(() => expect(result.current.loading).toBe(false))
    expect(result.current.categories.map((category) => category.name)).toEqual(['Quintara'])
    if (failed(answer)) expect(consoleError).toHaveBeenCalledWith(expect.stringMatching(/^Forum index failed: /))
    else expect(consoleError).not.toHaveBeenCalled()
  })

  it.each(BAD)('a threads reply: %s', async (_, answer) => {
    const { result } = await renderAt('threads', { [THREADS_B]: answer })
    await finish(result.current.openSubsection(SUB_B))
    // A failed load keeps the list it had (the earlier subsection's); a reply without the list empties it.
    expect(pick(result.current)).toMatchObject({
      view: 'threads',
      subsection: 101,
      threads: failed(answer) ? [1001, 1002] : [],
      loading: false,
    })
    if (failed(answer)) expect(consoleError).toHaveBeenCalledWith(expect.stringMatching(/^Threads fetch failed: /))
    else expect(consoleError).not.toHaveBeenCalled()
  })

  it.each(BAD)('a thread reply: %s', async (_, answer) => {
    const { result } = await renderAt('thread', { [THREAD_B_GET]: answer })
    act(() => result.current.goBack())
    await finish(result.current.openThread(THREAD_B))
    expect(pick(result.current)).toMatchObject({
      view: 'thread',
      thread: 1002,
      posts: failed(answer) ? [1, 2] : [],
      loading: false,
    })
    expect(result.current.currentThread).toBe(THREAD_B)
    if (failed(answer)) expect(consoleError).toHaveBeenCalledWith(expect.stringMatching(/^Thread fetch failed: /))
    else expect(consoleError).not.toHaveBeenCalled()
  })

  it('keeps the good items of a list with broken ones', async () => {
    const { result } = await renderAt('thread', {
      [THREAD_B_GET]: json({
        thread: { id: 1002, title: 12, views: '3' },
        posts: { data: [{ id: 1, likes_count: 'viele' }, { content: 'ohne id' }, null, { id: 2, user: 'x' }] },
      }),
    })
    act(() => result.current.goBack())
    await finish(result.current.openThread(THREAD_B))
    expect(result.current.posts.map((post) => [post.id, post.likes_count, post.user.name])).toEqual([
      [1, 0, null],
      [2, 0, null],
    ])
    expect(result.current.currentThread).toEqual({ id: 1002, title: null, views: 0, is_closed: false })
  })
})
