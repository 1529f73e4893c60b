// The community backend stand-in, under /api: sign-in, dashboard, realm status, news, forum, shoutbox, voting,
// site events, achievements, support tickets and the staff tools, with sample data from data/backend/*.json.
// State (accounts registered, tokens, posts, votes, ...) lives in memory and starts afresh with every server,
// or on POST /__backend/reset.
//
// Scripted faults are scenarios (POST /__scenario {"name": ...}); see BACKEND_SCENARIOS below. Test controls:
//   POST /__backend/reset              back to the sample data; every token is forgotten
//   POST /__backend/token {"user": n}  a valid token for the user named n (to start signed in)
import { randomBytes, scryptSync, timingSafeEqual } from "node:crypto";
import { readFileSync } from "node:fs";
import path from "node:path";
import { fileURLToPath } from "node:url";
import { readJson, sendJson } from "./router.mjs";

const DATA_DIR = path.join(path.dirname(fileURLToPath(import.meta.url)), "..", "data", "backend");

// Endpoints a fault can be aimed at (the name after the fault's prefix), besides "all".
const FAULT_TARGETS = ["me", "login", "register", "dashboard", "status", "news"];

const FAULT_KINDS = {
  hang: "never answers (the connection stays open)",
  drop: "closes the connection without an answer",
  "not-json": "answers 502 with an HTML error page",
  "error-500": "answers 500 with a JSON body without ok",
};

/** Scenarios this module adds: name -> [description, flags]. */
export const BACKEND_SCENARIOS = {
  "api-reject-token": ["every token is refused: token-bound endpoints answer 401 without ok", ["api.rejectToken"]],
  "login-no-token": ["POST /login succeeds (200) but sends no token", ["login.noToken"]],
  "login-no-message": ["POST /login answers 401 with an empty JSON object", ["login.noMessage"]],
  "register-no-token": ["POST /register succeeds (201) but sends no token", ["register.noToken"]],
  "register-message-only": ["POST /register answers 403 with a message and no errors", ["register.messageOnly"]],
  "siteevent-redeem-only": ["the site event has ended collecting and can be redeemed", ["siteevent.redeemOnly"]],
  "no-siteevent": ["no site event runs and none is planned", ["siteevent.none"]],
  "votes-available": ["every vote site can be voted now", ["vote.allAvailable"]],
};
for (const [kind, description] of Object.entries(FAULT_KINDS)) {
  BACKEND_SCENARIOS[`api-${kind}`] = [`every /api request ${description}`, [`api.${kind}.all`]];
  for (const target of FAULT_TARGETS) {
    BACKEND_SCENARIOS[`api-${kind}-${target}`] = [`the ${target} endpoint ${description}`, [`api.${kind}.${target}`]];
  }
}

const STAFF_ONLY = { ok: false, message: "Keine Berechtigung." };

function load(name) {
  return JSON.parse(readFileSync(path.join(DATA_DIR, `${name}.json`), "utf8"));
}

function hashPassword(password) {
  const salt = randomBytes(16);
  return `scrypt$${salt.toString("hex")}$${scryptSync(password, salt, 32).toString("hex")}`;
}

function passwordMatches(stored, password) {
  const [scheme, salt, hash] = String(stored).split("$");
  if (scheme !== "scrypt" || !salt || !hash) return false;
  const expected = Buffer.from(hash, "hex");
  const actual = scryptSync(String(password), Buffer.from(salt, "hex"), expected.length);
  return timingSafeEqual(expected, actual);
}

const hoursFromNow = (hours) => new Date(Date.now() + hours * 3600_000).toISOString();
const isStaff = (user) => Boolean(user.is_admin || user.is_gm || user.is_support);
const text = (value) => (typeof value === "string" ? value : "");

/** The whole in-memory state, built from the sample data. */
function freshState() {
  const now = Date.now();
  const vote = load("vote");
  const votedAt = {};
  for (const [userId, sites] of Object.entries(vote.voted)) {
    votedAt[userId] = {};
    // The sample says how many seconds ago each vote was.
    for (const [siteId, ago] of Object.entries(sites)) votedAt[userId][siteId] = now - ago * 1000;
  }
  const events = load("siteevents");
  return {
    users: load("users"),
    tokens: new Map(),
    status: load("status"),
    news: load("news"),
    forum: load("forum"),
    shoutbox: load("shoutbox"),
    lastShout: new Map(),
    vote: { ...vote, votedAt },
    events,
    achievements: load("achievements"),
    support: load("support"),
    gm: load("gm"),
    nextId: 10_000,
  };
}

/** The user record as the backend sends it: everything but the password. */
function publicUser(user) {
  const { password, ...rest } = user;
  return rest;
}

function authorOf(state, id) {
  const user = state.users.find((u) => u.id === id);
  return user ? { id: user.id, name: user.name, avatar: user.avatar } : { id, name: "Gelöscht", avatar: null };
}

// ---- the site event, with times relative to now ----

