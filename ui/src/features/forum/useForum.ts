// The forum's state for the whole life of App: the level shown, the index, the threads of one subsection and the
// posts of one thread, with the requests that fill them. Replies apply themselves as they arrive, except one for
// a level or record that is no longer shown, or for an earlier token: that one is dropped, so a late answer never
// fills another subsection's list nor ends the loading of the request that replaced it.
import { useCallback, useEffect, useMemo, useRef, useState } from 'react'
import { logFailure } from '../../api'
import { fetchForumIndex, fetchThread, fetchThreads, sendLike, sendPost, sendThread } from './api'
import {
  createdIn,
  parseForumIndex,
  parseThreadList,
  parseThreadPage,
  type ForumCategory,
  type ForumId,
  type ForumPost,
  type ForumSubsection,
  type ForumThread,
  type ForumThreadDetail,
} from './records'

export type ForumView = 'index' | 'threads' | 'thread'

export interface ForumState {
  view: ForumView
  categories: ForumCategory[]
  /** The subsection whose threads are shown, as taken from the index. */
  currentSubsection: ForumSubsection | null
  /** The first page of the shown subsection's threads. */
  threads: ForumThread[]
  /** The thread shown: the pressed list entry until the thread's own record arrives. */
  currentThread: ForumThreadDetail | null
  /** The first page of the shown thread's posts. */
  posts: ForumPost[]
  /** A load is running (the index, or the list of the level shown). */
  loading: boolean
  /** A new thread or a reply is being sent. */
  posting: boolean
  /**
   * The load running for the thread is the one after a stored reply: the posts shown stay on screen until it has
   * brought the new list, so that the reader keeps their place. `loading` is set meanwhile as for any load.
   */
  refreshing: boolean
  openSubsection(subsection: ForumSubsection): Promise<void>
  openThread(thread: ForumThreadDetail): Promise<void>
  /** Resolves true once the reply is stored (and the thread reloaded while it is still shown). */
  createPost(text: string): Promise<boolean>
  /** Resolves true once the thread is created (and the list reloaded while the subsection is still shown). */
  createThread(title: string, text: string): Promise<boolean>
  toggleLike(postId: ForumId): Promise<void>
  /** One level up; loads nothing. */
  goBack(): void
}

type LoadKind = 'index' | 'threads' | 'thread'

interface ForumData {
  view: ForumView
  categories: ForumCategory[]
  currentSubsection: ForumSubsection | null
  threads: ForumThread[]
  currentThread: ForumThreadDetail | null
  posts: ForumPost[]
  /** Counts the loads that replaced `posts`: a like answered after another load keeps what that load brought. */
  postsLoaded: number
  /** The token `posts` were loaded with: their likes are that user's. */
  postsToken: string | null
  /** The number of the thread load that keeps the posts shown on screen (the reload after a reply), or null. */
  quietThread: number | null
  /** Per kind, the number of the running load whose reply will be applied, or null. */
  pending: Record<LoadKind, number | null>
  /** Sends under way. */
  sending: number
}

// Loading counts from the start: the index is awaited until the first token's load has ended.
const INITIAL: ForumData = {
  view: 'index',
  categories: [],
  currentSubsection: null,
  threads: [],
  currentThread: null,
  posts: [],
  postsLoaded: 0,
  postsToken: null,
  quietThread: null,
  pending: { index: 0, threads: null, thread: null },
  sending: 0,
}

/** The change of switching to `view`: the load of a level left behind no longer counts, its reply is dropped. */
function enter(data: ForumData, view: ForumView): Partial<ForumData> {
  return {
    view,
    pending: {
      index: data.pending.index,
      threads: view === 'threads' ? data.pending.threads : null,
      thread: view === 'thread' ? data.pending.thread : null,
    },
  }
}

function settled(data: ForumData, kind: LoadKind): Partial<ForumData> {
  return { pending: { ...data.pending, [kind]: null } }
}

