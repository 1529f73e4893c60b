// The community forum: the index of categories, sections and subsections, a subsection's threads, a thread's
// posts, replies, new threads and likes. Posts are kept as HTML, as the forum's own editor stores them.
import { achievementsOf } from "./achievements.mjs";
import { authorOf, paged, text } from "./state.mjs";

/** A text typed into the launcher, stored as the forum stores a post: one escaped paragraph. */
function escapeHtml(value) {
  return `<p>${String(value).replace(/[&<>"']/g, (c) => `&#${c.charCodeAt(0)};`)}</p>`;
}

// Units of a relative time, largest first: minutes per unit, singular, plural (dative).
const TIME_UNITS = [
  [43_200, "Monat", "Monaten"],
  [1440, "Tag", "Tagen"],
  [60, "Stunde", "Stunden"],
  [1, "Minute", "Minuten"],
];

/** How long ago `iso` was, as the forum writes it ("vor 5 Minuten"). */
export function timeAgo(iso, now = Date.now()) {
  const minutes = Math.floor((now - Date.parse(iso)) / 60_000);
  if (!(minutes >= 1)) return "gerade eben";
  const [size, one, many] = TIME_UNITS.find(([unit]) => minutes >= unit);
  const count = Math.floor(minutes / size);
  return `vor ${count} ${count === 1 ? one : many}`;
}

/** A post's author as the forum shows it: roles, the active title, unlocked achievements and forum counts. */
function postAuthor(state, userId) {
  const author = state.users.find((u) => u.id === userId);
  const postsCount = state.forum.posts.filter((x) => x.user_id === userId).length;
  const record = {
    name: author?.name ?? "Gelöscht",
    avatar: author?.avatar ?? null,
    is_admin: Boolean(author?.is_admin),
    is_gm: Boolean(author?.is_gm),
    is_support: Boolean(author?.is_support),
    posts_count: postsCount,
    forum_points: postsCount * 5,
  };
  if (!author) return record;
  const mine = achievementsOf(state, author);
  const title = mine.titles.find((t) => t.id === mine.user.active_title_id);
  if (title) record.active_title = title.color ? { name: title.name, color: title.color } : { name: title.name };
  const unlocked = mine.data.filter((a) => a.is_unlocked);
  if (unlocked.length > 0) record.achievements = unlocked.map((a) => ({ id: a.id, name: a.name, icon: a.icon }));
  return record;
}

/** The newest of `posts` (the later one in the list on equal times). */
function newest(posts) {
  return posts.reduce((last, p) => (last === undefined || Date.parse(p.created_at) >= Date.parse(last.created_at) ? p : last), undefined);
}

function forumIndex({ state }) {
  return {
    categories: state.forum.categories.map((category) => ({
      ...category,
      sections: category.sections.map((section) => ({
        ...section,
        subsections: section.subsections.map((sub) => {
          const threads = state.forum.threads.filter((t) => t.subsection_id === sub.id);
          const posts = state.forum.posts.filter((p) => threads.some((t) => t.id === p.thread_id));
          const last = newest(posts);
          const lastThread = last && threads.find((t) => t.id === last.thread_id);
          return {
            ...sub,
            posts_count: posts.length,
            last_post: last
              ? { threadTitle: lastThread.title, timeAgo: timeAgo(last.created_at), userName: authorOf(state, last.user_id).name }
              : undefined,
          };
        }),
      })),
    })),
  };
}

function subsectionThreads({ state, params, query }) {
  const perPage = Math.max(1, Number(query.get("perPage")) || 20);
  const page = Math.max(1, Number(query.get("page")) || 1);
  const all = state.forum.threads
    .filter((t) => t.subsection_id === Number(params[0]))
    .sort((a, b) => Number(b.is_pinned) - Number(a.is_pinned) || b.id - a.id)
    .map((t) => {
      const posts = state.forum.posts.filter((p) => p.thread_id === t.id);
      const last = posts.length > 1 ? posts.at(-1) : null;
      return {
        id: t.id,
        title: t.title,
        is_pinned: t.is_pinned,
        is_closed: t.is_closed,
        author: { name: authorOf(state, t.author_id).name },
        created_at: t.created_at,
        replies_count: Math.max(0, posts.length - 1),
        views: t.views,
        last_reply_by: last ? { name: authorOf(state, last.user_id).name, at: last.created_at } : undefined,
      };
    });
  return { threads: paged(all, page, perPage) };
}

