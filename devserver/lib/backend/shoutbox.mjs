// The shoutbox: the latest messages, sending (one message per user every 5 s) and deleting (own messages, or
// any message for staff). Messages are kept as user id and text; the sender's name, avatar and roles are
// looked up when a message is sent out.
import { STAFF_ONLY, isStaff, text } from "./state.mjs";

const SHOUT_INTERVAL_MS = 5000;
const MAX_LENGTH = 500;

/** A stored message as the backend sends it. */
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

/** Stores a message of `user` and returns it as sent out. */
export function addShout(state, user, content) {
  const message = { id: state.nextId++, user_id: user.id, content: content.slice(0, MAX_LENGTH), created_at: new Date().toISOString() };
  state.shoutbox.push(message);
  return shout(state, message);
}

function list({ state, query }) {
  const limit = Math.min(100, Math.max(1, Number(query.get("limit")) || 50));
  return { messages: state.shoutbox.slice(-limit).map((m) => shout(state, m)) };
}

function send({ state, user, body }) {
  const content = text(body.content).trim();
  if (content === "") return [422, { message: "Die Nachricht ist leer." }];
  const wait = Math.ceil(((state.lastShout.get(user.id) ?? 0) + SHOUT_INTERVAL_MS - Date.now()) / 1000);
  if (wait > 0) return [429, { message: "Bitte nicht so schnell.", retry_after: wait }];
  state.lastShout.set(user.id, Date.now());
  return [201, { message: addShout(state, user, content) }];
}

function remove({ state, user, params }) {
  const at = state.shoutbox.findIndex((m) => m.id === Number(params[0]));
  if (at < 0) return [404, { ok: false, message: "Nachricht nicht gefunden." }];
  if (!isStaff(user) && state.shoutbox[at].user_id !== user.id) return [403, STAFF_ONLY];
  state.shoutbox.splice(at, 1);
  return { ok: true };
}

const WRONG_LIST = {
  messages: [
    null,
    { user_id: 1, sender_name: "demo", content: "ohne id", created_at: "2026-12-15T18:00:00Z" },
    { id: "7", user_id: "1", sender_name: 5, sender_avatar: 9, content: { text: "Objekt" }, created_at: "nie", is_admin: "ja" },
    "Nachricht",
    { id: 8 },
  ],
};

export const SHOUTBOX_ROUTES = [
  ["GET", "/shoutbox", list, { fault: "shoutbox", wrongShape: WRONG_LIST }],
  ["POST", "/shoutbox", send, { fault: "shoutbox-send", wrongShape: { message: { content: 42 }, retry_after: "bald" } }],
  ["DELETE", /^\/shoutbox\/(\d+)$/, remove, { fault: "shoutbox-delete", wrongShape: { ok: "ja" } }],
];
