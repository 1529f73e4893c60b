// Staff tools: searching player accounts, one account's details (game accounts, bans, wallets, characters),
// bans, wallet and premium changes, and in-game actions (teleport, mail). Admins and GMs may act; supporters
// may only look.
import { STAFF_ONLY, isStaff, text } from "./state.mjs";

const REALMS = ["nebelgrund", "wolkenbruecke", "legion"];
const PLAYER_NOT_FOUND = [404, { ok: false, message: "Spieler nicht gefunden." }];

const mayAct = (user) => Boolean(user.is_admin || user.is_gm);
const noGameAccounts = () => ({ mop: { linked: false }, legion: { linked: false }, characters: { mop: { nebelgrund: [], wolkenbruecke: [] }, legion: [] } });

function gmDetail(state, user) {
  const account = state.gm.accounts[String(user.id)] ?? noGameAccounts();
  const { password, wallet_xts_mop, wallet_bpc_legion, ...fields } = user;
  return {
    user: fields,
    status: { mop: account.mop, legion: account.legion },
    wallet: { mop: { xts: wallet_xts_mop }, legion: { bpc: wallet_bpc_legion } },
    characters: account.characters,
  };
}

function search({ state, user, query }) {
  if (!isStaff(user)) return [403, STAFF_ONLY];
  const q = (query.get("q") ?? "").trim().toLowerCase();
  const hits = q === "" ? [] : state.users.filter((u) => u.name.toLowerCase().includes(q) || u.email.toLowerCase().includes(q) || String(u.id) === q);
  return { ok: true, data: hits.map((u) => ({ id: u.id, name: u.name, email: u.email })) };
}

function detail({ state, user, params }) {
  if (!isStaff(user)) return [403, STAFF_ONLY];
  const target = state.users.find((u) => u.id === Number(params[0]));
  if (!target) return PLAYER_NOT_FOUND;
  return { ok: true, data: gmDetail(state, target) };
}

function accountAction({ state, user, params, body }) {
  if (!mayAct(user)) return [403, STAFF_ONLY];
  const target = state.users.find((u) => u.id === Number(params[0]));
  if (!target) return PLAYER_NOT_FOUND;
  const game = body.realm === "legion" ? "legion" : "mop";
  if (!REALMS.includes(body.realm) && !["mop", "legion"].includes(body.realm)) return { ok: false, message: "Unbekannter Realm." };
  const account = (state.gm.accounts[String(target.id)] ??= noGameAccounts());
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
}

function soap({ user, params, body }) {
  if (!mayAct(user)) return [403, STAFF_ONLY];
  if (!REALMS.includes(body.realm)) return { ok: false, message: "Unbekannter Realm." };
  if (text(body.character).trim() === "") return { ok: false, message: "Bitte einen Charakter angeben." };
  return { ok: true, message: params[1] === "mail" ? "Post verschickt." : "Charakter teleportiert." };
}

export const GM_ROUTES = [
  ["GET", "/gm/users", search],
  ["GET", /^\/gm\/users\/(\d+)$/, detail],
  ["POST", /^\/gm\/users\/(\d+)\/(ban|unban|wallet|essence)$/, accountAction],
  ["POST", /^\/gm\/soap\/(teleport|mail)$/, soap],
];