function threadPosts({ state, user, params, query }) {
  const thread = state.forum.threads.find((t) => t.id === Number(params[0]));
  if (!thread) return [404, { message: "Thread nicht gefunden." }];
  thread.views += 1;
  const perPage = Math.max(1, Number(query.get("per_page")) || 15);
  const page = Math.max(1, Number(query.get("page")) || 1);
  const posts = state.forum.posts
    .filter((p) => p.thread_id === thread.id)
    .map((p) => ({
      id: p.id,
      created_at: p.created_at,
      content: p.content,
      likes_count: p.liked_by.length,
      is_liked: p.liked_by.includes(user.id),
      user: postAuthor(state, p.user_id),
    }));
  return {
    thread: { id: thread.id, title: thread.title, views: thread.views, is_closed: thread.is_closed },
    posts: paged(posts, page, perPage),
  };
}

function reply({ state, user, params, body }) {
  const thread = state.forum.threads.find((t) => t.id === Number(params[0]));
  if (!thread) return [404, { message: "Thread nicht gefunden." }];
  if (thread.is_closed) return [403, { message: "Dieser Thread ist geschlossen." }];
  if (text(body.content).trim() === "") return [422, { message: "Der Beitrag ist leer." }];
  const post = { id: state.nextId++, thread_id: thread.id, user_id: user.id, created_at: new Date().toISOString(), content: escapeHtml(body.content), liked_by: [] };
  state.forum.posts.push(post);
  return [201, { postId: post.id }];
}

function createThread({ state, user, params, body }) {
  const subsectionId = Number(params[0]);
  const known = state.forum.categories.some((c) => c.sections.some((s) => s.subsections.some((x) => x.id === subsectionId)));
  if (!known) return [404, { message: "Bereich nicht gefunden." }];
  if (text(body.title).trim() === "" || text(body.content).trim() === "") return [422, { message: "Titel und Inhalt angeben." }];
  const now = new Date().toISOString();
  const thread = { id: state.nextId++, subsection_id: subsectionId, title: body.title, is_pinned: false, is_closed: false, author_id: user.id, created_at: now, views: 0 };
  state.forum.threads.push(thread);
  state.forum.posts.push({ id: state.nextId++, thread_id: thread.id, user_id: user.id, created_at: now, content: escapeHtml(body.content), liked_by: [] });
  return [201, { threadId: thread.id }];
}

/** The same request likes and unlikes. */
function toggleLike({ state, user, params }) {
  const post = state.forum.posts.find((p) => p.id === Number(params[0]));
  if (!post) return [404, { message: "Beitrag nicht gefunden." }];
  const at = post.liked_by.indexOf(user.id);
  if (at >= 0) post.liked_by.splice(at, 1);
  else post.liked_by.push(user.id);
  return { liked: at < 0, likes_count: post.liked_by.length };
}

// Replies of the wrong shape, one per endpoint: lists that are texts, records missing fields or with fields of
// the wrong type, where a reader that trusts the shape breaks.
const WRONG_INDEX = {
  categories: [
    { id: 1, name: "Kaputt", sections: "nope" },
    null,
    {
      id: 2,
      name: 7,
      sections: [
        { id: 3, subsections: "keine" },
        { id: 4, title: ["Liste"], subsections: [null, { id: 5 }, { id: "6", title: 5, description: {}, posts_count: "viele", last_post: "gestern" }] },
      ],
    },
  ],
};
const WRONG_THREADS = {
  threads: {
    data: [
      null,
      { id: 1 },
      "Thread",
      { id: "x", title: 5, is_pinned: "ja", is_closed: 1, author: "demo", created_at: "nie", replies_count: "drei", views: null, last_reply_by: "gestern" },
    ],
    current_page: "1",
  },
};
const WRONG_THREAD = {
  thread: "nope",
  posts: {
    data: [
      null,
      { id: 1 },
      { id: 2, content: 5, user: "demo", likes_count: "viele", is_liked: "ja", created_at: "nie" },
      { id: 3, content: "<p>Text</p>", user: { name: 7, avatar: 3, active_title: "Held", achievements: "keine", posts_count: "x", forum_points: null } },
    ],
  },
};

export const FORUM_ROUTES = [
  ["GET", "/forum", forumIndex, { fault: "forum", wrongShape: WRONG_INDEX }],
  ["GET", /^\/forum\/subsections\/(\d+)\/threads$/, subsectionThreads, { fault: "forum-threads", wrongShape: WRONG_THREADS }],
  ["GET", /^\/forum\/threads\/(\d+)$/, threadPosts, { fault: "forum-thread", wrongShape: WRONG_THREAD }],
  ["POST", /^\/forum\/threads\/(\d+)\/posts$/, reply, { fault: "forum-reply", wrongShape: { postId: null } }],
  ["POST", /^\/forum\/subsections\/(\d+)\/threads$/, createThread, { fault: "forum-create", wrongShape: { threadId: null } }],
  ["POST", /^\/posts\/(\d+)\/like$/, toggleLike, { fault: "forum-like", wrongShape: { liked: "ja", likes_count: "viele" } }],
];
