// Site events: the running (or planned) event with its collectibles, the signed-in user's finds, the
// leaderboard, claiming a find and redeeming the reward once collecting has ended. Times in the sample are
// hours from now, so the event is always current.

const hoursFromNow = (hours) => new Date(Date.now() + hours * 3600_000).toISOString();

/** The event as the backend sends it, or null when none runs. */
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

function leaderboard({ state }) {
  const items = state.users
    .map((u) => ({ user_id: u.id, username: u.name, ...eventStats(state, u) }))
    .filter((row) => row.found_count > 0)
    .sort((a, b) => b.found_count - a.found_count || a.user_id - b.user_id)
    .map((row, index) => ({ user_id: row.user_id, rank: index + 1, username: row.username, found_count: row.found_count, total_xts: row.total_xts }));
  return { ok: true, items };
}

// With the flag "siteevent.noSpawns" (the end-to-end runs set it for every scenario) the event reaches the
// launcher's spawner with no active collectible, so nothing floats over the window at random during tests;
// the scenario "siteevent-spawns" lets them spawn again.
function spawnable(event, scenarios) {
  if (event === null || !scenarios.active("siteevent.noSpawns") || scenarios.active("siteevent.spawns")) return event;
  return { ...event, collectibles: event.collectibles.map((c) => ({ ...c, is_active: false })) };
}

function active({ state, scenarios }) {
  const next = state.events.next_event;
  return {
    ok: true,
    event: spawnable(siteEvent(state, scenarios), scenarios),
    next_event: scenarios.active("siteevent.none")
      ? null
      : { headline: next.headline, name: next.name, title: next.title, starts_at: hoursFromNow(next.starts_in_hours) },
  };
}

function mine({ state, user, scenarios }) {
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
}

function redeem({ state, user, body, scenarios }) {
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
}

function claim({ state, user, body, scenarios }) {
  const event = siteEvent(state, scenarios);
  if (event === null || event.status !== "active") return { ok: false, message: "Kein Event aktiv." };
  const collectible = event.collectibles.find((c) => c.id === Number(body.collectible_id) && c.is_active);
  if (!collectible) return { ok: false, message: "Unbekanntes Sammelobjekt." };
  const found = foundOf(state, user.id);
  const item = found.find((x) => x.id === collectible.id);
  if (item) item.claim_count += 1;
  else found.push({ id: collectible.id, claim_count: 1 });
  return { ok: true, collectible };
}

// Bodies of the wrong-shape faults: each passes its endpoint's success test (`ok` true, or a reply at all) but
// holds what a careless backend might send: texts where records belong, dates that do not parse, weights that are
// 0, negative or missing, stats fields of the wrong type.
const WRONG_SHAPES = {
  active: {
    ok: true,
    event: {
      name: 7,
      status: "active",
      starts_at: "bald",
      ends_at: "nie",
      collectibles: [{ id: "71", spawn_weight: 5, is_active: true }, { id: 72, is_active: true, spawn_weight: 0 }, { id: 73, is_active: true, spawn_weight: -3 }, { id: 74, is_active: true }, null, "Schneeflocke"],
    },
    next_event: "bald",
  },
  me: {
    ok: true,
    event: { name: null, status: "redeem_only", ends_at: "gestern", redeem_ends_at: 12 },
    stats: { found_count: "viele", total_xts: null, total_bpc: "5", redeemed: "nein" },
    collectibles: "keine",
    items: { 71: 3 },
    titles: null,
    event_meta: [],
  },
  redeem: { ok: true, message: { de: "eingelöst" }, currency: 5 },
  leaderboard: { ok: true, items: { 1: "demo" } },
  claim: { ok: true, collectible: "Schneeflocke" },
};

export const SITE_EVENT_ROUTES = [
  ["GET", "/siteevents/active", active, { fault: "siteevents-active", wrongShape: WRONG_SHAPES.active }],
  ["GET", "/siteevents/me", mine, { fault: "siteevents-me", wrongShape: WRONG_SHAPES.me }],
  ["POST", "/siteevents/redeem", redeem, { fault: "siteevents-redeem", wrongShape: WRONG_SHAPES.redeem }],
  ["GET", "/siteevents/leaderboard", leaderboard, { fault: "siteevents-leaderboard", wrongShape: WRONG_SHAPES.leaderboard }],
  ["POST", "/siteevents/claim", claim, { fault: "siteevents-claim", wrongShape: WRONG_SHAPES.claim }],
];
