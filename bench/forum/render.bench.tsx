// What one render of an open thread costs when one of its posts is a crafted 250 kB text of "&amp;" (50,000
// character references): the thread opened, App rendering again for a poll of another view, and a like on
// another post of the thread. Run by bench/forum/run (vitest bench in the UI's test environment).
import { cleanup, render } from '@testing-library/react'
import { afterAll, bench, describe } from 'vitest'
import { ForumPage } from '../../ui/src/features/forum/ForumPage'
import { parsePost, type ForumPost } from '../../ui/src/features/forum/records'
import type { ForumState } from '../../ui/src/features/forum/useForum'

const CRAFTED = '&amp;'.repeat(50_000)
const OPTIONS = { time: 0, iterations: Number(process.env.QH_BENCH_ROUNDS || 5), warmupIterations: 0, warmupTime: 0 }

function post(id: number, content: string, liked = false): ForumPost {
  return parsePost({ id, content, likes_count: liked ? 1 : 0, is_liked: liked, user: { name: 'demo' } })!
}

const POSTS = [post(1, '<p>Hallo</p>'), post(2, CRAFTED), post(3, '<p>Danke &amp; Gruß</p>')]

function forumWith(posts: ForumPost[]): ForumState {
  const none = async () => false
  return {
    view: 'thread',
    categories: [],
    currentSubsection: { id: 100, title: 'Ankündigungen', description: null, posts_count: 3, last_post: null },
    threads: [],
    currentThread: { id: 1001, title: 'Winterfest 2026', views: 1, is_closed: false },
    posts,
    loading: false,
    posting: false,
    refreshing: false,
    openSubsection: async () => {},
    openThread: async () => {},
    createPost: none,
    createThread: none,
    toggleLike: async () => {},
    goBack: () => {},
  }
}

/** App's part: the forum's state beside the state of other views (`poll`). */
function Host({ forum, poll }: { forum: ForumState; poll: number }) {
  return (
    <>
      <p>Shoutbox {poll}</p>
      <ForumPage forum={forum} />
    </>
  )
}

afterAll(cleanup)

describe('a thread with a crafted post of 250 kB', () => {
  bench(
    'the thread opened (a new page of posts)',
    () => {
      // New records with the same texts, as a load of the thread brings them.
      const { unmount } = render(<Host forum={forumWith(POSTS.map((p) => ({ ...p })))} poll={0} />)
      unmount()
    },
    OPTIONS,
  )

  const shown = forumWith(POSTS)
  let app: ReturnType<typeof render> | null = null
  let poll = 0
  bench('App renders again for a poll, the forum unchanged', () => void app!.rerender(<Host forum={shown} poll={++poll} />), {
    ...OPTIONS,
    setup: () => {
      app = render(<Host forum={shown} poll={0} />)
    },
    teardown: () => app?.unmount(),
  })

  let liked = false
  bench(
    'a like on another post of the thread',
    () => {
      liked = !liked
      app!.rerender(<Host forum={forumWith([post(1, '<p>Hallo</p>', liked), POSTS[1], POSTS[2]])} poll={0} />)
    },
    {
      ...OPTIONS,
      setup: () => {
        app = render(<Host forum={shown} poll={0} />)
      },
      teardown: () => app?.unmount(),
    },
  )
})
