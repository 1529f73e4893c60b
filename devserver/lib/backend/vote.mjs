// Voting: the vote sites with the signed-in user's wait per site and the global streak, and the reward claim.
// A vote is stored as the time it was claimed; the site's cooldown runs from there.
import { absolute } from "./state.mjs";

function voteRemain(state, user, site) {
  const at = state.vote.votedAt[String(user.id)]?.[String(site.id)];
  if (at === undefined) return 0;
  return Math.max(0, Math.ceil((at + site.cooldown_seconds * 1000 - Date.now()) / 1000));
}

function overview({ state, user, scenarios, origin }) {
  const sites = state.vote.sites.map((site) => ({
    id: site.id,
    name: site.name,
    banner_url: absolute(origin, site.banner_url),
    vote_url: site.vote_url,
    reward_min: site.reward_min,
    reward_max: site.reward_max,
    remain_seconds: scenarios.active("vote.allAvailable") ? 0 : voteRemain(state, user, site),
  }));
  // The streak's day ends at midnight UTC.
  const midnight = new Date();
  midnight.setUTCHours(24, 0, 0, 0);
  return {
    ok: true,
    sites,
    global_streak: { ...state.vote.streak, remain_seconds: Math.round((midnight.getTime() - Date.now()) / 1000) },
  };
}

function claim({ state, user, body, scenarios }) {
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
}

export const VOTE_ROUTES = [
  ["GET", "/vote/overview", overview, { fault: "vote", wrongShape: { ok: true, sites: { a: 1 }, global_streak: "x" } }],
  ["POST", "/vote/claim", claim, { fault: "vote-claim", wrongShape: { ok: true, amount: null, streak_days: "viele" } }],
];