function siteEvent(state, scenarios) {
  if (scenarios.active("siteevent.none")) return null;
  const e = state.events.event;
  return {
    id: e.id,
    name: e.name,
    headline: e.headline,
    description: e.description,
    status: scenarios.active("siteevent.redeemOnly") ? "redeem_only" : e.status,
    starts_at: hoursFromNow(e.starts_in_hours),
    ends_at: hoursFromNow(scenarios.active("siteevent.redeemOnly") ? -2 : e.ends_in_hours),
    redeem_ends_at: hoursFromNow(e.redeem_ends_in_hours),
    collectibles: e.collectibles,
  };
}

function foundOf(state, userId) {
  return (state.events.found[String(userId)] ??= []);
}

function eventStats(state, user) {
  const event = state.events.event;
  let found = 0;
  let xts = 0;
  let bpc = 0;
  for (const item of foundOf(state, user.id)) {
    const c = event.collectibles.find((x) => x.id === item.id);
    found += item.claim_count;
    xts += (c?.xts_reward ?? 0) * item.claim_count;
    bpc += (c?.bpc_reward ?? 0) * item.claim_count;
  }
  return { found_count: found, total_xts: xts, total_bpc: bpc, redeemed: state.events.redeemed.includes(user.id) };
}

function eventLeaderboard(state) {
  return state.users
    .map((u) => ({ user_id: u.id, username: u.name, ...eventStats(state, u) }))
    .filter((row) => row.found_count > 0)
    .sort((a, b) => b.found_count - a.found_count || a.user_id - b.user_id)
    .map((row, index) => ({ user_id: row.user_id, rank: index + 1, username: row.username, found_count: row.found_count, total_xts: row.total_xts }));
}

// ---- achievements ----

function achievementsOf(state, user) {
  const a = state.achievements;
  const progress = (a.progress[String(user.id)] ??= { unlocked: {}, partial: {}, goal: null, active_title_id: null });
  const unlockedIds = new Set(Object.keys(progress.unlocked).map(Number));
  const titles = [];
  const data = a.achievements.map((ach) => {
    const isUnlocked = unlockedIds.has(ach.id);
    for (const reward of ach.title_rewards) if (isUnlocked && a.titles[reward.id]) titles.push(a.titles[reward.id]);
    return {
      ...ach,
      requirements_unlocked_count: isUnlocked ? ach.requirements_count : (progress.partial[ach.id] ?? 0),
      title_rewards: ach.title_rewards.map((t) => ({ ...t, is_unlocked: isUnlocked })),
      is_unlocked: isUnlocked,
      is_goal: progress.goal === ach.id,
    };
  });
  const points = data.filter((x) => x.is_unlocked).reduce((sum, x) => sum + x.points, 0);
  return {
    ok: true,
    stats: {
      unlocked_count: unlockedIds.size,
      total_count: data.length,
      completion_percent: Math.round((unlockedIds.size / data.length) * 100),
      achievement_points: points,
      titles_unlocked: titles.length,
    },
    data,
    titles,
    user: { active_title_id: progress.active_title_id },
  };
}

// ---- support tickets ----

function chatSummary(state, chat) {
  const messages = state.support.messages.filter((m) => m.chat_id === chat.id);
  const last = messages.at(-1);
  return {
    id: chat.id,
    subject: chat.subject,
    status: chat.status,
    created_at: chat.created_at,
    updated_at: last?.created_at ?? chat.created_at,
    user: authorOf(state, chat.user_id),
    supporter: chat.supporter_id ? authorOf(state, chat.supporter_id) : undefined,
    last_message: last ? { id: last.id, user_id: last.user_id, message: last.message } : null,
  };
}

function chatDetail(state, chat) {
  const messages = state.support.messages
    .filter((m) => m.chat_id === chat.id)
    .map((m) => {
      const author = state.users.find((u) => u.id === m.user_id);
      return {
        id: m.id,
        user_id: m.user_id,
        user: { name: author?.name ?? "Gelöscht", is_admin: Boolean(author?.is_admin) },
        message: m.message,
        created_at: m.created_at,
      };
    });
  return { ...chatSummary(state, chat), messages };
}

// ---- staff tools ----

function gmDetail(state, user) {
  const account = state.gm.accounts[String(user.id)] ?? {
    mop: { linked: false },
    legion: { linked: false },
    characters: { mop: { nebelgrund: [], wolkenbruecke: [] }, legion: [] },
  };
  const { password, wallet_xts_mop, wallet_bpc_legion, ...fields } = user;
  return {
    user: fields,
    status: { mop: account.mop, legion: account.legion },
    wallet: { mop: { xts: wallet_xts_mop }, legion: { bpc: wallet_bpc_legion } },
    characters: account.characters,
  };
}

const REALMS = ["nebelgrund", "wolkenbruecke", "legion"];

/**
 * The routes: [method, path pattern, handler, options]. A handler gets {state, user, params, query, body,
 * scenarios} and returns [status, body] (or a body, meaning 200). Options: `open` (no token needed), `fault`
 * (the name faults aim at).
 */
