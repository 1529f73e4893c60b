import { describe, expect, it } from 'vitest'
import { createdIn, parseAuthor, parseForumIndex, parsePost, parseThread, parseThreadList, parseThreadPage } from './records'

describe('parseForumIndex', () => {
  it('keeps the three levels with the fields it reads', () => {
    const body = {
      categories: [
        {
          id: 1,
          name: 'Quintara',
          extra: 'ignored',
          sections: [
            {
              id: 10,
              title: 'Allgemeines',
              subsections: [
                {
                  id: 100,
                  title: 'Ankündigungen',
                  description: 'Neuigkeiten',
                  posts_count: 12,
                  last_post: { threadTitle: 'Winterfest', timeAgo: 'vor 2 Stunden', userName: 'gamemaster' },
                },
              ],
            },
          ],
        },
      ],
    }
    expect(parseForumIndex(body)).toEqual([
      {
        id: 1,
        name: 'Quintara',
        sections: [
          {
            id: 10,
            title: 'Allgemeines',
            subsections: [
              {
                id: 100,
                title: 'Ankündigungen',
                description: 'Neuigkeiten',
                posts_count: 12,
                last_post: { threadTitle: 'Winterfest', timeAgo: 'vor 2 Stunden', userName: 'gamemaster' },
              },
            ],
          },
        ],
      },
    ])
  })

  it.each<[string, unknown]>([
    ['no body', null],
    ['a list as the body', [{ id: 1 }]],
    ['no categories', { data: [] }],
    ['categories null', { categories: null }],
    ['categories as a text', { categories: 'Quintara' }],
    ['categories as an object', { categories: { 0: { id: 1 } } }],
  ])('gives nothing for %s, so the index stays', (_, body) => {
    expect(parseForumIndex(body)).toBeNull()
  })

  it('drops items without a usable id and defaults the rest', () => {
    const body = {
      categories: [
        { name: 'ohne id' },
        { id: null, name: 'null' },
        { id: 'a/b', name: 'a path in an id' },
        { id: 1.5e400, name: 'infinite' },
        'text',
        {
          id: 'c-2',
          name: 7,
          sections: [
            { id: 20, title: ['x'], subsections: 'none' },
            { id: 21, subsections: [{ title: 'no id' }, { id: 210, title: null, posts_count: '12', last_post: 'gestern' }] },
            { title: 'no id' },
          ],
        },
        { id: 3, sections: { id: 30 } },
      ],
    }
    expect(parseForumIndex(body)).toEqual([
      {
        id: 'c-2',
        name: null,
        sections: [
          { id: 20, title: null, subsections: [] },
          {
            id: 21,
            title: null,
            subsections: [{ id: 210, title: null, description: null, posts_count: 0, last_post: null }],
          },
        ],
      },
      { id: 3, name: null, sections: [] },
    ])
  })
})

describe('threads', () => {
  it('reads a list entry', () => {
    expect(
      parseThread({
        id: 1000,
        title: 'Forenregeln',
        is_pinned: true,
        is_closed: true,
        author: { name: 'admin' },
        created_at: '2026-10-24T09:05:00Z',
        replies_count: 3,
        views: 812,
        last_reply_by: { name: 'demo', at: '2026-10-25T10:00:00Z' },
      }),
    ).toEqual({
      id: 1000,
      title: 'Forenregeln',
      is_pinned: true,
      is_closed: true,
      author_name: 'admin',
      created_at: '2026-10-24T09:05:00Z',
      replies_count: 3,
      views: 812,
      last_reply_by: { name: 'demo', at: '2026-10-25T10:00:00Z' },
    })
  })

  it('counts mistyped fields as missing', () => {
    expect(
      parseThread({
        id: 5,
        title: 12,
        is_pinned: 'true',
        is_closed: 'false',
        author: 'demo',
        created_at: 1700000000,
        replies_count: '3',
        views: NaN,
        last_reply_by: [],
      }),
    ).toEqual({
      id: 5,
      title: null,
      is_pinned: false,
      is_closed: false,
      author_name: null,
      created_at: null,
      replies_count: 0,
      views: 0,
      last_reply_by: null,
    })
  })

  it.each<[string, unknown, number[]]>([
    ['the data of the page', { threads: { data: [{ id: 1 }, { id: 2 }], current_page: 1 } }, [1, 2]],
    ['entries without an id dropped', { threads: { data: [{ title: 'x' }, { id: 2 }, null, 'x'] } }, [2]],
    ['threads as a bare list (no data)', { threads: [{ id: 1 }] }, []],
    ['data null', { threads: { data: null } }, []],
    ['data as a text', { threads: { data: 'keine' } }, []],
    ['threads missing', { message: 'nein' }, []],
    ['no body', null, []],
  ])('the list: %s', (_, body, ids) => {
    expect(parseThreadList(body).map((thread) => thread.id)).toEqual(ids)
  })
})

