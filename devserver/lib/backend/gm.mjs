// Staff tools: searching player accounts (by name, e-mail, id or character name), one account's details (the
// game accounts with online state and ban, the wallets, the premium times, the characters of the three realms,
// and the staff actions taken on it), bans, unbans, wallet and premium changes, and in-game actions on a
// character (teleport, mail with items). Admins and gamemasters may act; supporters may only look; players get
// 403 from every staff endpoint.
import { STAFF_ONLY, isStaff, text } from "./state.mjs";

const REALMS = ["nebelgrund", "wolkenbruecke", "legion"];
const GAMES = ["mop", "legion"];
// The MoP realms' keys name their game too.
const GAME_OF = { mop: "mop", legion: "legion", nebelgrund: "mop", wolkenbruecke: "mop" };
const PLAYER_NOT_FOUND = [404, { ok: false, message: "Spieler nicht gefunden." }];
const NEEDS_REASON = { ok: false, message: "Bitte einen Grund angeben." };
// Teleport targets the realms know, besides the quick choices of the panel.
const LOCATIONS = ["dalaran", "org", "sw", "shatt", "orgrimmar", "stormwind", "shattrath", "if", "ironforge", "uc", "undercity", "tb", "thunderbluff", "exodar", "darnassus", "silvermoon"];
const MAX_MAIL_ITEMS = 12;
const KEPT_ACTIONS = 20;

const mayAct = (user) => Boolean(user.is_admin || user.is_gm);
const nowSeconds = () => Math.floor(Date.now() / 1000);
const blank = (value) => text(value).trim() === "";

const noGameAccounts = () => ({
  mop: { linked: false },
  legion: { linked: false },
  characters: { mop: { nebelgrund: [], wolkenbruecke: [] }, legion: [] },
});

/**
 * A ban as the endpoints send it. The sample may give its times relative to the server's start
 * (`banned_hours_ago`, `ends_in_hours`), so that a timed ban is always running.
 */
function normalBan(ban, startedAt) {
  if (!ban || !("banned_hours_ago" in ban || "ends_in_hours" in ban)) return ban;
  const { banned_hours_ago: ago = 0, ends_in_hours: ends, ...rest } = ban;
  const bandate = startedAt - ago * 3600;
  return { ...rest, bandate, unbandate: rest.permanent ? bandate : startedAt + (ends ?? 0) * 3600 };
}

/** The game accounts of a player (created unlinked for a player the sample does not name). */
function accountOf(state, userId) {
  const accounts = state.gm.accounts;
  const account = (accounts[String(userId)] ??= noGameAccounts());
  if (!account.normalised) {
    const startedAt = nowSeconds();
    for (const game of GAMES) if (account[game]?.ban) account[game] = { ...account[game], ban: normalBan(account[game].ban, startedAt) };
    account.actions ??= [];
    account.normalised = true;
  }
  return account;
}

function charactersOf(account, realm) {
  const lists = account.characters ?? {};
  return (realm === "legion" ? lists.legion : lists.mop?.[realm]) ?? [];
}

/** Notes a staff action on the account, newest first. */
function note(account, user, action, fields) {
  account.actions.unshift({ at: new Date().toISOString(), by: user.name, action, ...fields });
  account.actions.length = Math.min(account.actions.length, KEPT_ACTIONS);
}

function gmDetail(state, target) {
  const account = accountOf(state, target.id);
  const { password, wallet_xts_mop, wallet_bpc_legion, ...fields } = target;
  return {
    user: fields,
    status: { mop: account.mop, legion: account.legion },
    wallet: { mop: { xts: wallet_xts_mop }, legion: { bpc: wallet_bpc_legion } },
    characters: account.characters,
    actions: account.actions,
  };
}

function search({ state, user, query }) {
  if (!isStaff(user)) return [403, STAFF_ONLY];
  const q = (query.get("q") ?? "").trim().toLowerCase();
  const matches = (u) => {
    if (q === "") return true;
    if (u.name.toLowerCase().includes(q) || u.email.toLowerCase().includes(q) || String(u.id) === q) return true;
    const account = state.gm.accounts[String(u.id)];
    return account !== undefined && REALMS.some((realm) => charactersOf(account, realm).some((c) => c.name.toLowerCase().includes(q)));
  };
  return { ok: true, data: state.users.filter(matches).map((u) => ({ id: u.id, name: u.name, email: u.email })) };
}