const ROUTES = [
  ["GET", "/status", ({ state }) => ({ ok: true, data: { realms: state.status } }), { open: true, fault: "status" }],
  [
    "GET",
    "/news",
    ({ state, origin }) => ({ success: true, data: state.news.map((n) => ({ ...n, img_url: absolute(origin, n.img_url) })) }),
    { open: true, fault: "news" },
  ],

  // ---- sign-in ----
  [
    "POST",
    "/login",
    ({ state, body, scenarios, issue }) => {
      if (scenarios.active("login.noMessage")) return [401, {}];
      const identifier = text(body.identifier);
      const password = text(body.password);
      if (identifier === "" || password === "") {
        return [422, { ok: false, message: "Bitte Benutzername oder E-Mail und Passwort angeben." }];
      }
      const wanted = identifier.toLowerCase();
      const user = state.users.find((u) => u.name.toLowerCase() === wanted || u.email.toLowerCase() === wanted);
      if (!user || !passwordMatches(user.password, password)) {
        return [401, { ok: false, message: "Benutzername oder Passwort ist falsch." }];
      }
      if (scenarios.active("login.noToken")) return [200, { ok: true, data: { user: publicUser(user) } }];
      return [200, { ok: true, data: { token: issue(user), user: publicUser(user) } }];
    },
    { open: true, fault: "login" },
  ],
  [
    "POST",
    "/register",
    ({ state, body, scenarios, issue }) => {
      if (scenarios.active("register.messageOnly")) {
        return [403, { ok: false, message: "Registrierungen sind derzeit geschlossen." }];
      }
      const username = text(body.username);
      const email = text(body.email);
      const password = text(body.password);
      const errors = {};
      const add = (field, message) => (errors[field] ??= []).push(message);
      if (username === "") add("username", "Bitte gib einen Benutzernamen an.");
      else if (!/^[A-Za-z0-9_]+$/.test(username)) add("username", "Der Benutzername darf nur Buchstaben, Zahlen und _ enthalten.");
      else if (username.length < 3 || username.length > 20) add("username", "Der Benutzername muss 3 bis 20 Zeichen haben.");
      else if (state.users.some((u) => u.name.toLowerCase() === username.toLowerCase())) add("username", "Dieser Benutzername ist bereits vergeben.");
      if (!/^[^\s@]+@[^\s@]+\.[^\s@]+$/.test(email)) add("email", "Bitte gib eine gültige E-Mail-Adresse an.");
      else if (state.users.some((u) => u.email.toLowerCase() === email.toLowerCase())) add("email", "Diese E-Mail-Adresse wird bereits verwendet.");
      if (password.length < 8 || password.length > 12) add("password", "Das Passwort muss 8 bis 12 Zeichen haben.");
      if (Object.keys(errors).length > 0) return [422, { ok: false, message: "Die Eingaben sind ungültig.", errors }];
      const user = {
        id: state.nextId++,
        name: username,
        email,
        password: hashPassword(password),
        avatar: null,
        is_admin: false,
        is_gm: false,
        is_support: false,
        wallet_xts_mop: 0,
        wallet_bpc_legion: 0,
        mop_premium_until: "",
        legion_premium_until: "",
        created_at: new Date().toISOString(),
      };
      state.users.push(user);
      if (scenarios.active("register.noToken")) return [201, { ok: true, data: { user: publicUser(user) } }];
      return [201, { ok: true, data: { token: issue(user), user: publicUser(user) } }];
    },
    { open: true, fault: "register" },
  ],
  ["GET", "/me", ({ user }) => ({ ok: true, user: publicUser(user) }), { fault: "me" }],
  [
    "GET",
    "/dashboard",
    ({ state, user }) => ({
      ok: true,
      data: {
        user: {
          id: user.id,
          name: user.name,
          avatar: user.avatar,
          wallet_xts_mop: user.wallet_xts_mop,
          wallet_bpc_legion: user.wallet_bpc_legion,
        },
        stats: {
          forum_posts: state.forum.posts.filter((p) => p.user_id === user.id).length,
          open_tickets: state.support.chats.filter((c) => c.user_id === user.id && c.status !== "closed").length,
        },
      },
    }),
    { fault: "dashboard" },
  ],

  // ---- forum ----
  [
    "GET",
    "/forum",
    ({ state }) => ({
      categories: state.forum.categories.map((category) => ({
        ...category,
        sections: category.sections.map((section) => ({
          ...section,
          subsections: section.subsections.map((sub) => {
            const threads = state.forum.threads.filter((t) => t.subsection_id === sub.id);
            const posts = state.forum.posts.filter((p) => threads.some((t) => t.id === p.thread_id));
            const last = posts.at(-1);
            const lastThread = last && threads.find((t) => t.id === last.thread_id);
            return {
              ...sub,
              posts_count: posts.length,
              last_post: last
                ? { threadTitle: lastThread.title, timeAgo: "vor kurzem", userName: authorOf(state, last.user_id).name }
                : undefined,
            };
          }),
        })),
      })),
    }),
  ],
  [
    "GET",
    /^\/forum\/subsections\/(\d+)\/threads$/,
    ({ state, params, query }) => {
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
    },
  ],
  [
    "GET",
    /^\/forum\/threads\/(\d+)$/,
    ({ state, user, params, query }) => {
      const thread = state.forum.threads.find((t) => t.id === Number(params[0]));
      if (!thread) return [404, { message: "Thread nicht gefunden." }];
      thread.views += 1;
      const perPage = Math.max(1, Number(query.get("per_page")) || 15);
      const page = Math.max(1, Number(query.get("page")) || 1);
      const posts = state.forum.posts
        .filter((p) => p.thread_id === thread.id)
        .map((p) => {
          const author = state.users.find((u) => u.id === p.user_id);
          return {
            id: p.id,
            created_at: p.created_at,
            content: p.content,
            likes_count: p.liked_by.length,
            is_liked: p.liked_by.includes(user.id),
            user: {
              name: author?.name ?? "Gelöscht",
              avatar: author?.avatar ?? null,
              is_admin: Boolean(author?.is_admin),
              is_gm: Boolean(author?.is_gm),
              is_support: Boolean(author?.is_support),
              posts_count: state.forum.posts.filter((x) => x.user_id === p.user_id).length,
              forum_points: state.forum.posts.filter((x) => x.user_id === p.user_id).length * 5,
            },
          };
        });
      return {
        thread: { id: thread.id, title: thread.title, views: thread.views, is_closed: thread.is_closed },
        posts: paged(posts, page, perPage),
      };
    },
  ],
  [
    "POST",
    /^\/forum\/threads\/(\d+)\/posts$/,
    ({ state, user, params, body }) => {
      const thread = state.forum.threads.find((t) => t.id === Number(params[0]));
      if (!thread) return [404, { message: "Thread nicht gefunden." }];
      if (thread.is_closed) return [403, { message: "Dieser Thread ist geschlossen." }];
      if (text(body.content).trim() === "") return [422, { message: "Der Beitrag ist leer." }];
      const post = { id: state.nextId++, thread_id: thread.id, user_id: user.id, created_at: new Date().toISOString(), content: escapeHtml(body.content), liked_by: [] };
      state.forum.posts.push(post);
      return [201, { postId: post.id }];
    },
  ],
  [
    "POST",
    /^\/forum\/subsections\/(\d+)\/threads$/,
    ({ state, user, params, body }) => {
      const subsectionId = Number(params[0]);
      const known = state.forum.categories.some((c) => c.sections.some((s) => s.subsections.some((x) => x.id === subsectionId)));
      if (!known) return [404, { message: "Bereich nicht gefunden." }];
      if (text(body.title).trim() === "" || text(body.content).trim() === "") return [422, { message: "Titel und Inhalt angeben." }];
      const now = new Date().toISOString();
      const thread = { id: state.nextId++, subsection_id: subsectionId, title: body.title, is_pinned: false, is_closed: false, author_id: user.id, created_at: now, views: 0 };
      state.forum.threads.push(thread);
      state.forum.posts.push({ id: state.nextId++, thread_id: thread.id, user_id: user.id, created_at: now, content: escapeHtml(body.content), liked_by: [] });
      return [201, { threadId: thread.id }];
    },
  ],
  [
    "POST",
    /^\/posts\/(\d+)\/like$/,
    ({ state, user, params }) => {
      const post = state.forum.posts.find((p) => p.id === Number(params[0]));
      if (!post) return [404, { message: "Beitrag nicht gefunden." }];
      const at = post.liked_by.indexOf(user.id);
      if (at >= 0) post.liked_by.splice(at, 1);
      else post.liked_by.push(user.id);
      return { liked: at < 0, likes_count: post.liked_by.length };
    },
  ],

  // ---- shoutbox ----
  [
    "GET",
    "/shoutbox",
    ({ state, query }) => {
      const limit = Math.min(100, Math.max(1, Number(query.get("limit")) || 50));
      return { messages: state.shoutbox.slice(-limit).map((m) => shout(state, m)) };
    },
  ],
  [
    "POST",
    "/shoutbox",
    ({ state, user, body }) => {
      const content = text(body.content).trim();
      if (content === "") return [422, { message: "Die Nachricht ist leer." }];
      const wait = Math.ceil(((state.lastShout.get(user.id) ?? 0) + 5000 - Date.now()) / 1000);
      if (wait > 0) return [429, { retry_after: wait }];
      state.lastShout.set(user.id, Date.now());
      const message = { id: state.nextId++, user_id: user.id, content: content.slice(0, 500), created_at: new Date().toISOString() };
      state.shoutbox.push(message);
      return [201, { message: shout(state, message) }];
    },
  ],
  [
    "DELETE",
    /^\/shoutbox\/(\d+)$/,
    ({ state, user, params }) => {
      const at = state.shoutbox.findIndex((m) => m.id === Number(params[0]));
      if (at < 0) return [404, { ok: false, message: "Nachricht nicht gefunden." }];
      if (!isStaff(user) && state.shoutbox[at].user_id !== user.id) return [403, STAFF_ONLY];
      state.shoutbox.splice(at, 1);
      return { ok: true };
    },
  ],

  // ---- voting ----
  [
    "GET",
    "/vote/overview",
    ({ state, user, scenarios, origin }) => {
      const sites = state.vote.sites.map((site) => ({
        id: site.id,
        name: site.name,
        banner_url: absolute(origin, site.banner_url),
        vote_url: site.vote_url,
        reward_min: site.reward_min,
        reward_max: site.reward_max,
        remain_seconds: scenarios.active("vote.allAvailable") ? 0 : voteRemain(state, user, site),
      }));
      const midnight = new Date();
      midnight.setUTCHours(24, 0, 0, 0);
      return {
        ok: true,
        sites,
        global_streak: { ...state.vote.streak, remain_seconds: Math.round((midnight.getTime() - Date.now()) / 1000) },
      };
    },
  ],
  [
    "POST",
    "/vote/claim",
    ({ state, user, body, scenarios }) => {
      const site = state.vote.sites.find((s) => s.id === Number(body.site_id));
      if (!site) return { ok: false, message: "Unbekannte Vote-Seite." };
      if (body.target !== "xts" && body.target !== "bpc") return { ok: false, message: "Unbekannte Währung." };
      const remain = scenarios.active("vote.allAvailable") ? 0 : voteRemain(state, user, site);
      if (remain > 0) return { ok: false, message: `Du kannst hier erst in ${Math.ceil(remain / 60)} Minuten wieder voten.` };
      const amount = site.reward_min + Math.floor(Math.random() * (site.reward_max - site.reward_min + 1));
      (state.vote.votedAt[String(user.id)] ??= {})[String(site.id)] = Date.now();
      if (body.target === "xts") user.wallet_xts_mop += amount;
      else user.wallet_bpc_legion += amount;
      return { ok: true, amount, streak_days: state.vote.streak.days, message: "Danke für deinen Vote!" };
    },
  ],

  // ---- site events ----
  [
    "GET",
    "/siteevents/active",
    ({ state, scenarios }) => {
      const next = state.events.next_event;
      return {
        ok: true,
        event: siteEvent(state, scenarios),
        next_event: scenarios.active("siteevent.none")
          ? null
          : { headline: next.headline, name: next.name, title: next.title, starts_at: hoursFromNow(next.starts_in_hours) },
      };
    },
  ],
  [
    "GET",
    "/siteevents/me",
    ({ state, user, scenarios }) => {
      const event = siteEvent(state, scenarios);
      if (event === null) return { ok: true, event: null, stats: null, collectibles: [], items: [], titles: [] };
      return {
        ok: true,
        event,
        stats: eventStats(state, user),
        collectibles: event.collectibles,
        items: foundOf(state, user.id),
        titles: state.events.event.titles,
        event_meta: { total_collectibles: event.collectibles.length },
      };
    },
  ],
  [
    "POST",
    "/siteevents/redeem",
    ({ state, user, body, scenarios }) => {
      const event = siteEvent(state, scenarios);
      if (body.currency !== "xts" && body.currency !== "bpc") return { ok: false, message: "Unbekannte Währung." };
      if (event === null || event.status !== "redeem_only") return { ok: false, message: "Einlösen ist erst nach dem Sammeln möglich." };
      if (state.events.redeemed.includes(user.id)) return { ok: false, message: "Belohnung bereits eingelöst." };
      const stats = eventStats(state, user);
      if (stats.found_count === 0) return { ok: false, message: "Du hast nichts gefunden." };
      state.events.redeemed.push(user.id);
      if (body.currency === "xts") user.wallet_xts_mop += stats.total_xts;
      else user.wallet_bpc_legion += stats.total_bpc;
      return { ok: true, message: "Belohnung eingelöst." };
    },
  ],
  ["GET", "/siteevents/leaderboard", ({ state }) => ({ ok: true, items: eventLeaderboard(state) })],
  [
    "POST",
    "/siteevents/claim",
    ({ state, user, body, scenarios }) => {
      const event = siteEvent(state, scenarios);
      if (event === null || event.status !== "active") return { ok: false, message: "Kein Event aktiv." };
      const collectible = event.collectibles.find((c) => c.id === Number(body.collectible_id) && c.is_active);
      if (!collectible) return { ok: false, message: "Unbekanntes Sammelobjekt." };
      const found = foundOf(state, user.id);
      const item = found.find((x) => x.id === collectible.id);
      if (item) item.claim_count += 1;
      else found.push({ id: collectible.id, claim_count: 1 });
      return { ok: true, collectible };
    },
  ],

  // ---- achievements ----
  ["GET", "/achievements", ({ state, user }) => achievementsOf(state, user)],
  [
    "GET",
    "/achievements/leaderboard",
    ({ state }) => ({
      ok: true,
      leaders: state.users
        .map((u) => {
          const mine = achievementsOf(state, u);
          const active = state.achievements.titles[String(mine.user.active_title_id)];
          return {
            id: u.id,
            name: u.name,
            avatar: u.avatar,
            active_title: active ? { icon: active.icon, name: active.name, color: active.color } : undefined,
            unlocked_count: mine.stats.unlocked_count,
            total_achievement_points: mine.stats.achievement_points,
          };
        })
        .sort((a, b) => b.total_achievement_points - a.total_achievement_points || a.id - b.id)
        .map((leader, index) => ({ ...leader, rank: index + 1 })),
    }),
  ],
  [
    "POST",
    "/achievements/goal",
    ({ state, user, body }) => {
      const progress = state.achievements.progress[String(user.id)];
      const id = body.achievement_id === null ? null : Number(body.achievement_id);
      if (id !== null && !state.achievements.achievements.some((a) => a.id === id)) return [404, { ok: false, message: "Unbekannter Erfolg." }];
      if (progress) progress.goal = id;
      return { ok: true };
    },
  ],
  [
    "POST",
    "/achievements/select-title",
    ({ state, user, body }) => {
      const mine = achievementsOf(state, user);
      const id = body.title_id === null ? null : Number(body.title_id);
      if (id !== null && !mine.titles.some((t) => t.id === id)) return [403, { ok: false, message: "Titel nicht freigeschaltet." }];
      state.achievements.progress[String(user.id)].active_title_id = id;
      return { ok: true };
    },
  ],

  // ---- support tickets ----
  [
    "GET",
    "/support-chats",
    ({ state, user }) =>
      state.support.chats.filter((c) => isStaff(user) || c.user_id === user.id).map((c) => chatSummary(state, c)),
  ],
  [
    "GET",
    /^\/support-chats\/(\d+)$/,
    ({ state, user, params }) => {
      const chat = state.support.chats.find((c) => c.id === Number(params[0]));
      if (!chat || (!isStaff(user) && chat.user_id !== user.id)) return [404, { message: "Ticket nicht gefunden." }];
      return chatDetail(state, chat);
    },
  ],
  [
    "POST",
    "/support-chats",
    ({ state, user, body }) => {
      const subject = text(body.subject).trim();
      if (subject === "") return [422, { message: "Bitte gib einen Betreff an." }];
      const chat = { id: state.nextId++, user_id: user.id, subject, status: "open", supporter_id: null, created_at: new Date().toISOString() };
      state.support.chats.push(chat);
      return [201, chatSummary(state, chat)];
    },
  ],
  [
    "POST",
    /^\/support-chats\/(\d+)\/messages$/,
    ({ state, user, params, body }) => {
      const chat = state.support.chats.find((c) => c.id === Number(params[0]));
      if (!chat || (!isStaff(user) && chat.user_id !== user.id)) return [404, { message: "Ticket nicht gefunden." }];
      if (text(body.message).trim() === "") return [422, { message: "Die Nachricht ist leer." }];
      const message = { id: state.nextId++, chat_id: chat.id, user_id: user.id, message: body.message, created_at: new Date().toISOString() };
      state.support.messages.push(message);
      if (chat.status === "closed" && !isStaff(user)) chat.status = "open";
      return [201, { ok: true, message }];
    },
  ],
  [
    "POST",
    /^\/support-chats\/(\d+)\/assign$/,
    ({ state, user, params }) => {
      if (!isStaff(user)) return [403, STAFF_ONLY];
      const chat = state.support.chats.find((c) => c.id === Number(params[0]));
      if (!chat) return [404, { message: "Ticket nicht gefunden." }];
      chat.supporter_id = user.id;
      if (chat.status === "open") chat.status = "in_progress";
      return { ok: true };
    },
  ],
  [
    "PATCH",
    /^\/support-chats\/(\d+)\/status$/,
    ({ state, user, params, body }) => {
      const chat = state.support.chats.find((c) => c.id === Number(params[0]));
      if (!chat || (!isStaff(user) && chat.user_id !== user.id)) return [404, { message: "Ticket nicht gefunden." }];
      if (!["open", "in_progress", "closed"].includes(body.status)) return [422, { message: "Unbekannter Status." }];
      chat.status = body.status;
      return { ok: true };
    },
  ],

  // ---- staff: player accounts and in-game actions ----
  [
    "GET",
    "/gm/users",
    ({ state, user, query }) => {
      if (!isStaff(user)) return [403, STAFF_ONLY];
      const q = (query.get("q") ?? "").trim().toLowerCase();
      const hits = q === "" ? [] : state.users.filter((u) => u.name.toLowerCase().includes(q) || u.email.toLowerCase().includes(q) || String(u.id) === q);
      return { ok: true, data: hits.map((u) => ({ id: u.id, name: u.name, email: u.email })) };
    },
  ],
  [
    "GET",
    /^\/gm\/users\/(\d+)$/,
    ({ state, user, params }) => {
      if (!isStaff(user)) return [403, STAFF_ONLY];
      const target = state.users.find((u) => u.id === Number(params[0]));
      if (!target) return [404, { ok: false, message: "Spieler nicht gefunden." }];
      return { ok: true, data: gmDetail(state, target) };
    },
  ],
  [
    "POST",
    /^\/gm\/users\/(\d+)\/(ban|unban|wallet|essence)$/,
    ({ state, user, params, body }) => {
      if (!(user.is_admin || user.is_gm)) return [403, STAFF_ONLY];
      const target = state.users.find((u) => u.id === Number(params[0]));
      if (!target) return [404, { ok: false, message: "Spieler nicht gefunden." }];
      const game = body.realm === "legion" ? "legion" : "mop";
      if (!REALMS.includes(body.realm) && !["mop", "legion"].includes(body.realm)) return { ok: false, message: "Unbekannter Realm." };
      const account = (state.gm.accounts[String(target.id)] ??= { mop: { linked: false }, legion: { linked: false }, characters: { mop: { nebelgrund: [], wolkenbruecke: [] }, legion: [] } });
      switch (params[1]) {
        case "ban": {
          if (text(body.reason).trim() === "") return { ok: false, message: "Bitte einen Grund angeben." };
          const hours = body.hours === null || body.hours === undefined ? null : Number(body.hours);
          const now = Math.floor(Date.now() / 1000);
          account[game] = { ...account[game], banned: true, ban: { permanent: hours === null, banreason: body.reason, bannedby: user.name, bandate: now, unbandate: hours === null ? now : now + hours * 3600 } };
          return { ok: true, message: "Account gesperrt." };
        }
        case "unban":
          account[game] = { ...account[game], banned: false, ban: undefined };
          return { ok: true, message: "Sperre aufgehoben." };
        case "wallet": {
          const amount = Number(body.amount);
          if (!Number.isInteger(amount) || amount === 0) return { ok: false, message: "Ungültiger Betrag." };
          if (game === "mop") target.wallet_xts_mop = Math.max(0, target.wallet_xts_mop + amount);
          else target.wallet_bpc_legion = Math.max(0, target.wallet_bpc_legion + amount);
          return { ok: true, message: "Guthaben geändert." };
        }
        default: {
          const days = Number(body.days);
          if (!Number.isInteger(days) || days === 0) return { ok: false, message: "Ungültige Anzahl Tage." };
          const key = game === "mop" ? "mop_premium_until" : "legion_premium_until";
          const from = Math.max(Date.now(), Date.parse(target[key]) || 0);
          target[key] = new Date(from + days * 86_400_000).toISOString();
          return { ok: true, message: "Premium-Zeit geändert." };
        }
      }
    },
  ],
  [
    "POST",
    /^\/gm\/soap\/(teleport|mail)$/,
    ({ user, params, body }) => {
      if (!(user.is_admin || user.is_gm)) return [403, STAFF_ONLY];
      if (!REALMS.includes(body.realm)) return { ok: false, message: "Unbekannter Realm." };
      if (text(body.character).trim() === "") return { ok: false, message: "Bitte einen Charakter angeben." };
      return { ok: true, message: params[1] === "mail" ? "Post verschickt." : "Charakter teleportiert." };
    },
  ],
];