describe('posts and authors', () => {
  it('reads a post with its author', () => {
    const post = parsePost({
      id: 5000,
      created_at: '2026-10-24T09:05:00Z',
      content: '<p>Hallo</p>',
      likes_count: 2,
      is_liked: true,
      user: {
        name: 'admin',
        avatar: 'avatars/3.png',
        is_admin: true,
        is_gm: false,
        is_support: false,
        active_title: { name: 'Held', color: '#3b82f6' },
        achievements: [{ id: 1, name: 'Erster Beitrag', icon: '🏆' }],
        posts_count: 40,
        forum_points: 200,
      },
    })
    expect(post).toEqual({
      id: 5000,
      created_at: '2026-10-24T09:05:00Z',
      content: '<p>Hallo</p>',
      likes_count: 2,
      is_liked: true,
      user: {
        name: 'admin',
        avatar: 'avatars/3.png',
        is_admin: true,
        is_gm: false,
        is_support: false,
        active_title: { name: 'Held', color: '#3b82f6' },
        achievements: [{ name: 'Erster Beitrag', icon: '🏆' }],
        posts_count: 40,
        forum_points: 200,
      },
    })
  })

  it.each<[string, unknown]>([
    ['no author', undefined],
    ['author null', null],
    ['author as a text', 'admin'],
  ])('a post with %s gets an author without name or numbers', (_, user) => {
    expect(parsePost({ id: 1, user })?.user).toEqual({
      name: null,
      avatar: null,
      is_admin: false,
      is_gm: false,
      is_support: false,
      active_title: null,
      achievements: [],
      posts_count: 0,
      forum_points: 0,
    })
  })

  it('counts mistyped post fields as missing', () => {
    expect(parsePost({ id: 1, content: { html: 'x' }, likes_count: '3', is_liked: 'yes', created_at: [] })).toMatchObject({
      content: '',
      likes_count: 0,
      is_liked: false,
      created_at: null,
    })
  })

  it.each<[string, unknown, { name: string | null; icon: string }[]]>([
    ['a list', [{ name: 'A', icon: '⚔️' }], [{ name: 'A', icon: '⚔️' }]],
    ['entries without a text icon dropped', [{ name: 'A' }, { name: 'B', icon: 5 }, { icon: '' }, null, { icon: '🛡️' }], [{ name: null, icon: '🛡️' }]],
    ['not a list', { 0: { icon: '⚔️' } }, []],
  ])('achievements: %s', (_, achievements, shown) => {
    expect(parseAuthor({ achievements }).achievements).toEqual(shown)
  })

  it.each<[string, unknown, { name: string; color: string | null } | null]>([
    ['a name and colour', { name: 'Held', color: '#00ff00' }, { name: 'Held', color: '#00ff00' }],
    ['no colour', { name: 'Held' }, { name: 'Held', color: null }],
    ['a colour that is no hex colour', { name: 'Held', color: 'url(x)' }, { name: 'Held', color: null }],
    ['no name', { color: '#00ff00' }, null],
    ['a text in place of the record', 'Held', null],
  ])('active title: %s', (_, activeTitle, shown) => {
    expect(parseAuthor({ active_title: activeTitle }).active_title).toEqual(shown)
  })

  it('treats an empty avatar as none', () => {
    expect(parseAuthor({ avatar: '' }).avatar).toBeNull()
    expect(parseAuthor({ avatar: 42 }).avatar).toBeNull()
  })

  it.each<[string, unknown, (number | string)[], unknown]>([
    [
      'posts and the thread record',
      { thread: { id: 7, title: 'T', views: 3, is_closed: false }, posts: { data: [{ id: 1 }, { id: 2 }] } },
      [1, 2],
      { id: 7, title: 'T', views: 3, is_closed: false },
    ],
    ['posts without data', { thread: { id: 7 }, posts: [{ id: 1 }] }, [], { id: 7, title: null, views: 0, is_closed: false }],
    ['a thread record without an id', { thread: { title: 'T' }, posts: { data: [] } }, [], null],
    ['a thread as a text', { thread: 'T', posts: { data: [{ id: 'p1' }, { nope: 1 }] } }, ['p1'], null],
    ['nothing', { data: null }, [], null],
  ])('a thread page: %s', (_, body, ids, thread) => {
    const page = parseThreadPage(body)
    expect(page.posts.map((post) => post.id)).toEqual(ids)
    expect(page.thread).toEqual(thread)
  })
})

describe('createdIn', () => {
  it.each<[unknown, 'postId' | 'threadId', boolean]>([
    [{ postId: 12 }, 'postId', true],
    [{ threadId: 'abc' }, 'threadId', true],
    [{ postId: null }, 'postId', false],
    [{ message: 'Dieser Thread ist geschlossen.' }, 'postId', false],
    [{ threadId: 3 }, 'postId', false],
    [null, 'threadId', false],
  ])('%j has %s: %s', (body, key, created) => {
    expect(createdIn(body, key)).toBe(created)
  })
})