function detail({ state, user, params }) {
  if (!isStaff(user)) return [403, STAFF_ONLY];
  const target = state.users.find((u) => u.id === Number(params[0]));
  if (!target) return PLAYER_NOT_FOUND;
  return { ok: true, data: gmDetail(state, target) };
}

/**
 * The common part of the four account actions: who may act, on whom, on which game. Answers [target, account,
 * game] or a reply.
 */
function accountTarget(state, user, params, body) {
  if (!mayAct(user)) return { reply: [403, STAFF_ONLY] };
  const target = state.users.find((u) => u.id === Number(params[0]));
  if (!target) return { reply: PLAYER_NOT_FOUND };
  const game = GAME_OF[body.realm];
  if (!game) return { reply: { ok: false, message: "Unbekannter Realm." } };
  const account = accountOf(state, target.id);
  if (!account[game]?.linked) return { reply: { ok: false, message: "Kein Account verknüpft." } };
  return { target, account, game };
}

function ban({ state, user, params, body }) {
  const { reply, account, game } = accountTarget(state, user, params, body);
  if (reply) return reply;
  if (blank(body.reason)) return NEEDS_REASON;
  const hours = body.hours ?? null;
  if (hours !== null && !(Number.isInteger(hours) && hours >= 0)) return { ok: false, message: "Ungültige Anzahl Stunden." };
  const permanent = hours === null || hours === 0;
  const now = nowSeconds();
  account[game] = {
    ...account[game],
    banned: true,
    ban: { permanent, banreason: body.reason, bannedby: user.name, bandate: now, unbandate: permanent ? now : now + hours * 3600 },
  };
  note(account, user, "ban", { realm: game, reason: body.reason, hours: permanent ? null : hours });
  return { ok: true, message: permanent ? "Account permanent gesperrt." : `Account für ${hours} Stunden gesperrt.` };
}

function unban({ state, user, params, body }) {
  const { reply, account, game } = accountTarget(state, user, params, body);
  if (reply) return reply;
  if (!account[game].banned) return { ok: false, message: "Account ist nicht gebannt." };
  const { ban: _, ...rest } = account[game];
  account[game] = { ...rest, banned: false };
  note(account, user, "unban", { realm: game, reason: typeof body.reason === "string" ? body.reason : null });
  return { ok: true, message: "Sperre aufgehoben." };
}

function wallet({ state, user, params, body }) {
  const { reply, target, account, game } = accountTarget(state, user, params, body);
  if (reply) return reply;
  const amount = body.amount;
  if (!Number.isInteger(amount) || amount === 0) return { ok: false, message: "Ungültiger Betrag." };
  if (blank(body.reason)) return NEEDS_REASON;
  const key = game === "mop" ? "wallet_xts_mop" : "wallet_bpc_legion";
  if (target[key] + amount < 0) return { ok: false, message: "Das Guthaben darf nicht unter 0 fallen." };
  target[key] += amount;
  note(account, user, "wallet", { realm: game, amount, reason: body.reason });
  return { ok: true, message: "Guthaben geändert." };
}

function essence({ state, user, params, body }) {
  const { reply, target, account, game } = accountTarget(state, user, params, body);
  if (reply) return reply;
  const days = body.days;
  if (!Number.isInteger(days) || days === 0) return { ok: false, message: "Ungültige Anzahl Tage." };
  if (blank(body.reason)) return NEEDS_REASON;
  const key = game === "mop" ? "mop_premium_until" : "legion_premium_until";
  const now = Date.now();
  const current = Date.parse(target[key]) || 0;
  const end = Math.max(now, current) + days * 86_400_000;
  target[key] = end > now ? new Date(end).toISOString() : "";
  note(account, user, "essence", { realm: game, days, reason: body.reason });
  return { ok: true, message: target[key] === "" ? "Premium-Zeit beendet." : "Premium-Zeit geändert." };
}

/** The account holding a character of that name on the realm, or undefined. */
function holderOf(state, realm, name) {
  for (const u of state.users) {
    const account = state.gm.accounts[String(u.id)];
    if (account && charactersOf(account, realm).some((c) => c.name === name)) return accountOf(state, u.id);
  }
  return undefined;
}

/** The common part of the in-game actions: who may act, the realm, the character, the reason. */
function soapTarget(state, user, body) {
  if (!mayAct(user)) return { reply: [403, STAFF_ONLY] };
  if (!REALMS.includes(body.realm)) return { reply: { ok: false, message: "Unbekannter Realm." } };
  if (blank(body.character)) return { reply: { ok: false, message: "Bitte einen Charakter angeben." } };
  const account = holderOf(state, body.realm, body.character);
  if (!account) return { reply: { ok: false, message: `Charakter ${body.character} nicht gefunden.` } };
  if (blank(body.reason)) return { reply: NEEDS_REASON };
  return { account };
}