function paged(list, page, perPage) {
  const lastPage = Math.max(1, Math.ceil(list.length / perPage));
  return { data: list.slice((page - 1) * perPage, page * perPage), current_page: page, last_page: lastPage, per_page: perPage, total: list.length };
}

/** Picture paths in the sample data are made absolute addresses of this server, as the page loads them directly. */
function absolute(origin, value) {
  return typeof value === "string" && value.startsWith("/") ? origin + value : value;
}

function escapeHtml(value) {
  return `<p>${String(value).replace(/[&<>"']/g, (c) => `&#${c.charCodeAt(0)};`)}</p>`;
}

function voteRemain(state, user, site) {
  const at = state.vote.votedAt[String(user.id)]?.[String(site.id)];
  if (at === undefined) return 0;
  return Math.max(0, Math.ceil((at + site.cooldown_seconds * 1000 - Date.now()) / 1000));
}

function shout(state, message) {
  const author = state.users.find((u) => u.id === message.user_id);
  return {
    id: message.id,
    user_id: message.user_id,
    sender_name: author?.name ?? "Gelöscht",
    sender_avatar: author?.avatar ?? null,
    content: message.content,
    created_at: message.created_at,
    is_admin: Boolean(author?.is_admin),
    is_gm: Boolean(author?.is_gm),
    is_support: Boolean(author?.is_support),
  };
}