function flipLike(post: ForumPost): ForumPost {
  return post.is_liked
    ? { ...post, is_liked: false, likes_count: Math.max(0, post.likes_count - 1) }
    : { ...post, is_liked: true, likes_count: post.likes_count + 1 }
}

export function useForum(token: string | null): ForumState {
  const [data, setData] = useState<ForumData>(INITIAL)
  // The state as of the last change, for replies and operations that must see it now rather than at render.
  const dataRef = useRef(data)
  const tokenRef = useRef(token)
  // The token of the previous render, so that the index loads when the token changes to a non-empty value.
  const previousTokenRef = useRef<string | null>(null)
  const seqRef = useRef<Record<LoadKind, number>>({ index: 0, threads: 0, thread: 0 })

  const update = useCallback((change: (current: ForumData) => Partial<ForumData>) => {
    dataRef.current = { ...dataRef.current, ...change(dataRef.current) }
    setData(dataRef.current)
  }, [])

  /**
   * Starts a load of `kind` together with `change` (the level and record it is for, given the load's number); the
   * returned test says whether its reply still applies: no newer load of that kind began and its level was not
   * left since.
   */
  const begin = useCallback(
    (kind: LoadKind, change: (current: ForumData, mine: number) => Partial<ForumData> = () => ({})) => {
      const mine = ++seqRef.current[kind]
      update((current) => {
        const next = change(current, mine)
        return { ...next, pending: { ...(next.pending ?? current.pending), [kind]: mine } }
      })
      return () => dataRef.current.pending[kind] === mine
    },
    [update],
  )

  /** Loads the threads of `subsection`, applying `change` (the level and record) at the start. */
  const loadThreads = useCallback(
    async (subsection: ForumSubsection, change: (current: ForumData) => Partial<ForumData> = () => ({})) => {
      const live = begin('threads', change)
      try {
        const reply = await fetchThreads(tokenRef.current, subsection.id)
        if (live()) update((current) => ({ threads: parseThreadList(reply.body), ...settled(current, 'threads') }))
      } catch (failure) {
        logFailure('Threads fetch failed:', failure)
        if (live()) update((current) => settled(current, 'threads'))
      }
    },
    [begin, update],
  )

  /**
   * Loads the posts of `thread`, applying `change` at the start; with `keepShown` the posts shown stay on screen
   * meanwhile. A failed load leaves the posts as they were, unless they were loaded for another token: another
   * user's likes are not shown.
   */
  const loadThread = useCallback(
    async (
      thread: ForumThreadDetail,
      change: (current: ForumData) => Partial<ForumData> = () => ({}),
      keepShown = false,
    ) => {
      const token = tokenRef.current
      const live = begin('thread', (current, mine) => ({ ...change(current), quietThread: keepShown ? mine : null }))
      try {
        const reply = await fetchThread(token, thread.id)
        if (!live()) return
        const page = parseThreadPage(reply.body)
        update((current) => ({
          posts: page.posts,
          postsLoaded: current.postsLoaded + 1,
          postsToken: token,
          currentThread: page.thread ?? current.currentThread,
          ...settled(current, 'thread'),
        }))
      } catch (failure) {
        logFailure('Thread fetch failed:', failure)
        if (!live()) return
        update((current) => ({
          ...(current.postsToken !== token ? { posts: [], postsLoaded: current.postsLoaded + 1, postsToken: token } : {}),
          ...settled(current, 'thread'),
        }))
      }
    },
    [begin, update],
  )

  const openSubsection = useCallback(
    (subsection: ForumSubsection) =>
      loadThreads(subsection, (current) => ({ ...enter(current, 'threads'), currentSubsection: subsection })),
    [loadThreads],
  )

  const openThread = useCallback(
    (thread: ForumThreadDetail) =>
      loadThread(thread, (current) => ({ ...enter(current, 'thread'), currentThread: thread })),
    [loadThread],
  )

  useEffect(() => {
    tokenRef.current = token
    const previous = previousTokenRef.current
    previousTokenRef.current = token
    if (token === null || token === '' || token === previous) return
    const live = begin('index')
    fetchForumIndex(token).then(
      (reply) => {
        if (!live()) return
        // An answer that arrives after sign-out belongs to the earlier session: it ends the load, nothing more.
        const categories = tokenRef.current === token ? parseForumIndex(reply.body) : null
        update((current) => ({ ...(categories !== null ? { categories } : {}), ...settled(current, 'index') }))
      },
      (failure: unknown) => {
        logFailure('Forum index failed:', failure)
        if (live()) update((current) => settled(current, 'index'))
      },
    )
    // The level stays, but what it shows was loaded for the token before, with that user's likes: load it again.
    // The thread list is held under a thread for the way back.
    const { view, currentSubsection, currentThread } = dataRef.current
    if (view !== 'index' && currentSubsection !== null) void loadThreads(currentSubsection)
    if (view === 'thread' && currentThread !== null) void loadThread(currentThread)
  }, [token, begin, update, loadThreads, loadThread])

  /** Runs `send` with the sending count raised; it is lowered again at the very end, whatever happened. */
  const sending = useCallback(
    async (send: () => Promise<boolean>) => {
      update((current) => ({ sending: current.sending + 1 }))
      try {
        return await send()
      } finally {
        update((current) => ({ sending: current.sending - 1 }))
      }
    },
    [update],
  )

  const createPost = useCallback(
    async (text: string) => {
      const thread = dataRef.current.currentThread
      if (thread === null || text.trim() === '') return false
      return sending(async () => {
        try {
          const reply = await sendPost(tokenRef.current, thread.id, text)
          if (!createdIn(reply.body, 'postId')) return false
          const now = dataRef.current
          if (now.view === 'thread' && now.currentThread !== null && now.currentThread.id === thread.id) {
            await loadThread(now.currentThread, undefined, true)
          }
          return true
        } catch (failure) {
          logFailure('Create post failed:', failure)
          return false
        }
      })
    },
    [loadThread, sending],
  )

  const createThread = useCallback(
    async (title: string, text: string) => {
      const subsection = dataRef.current.currentSubsection
      if (subsection === null || title.trim() === '' || text.trim() === '') return false
      return sending(async () => {
        try {
          const reply = await sendThread(tokenRef.current, subsection.id, title, text)
          if (!createdIn(reply.body, 'threadId')) return false
          const now = dataRef.current
          if (now.view === 'threads' && now.currentSubsection !== null && now.currentSubsection.id === subsection.id) {
            await openSubsection(now.currentSubsection)
          }
          return true
        } catch (failure) {
          logFailure('Create thread failed:', failure)
          return false
        }
      })
    },
    [openSubsection, sending],
  )

  const toggleLike = useCallback(
    async (postId: ForumId) => {
      const pressedOn = dataRef.current.postsLoaded
      try {
        await sendLike(tokenRef.current, postId)
      } catch (failure) {
        logFailure('Like failed:', failure)
        return
      }
      // Posts loaded since the press already hold the like as the backend counts it.
      update((current) =>
        current.postsLoaded !== pressedOn
          ? {}
          : { posts: current.posts.map((post) => (post.id === postId ? flipLike(post) : post)) },
      )
    },
    [update],
  )

  const goBack = useCallback(() => {
    update((current) => {
      if (current.view === 'thread') return enter(current, 'threads')
      if (current.view === 'threads') return enter(current, 'index')
      return {}
    })
  }, [update])

  // The same object as long as nothing in it changed, so that the view skips the renders App does for others.
  return useMemo(() => {
    const { pending } = data
    return {
      view: data.view,
      categories: data.categories,
      currentSubsection: data.currentSubsection,
      threads: data.threads,
      currentThread: data.currentThread,
      posts: data.posts,
      loading: pending.index !== null || pending.threads !== null || pending.thread !== null,
      posting: data.sending > 0,
      refreshing: pending.thread !== null && pending.thread === data.quietThread,
      openSubsection,
      openThread,
      createPost,
      createThread,
      toggleLike,
      goBack,
    }
  }, [data, openSubsection, openThread, createPost, createThread, toggleLike, goBack])
}