function teleport({ state, user, body }) {
  const { reply, account } = soapTarget(state, user, body);
  if (reply) return reply;
  const location = text(body.location).trim();
  if (location === "") return { ok: false, message: "Bitte ein Ziel angeben." };
  if (!LOCATIONS.includes(location.toLowerCase())) return { ok: false, message: `Unbekanntes Ziel: ${location}` };
  note(account, user, "teleport", { realm: body.realm, character: body.character, location, reason: body.reason });
  return { ok: true, message: `${body.character} wurde nach ${location} teleportiert.` };
}

/** The items of a mail ("12345:1 67890:5"), or the text of the first entry that is not an item. */
function parseItems(value) {
  const entries = text(value).trim().split(/\s+/).filter(Boolean);
  const items = [];
  for (const entry of entries) {
    const m = /^(\d{1,9}):(\d{1,4})$/.exec(entry);
    if (!m || Number(m[2]) < 1) return { bad: entry };
    items.push({ id: Number(m[1]), count: Number(m[2]) });
  }
  return { items };
}

function mail({ state, user, body }) {
  const { reply, account } = soapTarget(state, user, body);
  if (reply) return reply;
  if (blank(body.subject) || blank(body.message)) return { ok: false, message: "Bitte Betreff und Nachricht angeben." };
  if (body.items !== undefined && typeof body.items !== "string") return { ok: false, message: "Ungültige Items." };
  const { items, bad } = parseItems(body.items);
  if (bad !== undefined) return { ok: false, message: `Ungültiges Item: ${bad}` };
  if (items.length > MAX_MAIL_ITEMS) return { ok: false, message: `Höchstens ${MAX_MAIL_ITEMS} Items pro Post.` };
  note(account, user, "mail", { realm: body.realm, character: body.character, subject: body.subject, message: body.message, items, reason: body.reason });
  const count = items.reduce((sum, item) => sum + item.count, 0);
  return { ok: true, message: count > 0 ? `Post mit ${count} Items an ${body.character} verschickt.` : `Post an ${body.character} verschickt.` };
}

// Bodies of the wrong-shape fault: well-formed JSON that passes the success test (`ok` true) but is not the
// usual reply.
const WRONG_SEARCH = { ok: true, data: [null, "demo", { id: "sieben", name: 7 }, { name: "Ohne Id", email: [] }, { id: 1, name: null, email: 5 }] };
const WRONG_DETAIL = {
  ok: true,
  data: {
    user: { id: "x", name: 5, email: null, is_gm: "ja", mop_premium_until: 7 },
    status: { mop: "gesperrt", legion: { linked: "ja", online: 1, banned: "nein", ban: 7 } },
    wallet: { mop: { xts: "viel" }, legion: null },
    characters: { mop: { nebelgrund: [null, { name: "Ohne Guid", level: 1 }, { guid: 9, name: 12, class: "Krieger" }], wolkenbruecke: "keine" }, legion: {} },
  },
};
const WRONG_ACTION = { ok: true, message: { text: "kein Text" }, data: "unerwartet" };
const WRONG_SOAP = { ok: true, message: ["kein", "Text"] };

export const GM_ROUTES = [
  ["GET", "/gm/users", search, { fault: "gm-search", wrongShape: WRONG_SEARCH }],
  ["GET", /^\/gm\/users\/(\d+)$/, detail, { fault: "gm-user", wrongShape: WRONG_DETAIL }],
  ["POST", /^\/gm\/users\/(\d+)\/ban$/, ban, { fault: "gm-ban", wrongShape: WRONG_ACTION }],
  ["POST", /^\/gm\/users\/(\d+)\/unban$/, unban, { fault: "gm-unban", wrongShape: WRONG_ACTION }],
  ["POST", /^\/gm\/users\/(\d+)\/wallet$/, wallet, { fault: "gm-wallet", wrongShape: WRONG_ACTION }],
  ["POST", /^\/gm\/users\/(\d+)\/essence$/, essence, { fault: "gm-essence", wrongShape: WRONG_ACTION }],
  ["POST", "/gm/soap/teleport", teleport, { fault: "gm-teleport", wrongShape: WRONG_SOAP }],
  ["POST", "/gm/soap/mail", mail, { fault: "gm-mail", wrongShape: WRONG_SOAP }],
];
