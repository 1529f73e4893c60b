// Support tickets: a player's tickets (every ticket for staff), newest change first; one ticket with its
// messages; opening a ticket, writing in it, a supporter taking it over, and changing its status. The test
// controls add a staff answer or a new ticket at once, as if written elsewhere.
import { STAFF_ONLY, authorOf, isStaff, text } from "./state.mjs";

const NOT_FOUND = [404, { message: "Ticket nicht gefunden." }];
const STATUSES = ["open", "in_progress", "closed"];

const messagesOf = (state, chat) => state.support.messages.filter((m) => m.chat_id === chat.id);

/** The time of the ticket's last change: set by every change, else its newest message, else its opening. */
const updatedAt = (state, chat) => chat.updated_at ?? messagesOf(state, chat).at(-1)?.created_at ?? chat.created_at;

function chatSummary(state, chat) {
  const last = messagesOf(state, chat).at(-1);
  return {
    id: chat.id,
    subject: chat.subject,
    status: chat.status,
    created_at: chat.created_at,
    updated_at: updatedAt(state, chat),
    user: authorOf(state, chat.user_id),
    supporter: chat.supporter_id ? authorOf(state, chat.supporter_id) : undefined,
    last_message: last ? { id: last.id, user_id: last.user_id, message: last.message } : null,
  };
}

function chatDetail(state, chat) {
  const messages = messagesOf(state, chat).map((m) => {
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

function addMessage(state, chat, user, message) {
  const record = { id: state.nextId++, chat_id: chat.id, user_id: user.id, message, created_at: new Date().toISOString() };
  state.support.messages.push(record);
  chat.updated_at = record.created_at;
  return record;
}

function openTicket(state, user, subject) {
  const chat = { id: state.nextId++, user_id: user.id, subject, status: "open", supporter_id: null, created_at: new Date().toISOString() };
  state.support.chats.push(chat);
  return chat;
}

function list({ state, user }) {
  return state.support.chats
    .filter((c) => isStaff(user) || c.user_id === user.id)
    .map((c) => chatSummary(state, c))
    .sort((a, b) => Date.parse(b.updated_at) - Date.parse(a.updated_at) || b.id - a.id);
}

function detail({ state, user, params }) {
  const chat = visibleChat(state, user, params[0]);
  return chat ? chatDetail(state, chat) : NOT_FOUND;
}

function open({ state, user, body }) {
  const subject = text(body.subject).trim();
  if (subject === "") return [422, { message: "Bitte gib einen Betreff an." }];
  return [201, chatSummary(state, openTicket(state, user, subject))];
}

function write({ state, user, params, body }) {
  const chat = visibleChat(state, user, params[0]);
  if (!chat) return NOT_FOUND;
  if (text(body.message).trim() === "") return [422, { message: "Die Nachricht ist leer." }];
  const message = addMessage(state, chat, user, body.message);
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
  chat.updated_at = new Date().toISOString();
  return { ok: true };
}

function setStatus({ state, user, params, body }) {
  const chat = visibleChat(state, user, params[0]);
  if (!chat) return NOT_FOUND;
  if (!STATUSES.includes(body.status)) return [422, { message: "Unbekannter Status." }];
  chat.status = body.status;
  chat.updated_at = new Date().toISOString();
  return { ok: true };
}

// Bodies of the wrong-shape fault: well-formed JSON that is not the usual reply.
const WRONG_LIST = [
  null,
  { subject: "ohne id", status: "open" },
  { id: "drei", subject: "Text-Id" },
  "Ticket",
  { id: 399, subject: 5, status: "eskaliert", updated_at: "nie", user: "demo", supporter: 4, last_message: "kaputt" },
];
const WRONG_DETAIL = { subject: ["kein", "Text"], status: 7, user: null, messages: { 0: { message: "kein Array" } } };

export const SUPPORT_ROUTES = [
  ["GET", "/support-chats", list, { fault: "support-list", wrongShape: WRONG_LIST }],
  ["GET", /^\/support-chats\/(\d+)$/, detail, { fault: "support-detail", wrongShape: WRONG_DETAIL }],
  ["POST", "/support-chats", open, { fault: "support-create", wrongShape: { ticket: { id: 1 }, id: "neu", subject: null } }],
  ["POST", /^\/support-chats\/(\d+)\/messages$/, write, { fault: "support-message", wrongShape: { ok: "ja", message: 5 } }],
  ["POST", /^\/support-chats\/(\d+)\/assign$/, assign, { fault: "support-assign", wrongShape: { ok: "ja" } }],
  ["PATCH", /^\/support-chats\/(\d+)\/status$/, setStatus, { fault: "support-status", wrongShape: { ok: "ja", status: [] } }],
];

const userNamed = (state, name) => state.users.find((u) => u.name === name);

/** POST /__backend/support/answer {"chat_id": n, "user": staff name, "message": text}: a staff answer at once. */
function answerControl(state, body) {
  const usage = [400, { error: 'body must be JSON: {"chat_id": n, "user": "staff name", "message": "text"}' }];
  const message = text(body?.message);
  if (body === undefined || message.trim() === "") return usage;
  const chat = state.support.chats.find((c) => c.id === Number(body.chat_id));
  if (!chat) return [404, { error: `no ticket ${body.chat_id}` }];
  const user = userNamed(state, body.user);
  if (!user) return [404, { error: `no user ${body.user}` }];
  if (!isStaff(user)) return [400, { error: `${body.user} is not staff` }];
  addMessage(state, chat, user, message);
  return [200, chatDetail(state, chat)];
}

/** POST /__backend/support/ticket {"user": name, "subject": text, "message": text}: a new ticket at once. */
function ticketControl(state, body) {
  const subject = text(body?.subject).trim();
  if (body === undefined || subject === "") return [400, { error: 'body must be JSON: {"user": "name", "subject": "text", "message": "text"}' }];
  const user = userNamed(state, body.user);
  if (!user) return [404, { error: `no user ${body.user}` }];
  const chat = openTicket(state, user, subject);
  if (text(body.message).trim() !== "") addMessage(state, chat, user, body.message);
  return [200, chatDetail(state, chat)];
}

/** Test controls: [method, path, control(state, body) -> [status, reply]]; the body is undefined when not JSON. */
export const SUPPORT_CONTROLS = [
  ["POST", "/__backend/support/answer", answerControl],
  ["POST", "/__backend/support/ticket", ticketControl],
];
