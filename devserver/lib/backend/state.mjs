// The backend's in-memory state, built from the sample data in data/backend/*.json, and the helpers that
// several resources share. Every server starts with a fresh copy; POST /__backend/reset builds another.
import { readFileSync } from "node:fs";
import path from "node:path";
import { fileURLToPath } from "node:url";

const DATA_DIR = path.join(path.dirname(fileURLToPath(import.meta.url)), "..", "..", "data", "backend");

export const STAFF_ONLY = { ok: false, message: "Keine Berechtigung." };

function load(name) {
  return JSON.parse(readFileSync(path.join(DATA_DIR, `${name}.json`), "utf8"));
}

/** The whole in-memory state, built from the sample data. */
export function freshState() {
  const now = Date.now();
  const vote = load("vote");
  const votedAt = {};
  for (const [userId, sites] of Object.entries(vote.voted)) {
    votedAt[userId] = {};
    // The sample says how many seconds ago each vote was.
    for (const [siteId, ago] of Object.entries(sites)) votedAt[userId][siteId] = now - ago * 1000;
  }
  return {
    users: load("users"),
    tokens: new Map(),
    status: load("status"),
    news: load("news"),
    forum: load("forum"),
    shoutbox: load("shoutbox"),
    lastShout: new Map(),
    vote: { ...vote, votedAt },
    events: load("siteevents"),
    achievements: load("achievements"),
    support: load("support"),
    gm: load("gm"),
    nextId: 10_000,
  };
}

export const isStaff = (user) => Boolean(user.is_admin || user.is_gm || user.is_support);

/** The value when it is a text, else "" (request bodies are not trusted to hold texts). */
export const text = (value) => (typeof value === "string" ? value : "");

export function authorOf(state, id) {
  const user = state.users.find((u) => u.id === id);
  return user ? { id: user.id, name: user.name, avatar: user.avatar } : { id, name: "Gelöscht", avatar: null };
}

/** One page of a list, with the page information a paginating backend sends beside it. */
export function paged(list, page, perPage) {
  const lastPage = Math.max(1, Math.ceil(list.length / perPage));
  return { data: list.slice((page - 1) * perPage, page * perPage), current_page: page, last_page: lastPage, per_page: perPage, total: list.length };
}

const ORIGIN_MARK = "{origin}/";

/**
 * `value` with every text that starts with "{origin}/" made an address of this server: the sample data writes
 * full picture addresses (an avatar hosted elsewhere, say) that way, as its port is known only per request.
 */
export function withOrigin(value, origin) {
  if (typeof value === "string") return value.startsWith(ORIGIN_MARK) ? origin + value.slice(ORIGIN_MARK.length - 1) : value;
  if (Array.isArray(value)) return value.map((item) => withOrigin(item, origin));
  if (typeof value === "object" && value !== null) {
    return Object.fromEntries(Object.entries(value).map(([key, item]) => [key, withOrigin(item, origin)]));
  }
  return value;
}

/** Picture paths in the sample data are made absolute addresses of this server, as the page loads them directly. */
export function absolute(origin, value) {
  return typeof value === "string" && value.startsWith("/") ? origin + value : value;
}