/** A small picture for avatars, news and vote banners, so that the pages have something to load. */
function placeholderSvg(label, hue) {
  const safe = String(label).replace(/[^A-Za-z0-9 ]/g, "").slice(0, 12);
  return `<svg xmlns="http://www.w3.org/2000/svg" width="320" height="180" viewBox="0 0 320 180">
<defs><linearGradient id="g" x1="0" y1="0" x2="1" y2="1"><stop offset="0" stop-color="hsl(${hue},45%,22%)"/><stop offset="1" stop-color="hsl(${(hue + 40) % 360},55%,10%)"/></linearGradient></defs>
<rect width="320" height="180" fill="url(#g)"/>
<text x="160" y="104" font-family="sans-serif" font-size="44" font-weight="700" fill="#c8a030" text-anchor="middle">${safe}</text>
</svg>`;
}

function matchRoute(method, pathname) {
  let pathMatched = false;
  for (const [routeMethod, pattern, handler, options = {}] of ROUTES) {
    let params = null;
    if (typeof pattern === "string") {
      if (pattern === pathname) params = [];
    } else {
      const m = pattern.exec(pathname);
      if (m) params = m.slice(1);
    }
    if (params === null) continue;
    pathMatched = true;
    if (routeMethod === method) return { handler, params, options };
  }
  return pathMatched ? "method" : null;
}

