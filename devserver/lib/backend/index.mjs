// The community backend stand-in, under /api: sign-in, dashboard, realm status, news, forum, shoutbox, voting,
// site events, achievements, support tickets and the staff tools, one module per resource, with sample data
// from data/backend/*.json (see state.mjs). State (accounts registered, tokens, posts, votes, ...) lives in
// memory and starts afresh with every server, or on POST /__backend/reset.
//
// Test controls:
//   POST /__backend/reset                               back to the sample data; every token is forgotten and
//                                                       every hanging request is closed
//   POST /__backend/token {"user": n}                   a valid token for the user named n (to start signed in)
//   POST /__backend/shout {"user": n, "content": text}  a shoutbox message from the user named n, at once (the
//                                                       wait between two messages of one user does not apply)
//   POST /__backend/support/answer {"chat_id": n, "user": staff name, "message": text}   a staff answer at once
//   POST /__backend/support/ticket {"user": n, "subject": text, "message": text}         a new ticket at once
//
// Scenarios (POST /__scenario {"name": ...}; BACKEND_SCENARIOS below has their descriptions):
//   api-<kind>-<target>  one endpoint fails; <kind> is one of
//                          hang         never answers (the connection stays open)
//                          drop         closes the connection without an answer
//                          not-json     answers 502 with an HTML error page
//                          error-500    answers 500 with a JSON body without ok
//                          wrong-shape  answers 200 with well-formed JSON of the wrong shape for that endpoint
//                        and <target> one of me, login, register, dashboard, status, news, forum, forum-threads,
//                        forum-thread, forum-reply, forum-create, forum-like, shoutbox, shoutbox-send,
//                        shoutbox-delete, vote, vote-claim (the routes' `fault` option)
//                        and achievements, achievements-leaderboard, achievements-goal, achievements-title
//                        and support-list, support-detail, support-create, support-message, support-assign, support-status
//                        and siteevents-active, siteevents-me, siteevents-redeem, siteevents-leaderboard, siteevents-claim
//                        and gm-search, gm-user, gm-ban, gm-unban, gm-wallet, gm-essence, gm-teleport, gm-mail
//   api-<kind>           every /api request fails that way (hang, drop, not-json, error-500)
//   api-reject-token     every token is refused: token-bound endpoints answer 401 without ok
//   login-no-token, login-no-message, register-no-token, register-message-only,
//   siteevent-redeem-only, no-siteevent, siteevent-spawns, votes-available
import { randomBytes } from "node:crypto";
import { readJson, sendJson } from "../router.mjs";
import { freshState, text, withOrigin } from "./state.mjs";
import { AUTH_ROUTES } from "./auth.mjs";
import { STATUS_ROUTES } from "./status.mjs";
import { NEWS_ROUTES } from "./news.mjs";
import { FORUM_ROUTES } from "./forum.mjs";
import { SHOUTBOX_ROUTES, addShout } from "./shoutbox.mjs";
import { VOTE_ROUTES } from "./vote.mjs";
import { SITE_EVENT_ROUTES } from "./siteevents.mjs";
import { ACHIEVEMENT_ROUTES } from "./achievements.mjs";
import { SUPPORT_CONTROLS, SUPPORT_ROUTES } from "./support.mjs";
import { GM_ROUTES } from "./gm.mjs";
import { registerPictures } from "./images.mjs";

/**
 * The routes: [method, path pattern, handler, options]. A handler gets {state, user, params, query, body,
 * scenarios, issue, origin} and returns [status, body] (or a body, meaning 200). Options: `open` (no token
 * needed), `fault` (the name faults aim at), `wrongShape` (the body of the wrong-shape fault).
 */
const ROUTES = [
  ...STATUS_ROUTES,
  ...NEWS_ROUTES,
  ...AUTH_ROUTES,
  ...FORUM_ROUTES,
  ...SHOUTBOX_ROUTES,
  ...VOTE_ROUTES,
  ...SITE_EVENT_ROUTES,
  ...ACHIEVEMENT_ROUTES,
  ...SUPPORT_ROUTES,
  ...GM_ROUTES,
];

const FAULT_KINDS = {
  hang: "never answers (the connection stays open)",
  drop: "closes the connection without an answer",
  "not-json": "answers 502 with an HTML error page",
  "error-500": "answers 500 with a JSON body without ok",
  "wrong-shape": "answers 200 with well-formed JSON of the wrong shape",
};
// Kinds that also exist for every endpoint at once.
const FAULT_KINDS_FOR_ALL = ["hang", "drop", "not-json", "error-500"];

