// Support tickets: a player's tickets (every ticket for staff), one ticket with its messages, opening a
// ticket, writing in it, a supporter taking it over, and changing its status.
import { STAFF_ONLY, authorOf, isStaff, text } from "./state.mjs";

const NOT_FOUND = [404, { message: "Ticket nicht gefunden." }];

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

/** The ticket named in the path when `user` may see it (its owner, or staff), else undefined. */
function visibleChat(state, user, id) {
  const chat = state.support.chats.find((c) => c.id === Number(id));
  return chat && (isStaff(user) || chat.user_id === user.id) ? chat : undefined;
}

function list({ state, user }) {
  return state.support.chats.filter((c) => isStaff(user) || c.user_id === user.id).map((c) => chatSummary(state, c));
}

function detail({ state, user, params }) {
  const chat = visibleChat(state, user, params[0]);
  return chat ? chatDetail(state, chat) : NOT_FOUND;
}

function open({ state, user, body }) {
  const subject = text(body.subject).trim();
  if (subject === "") return [422, { message: "Bitte gib einen Betreff an." }];
  const chat = { id: state.nextId++, user_id: user.id, subject, status: "open", supporter_id: null, created_at: new Date().toISOString() };
  state.support.chats.push(chat);
  return [201, chatSummary(state, chat)];
}

function write({ state, user, params, body }) {
  const chat = visibleChat(state, user, params[0]);
  if (!chat) return NOT_FOUND;
  if (text(body.message).trim() === "") return [422, { message: "Die Nachricht ist leer." }];
  const message = { id: state.nextId++, chat_id: chat.id, user_id: user.id, message: body.message, created_at: new Date().toISOString() };
  state.support.messages.push(message);
  // A player writing in a closed ticket opens it again.
  if (chat.status === "closed" && !isStaff(user)) chat.status = "open";
  return [201, { ok: true, message }];
}

function assign({ state, user, params }) {
  if (!isStaff(user)) return [403, STAFF_ONLY];
  const chat = state.support.chats.find((c) => c.id === Number(params[0]));
  if (!chat) return NOT_FOUND;
  chat.supporter_id = user.id;
  if (chat.status === "open") chat.status = "in_progress";
  return { ok: true };
}

function setStatus({ state, user, params, body }) {
  const chat = visibleChat(state, user, params[0]);
  if (!chat) return NOT_FOUND;
  if (!["open", "in_progress", "closed"].includes(body.status)) return [422, { message: "Unbekannter Status." }];
  chat.status = body.status;
  return { ok: true };
}

export const SUPPORT_ROUTES = [
  ["GET", "/support-chats", list],
  ["GET", /^\/support-chats\/(\d+)$/, detail],
  ["POST", "/support-chats", open],
  ["POST", /^\/support-chats\/(\d+)\/messages$/, write],
  ["POST", /^\/support-chats\/(\d+)\/assign$/, assign],
  ["PATCH", /^\/support-chats\/(\d+)\/status$/, setStatus],
];