/**
 * Registers the backend on the devserver's router: /api/*, the pictures it refers to, and its test controls.
 * @param {import("./router.mjs").Router} router
 * @param {{scenarios: import("./scenario.mjs").ScenarioStore}} context
 */
export function registerBackend(router, { scenarios }) {
  for (const [name, [description, flags]] of Object.entries(BACKEND_SCENARIOS)) scenarios.define(name, description, flags);

  let state = freshState();
  const hung = new Set();

  const issue = (user) => {
    const token = randomBytes(24).toString("base64url");
    state.tokens.set(token, user.id);
    return token;
  };

  const fault = (kind, target) => scenarios.active(`api.${kind}.all`) || (target && scenarios.active(`api.${kind}.${target}`));

  router.on(["GET", "POST", "PUT", "PATCH", "DELETE"], /^\/api(\/.*)?$/, async (req, res, { url, groups }) => {
    const route = matchRoute(req.method, groups[0] ?? "/");
    const target = route && route !== "method" ? route.options.fault : undefined;

    if (fault("hang", target)) {
      hung.add(res);
      res.on("close", () => hung.delete(res));
      return;
    }
    if (fault("drop", target)) return req.socket.destroy();
    if (fault("not-json", target)) {
      res.writeHead(502, { "Content-Type": "text/html; charset=utf-8" });
      return res.end("<html><head><title>502 Bad Gateway</title></head><body><h1>502 Bad Gateway</h1></body></html>");
    }
    if (fault("error-500", target)) return sendJson(res, 500, { message: "Interner Serverfehler." });

    if (route === null) return sendJson(res, 404, { ok: false, message: "Nicht gefunden." });
    if (route === "method") return sendJson(res, 405, { ok: false, message: "Methode nicht erlaubt." });

    let user = null;
    if (!route.options.open) {
      const header = String(req.headers.authorization ?? "");
      const token = header.startsWith("Bearer ") ? header.slice(7) : "";
      const userId = state.tokens.get(token);
      user = userId === undefined ? undefined : state.users.find((u) => u.id === userId);
      if (!user || scenarios.active("api.rejectToken")) return sendJson(res, 401, { message: "Unauthenticated." });
    }

    let body = {};
    if (req.method !== "GET" && req.method !== "DELETE") {
      try {
        body = (await readJson(req)) ?? {};
      } catch {
        return sendJson(res, 400, { ok: false, message: "Ungültiger JSON-Body." });
      }
      if (typeof body !== "object" || body === null || Array.isArray(body)) body = {};
    }

    const host = String(req.headers.host ?? "");
    const origin = `http://${/^[A-Za-z0-9.:[\]-]+$/.test(host) ? host : "127.0.0.1"}`;
    const result = route.handler({ state, user, params: route.params, query: url.searchParams, body, scenarios, issue, origin });
    const [status, reply] = Array.isArray(result) && result.length === 2 && typeof result[0] === "number" ? result : [200, result];
    sendJson(res, status, reply);
  });

  router.on(["GET", "HEAD"], /^\/avatars\/([a-z0-9_-]+)\.svg$/, (req, res, { groups }) => {
    res.writeHead(200, { "Content-Type": "image/svg+xml" });
    res.end(req.method === "HEAD" ? undefined : placeholderSvg(groups[0].slice(0, 1).toUpperCase(), 95));
  });
  router.on(["GET", "HEAD"], /^\/images\/(news|vote)\/(\d+)\.svg$/, (req, res, { groups }) => {
    res.writeHead(200, { "Content-Type": "image/svg+xml" });
    const hue = (Number(groups[1]) * 47) % 360;
    res.end(req.method === "HEAD" ? undefined : placeholderSvg(groups[0] === "news" ? `News ${groups[1]}` : `Vote ${groups[1]}`, hue));
  });

  router.on("POST", "/__backend/reset", (req, res) => {
    for (const pending of hung) pending.destroy();
    hung.clear();
    state = freshState();
    sendJson(res, 200, { ok: true });
  });

  router.on("POST", "/__backend/token", async (req, res) => {
    let body;
    try {
      body = await readJson(req);
    } catch {
      return sendJson(res, 400, { error: 'body must be JSON: {"user": "name"}' });
    }
    const user = state.users.find((u) => u.name === body?.user);
    if (!user) return sendJson(res, 404, { error: `no user ${body?.user}` });
    sendJson(res, 200, { token: issue(user) });
  });
}