/** Endpoints a fault can be aimed at, in route order. */
export const FAULT_TARGETS = [...new Set(ROUTES.map(([, , , options]) => options?.fault).filter(Boolean))];

/** Scenarios this module adds: name -> [description, flags]. */
export const BACKEND_SCENARIOS = {
  "api-reject-token": ["every token is refused: token-bound endpoints answer 401 without ok", ["api.rejectToken"]],
  "login-no-token": ["POST /login succeeds (200) but sends no token", ["login.noToken"]],
  "login-no-message": ["POST /login answers 401 with an empty JSON object", ["login.noMessage"]],
  "register-no-token": ["POST /register succeeds (201) but sends no token", ["register.noToken"]],
  "register-message-only": ["POST /register answers 403 with a message and no errors", ["register.messageOnly"]],
  "siteevent-redeem-only": ["the site event has ended collecting and can be redeemed", ["siteevent.redeemOnly"]],
  "no-siteevent": ["no site event runs and none is planned", ["siteevent.none"]],
  "siteevent-spawns": ["collectibles spawn even where the run's base flags say siteevent.noSpawns", ["siteevent.spawns"]],
  "votes-available": ["every vote site can be voted now", ["vote.allAvailable"]],
};
for (const [kind, description] of Object.entries(FAULT_KINDS)) {
  if (FAULT_KINDS_FOR_ALL.includes(kind)) BACKEND_SCENARIOS[`api-${kind}`] = [`every /api request ${description}`, [`api.${kind}.all`]];
  for (const target of FAULT_TARGETS) {
    BACKEND_SCENARIOS[`api-${kind}-${target}`] = [`the ${target} endpoint ${description}`, [`api.${kind}.${target}`]];
  }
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

/** This server's origin as the client addressed it (the Host header, when it is a plain host and port). */
function originOf(req) {
  const host = String(req.headers.host ?? "");
  return `http://${/^[A-Za-z0-9.:[\]-]+$/.test(host) ? host : "127.0.0.1"}`;
}

/** The body of a test control's request, or undefined when it is not a JSON object. */
async function controlBody(req) {
  try {
    const body = await readJson(req);
    return typeof body === "object" && body !== null && !Array.isArray(body) ? body : undefined;
  } catch {
    return undefined;
  }
}

/**
 * Registers the backend on the devserver's router: /api/*, the pictures it refers to, and its test controls.
 * @param {import("../router.mjs").Router} router
 * @param {{scenarios: import("../scenario.mjs").ScenarioStore}} context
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
    if (target && fault("wrong-shape", target)) return sendJson(res, 200, route.options.wrongShape ?? null);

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

    const origin = originOf(req);
    const result = route.handler({ state, user, params: route.params, query: url.searchParams, body, scenarios, issue, origin });
    const [status, reply] = Array.isArray(result) && result.length === 2 && typeof result[0] === "number" ? result : [200, result];
    sendJson(res, status, withOrigin(reply, origin));
  });

  registerPictures(router);

  router.on("POST", "/__backend/reset", (req, res) => {
    for (const pending of hung) pending.destroy();
    hung.clear();
    state = freshState();
    sendJson(res, 200, { ok: true });
  });

  router.on("POST", "/__backend/token", async (req, res) => {
    const body = await controlBody(req);
    if (body === undefined) return sendJson(res, 400, { error: 'body must be JSON: {"user": "name"}' });
    const user = state.users.find((u) => u.name === body.user);
    if (!user) return sendJson(res, 404, { error: `no user ${body.user}` });
    sendJson(res, 200, { token: issue(user) });
  });

  router.on("POST", "/__backend/shout", async (req, res) => {
    const body = await controlBody(req);
    const content = text(body?.content).trim();
    if (body === undefined || content === "") return sendJson(res, 400, { error: 'body must be JSON: {"user": "name", "content": "text"}' });
    const user = state.users.find((u) => u.name === body.user);
    if (!user) return sendJson(res, 404, { error: `no user ${body.user}` });
    sendJson(res, 200, withOrigin({ message: addShout(state, user, content) }, originOf(req)));
  });

  for (const [method, path, control] of SUPPORT_CONTROLS) {
    router.on(method, path, async (req, res) => {
      const [status, reply] = control(state, await controlBody(req));
      sendJson(res, status, withOrigin(reply, originOf(req)));
    });
  }
}
