// Sign-in and the account: POST /login, POST /register, GET /me and GET /dashboard. Passwords are kept as
// scrypt hashes; a token is handed out by the dispatcher's `issue` and checked there.
import { randomBytes, scryptSync, timingSafeEqual } from "node:crypto";
import { text } from "./state.mjs";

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

/** The user record as the backend sends it: everything but the password. */
export function publicUser(user) {
  const { password, ...rest } = user;
  return rest;
}

function login({ state, body, scenarios, issue }) {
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
}

function register({ state, body, scenarios, issue }) {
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
}

function dashboard({ state, user }) {
  return {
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
  };
}

export const AUTH_ROUTES = [
  ["POST", "/login", login, { open: true, fault: "login", wrongShape: { ok: true, data: { token: 12345, user: "demo" } } }],
  ["POST", "/register", register, { open: true, fault: "register", wrongShape: { ok: true, data: { token: null, user: [] } } }],
  [
    "GET",
    "/me",
    ({ user }) => ({ ok: true, user: publicUser(user) }),
    { fault: "me", wrongShape: { ok: true, user: { id: "1", name: 42, avatar: 7, is_admin: "nein", wallet_xts_mop: "viel" } } },
  ],
  ["GET", "/dashboard", dashboard, { fault: "dashboard", wrongShape: { ok: true, data: { user: null, stats: "keine" } } }],
];
