// Achievements: the signed-in user's list with progress, unlocked titles and stats, the points leaderboard,
// choosing a goal and choosing the title shown beside the name.

/** The user's progress record; a user without one (a new account) starts with nothing. */
function progressOf(state, user) {
  return (state.achievements.progress[String(user.id)] ??= { unlocked: {}, partial: {}, goal: null, active_title_id: null });
}

/** The achievements reply for `user`; also the source of titles and points elsewhere. */
export function achievementsOf(state, user) {
  const a = state.achievements;
  const progress = progressOf(state, user);
  const unlockedIds = new Set(Object.keys(progress.unlocked).map(Number));
  const titles = [];
  const data = a.achievements.map((ach) => {
    const isUnlocked = unlockedIds.has(ach.id);
    for (const reward of ach.title_rewards) if (isUnlocked && a.titles[reward.id]) titles.push(a.titles[reward.id]);
    return {
      ...ach,
      requirements_unlocked_count: isUnlocked ? ach.requirements_count : (progress.partial[ach.id] ?? 0),
      title_rewards: ach.title_rewards.map((t) => ({ ...t, is_unlocked: isUnlocked })),
      is_unlocked: isUnlocked,
      is_goal: progress.goal === ach.id,
    };
  });
  const points = data.filter((x) => x.is_unlocked).reduce((sum, x) => sum + x.points, 0);
  return {
    ok: true,
    stats: {
      unlocked_count: unlockedIds.size,
      total_count: data.length,
      completion_percent: data.length === 0 ? 0 : Math.round((unlockedIds.size / data.length) * 100),
      achievement_points: points,
      titles_unlocked: titles.length,
    },
    data,
    titles,
    user: { active_title_id: progress.active_title_id },
  };
}

function leaderboard({ state }) {
  return {
    ok: true,
    leaders: state.users
      .map((u) => {
        const mine = achievementsOf(state, u);
        const active = state.achievements.titles[String(mine.user.active_title_id)];
        return {
          id: u.id,
          name: u.name,
          avatar: u.avatar,
          active_title: active ? { icon: active.icon, name: active.name, color: active.color } : undefined,
          unlocked_count: mine.stats.unlocked_count,
          total_achievement_points: mine.stats.achievement_points,
        };
      })
      .sort((a, b) => b.total_achievement_points - a.total_achievement_points || a.id - b.id)
      .map((leader, index) => ({ ...leader, rank: index + 1 })),
  };
}

function setGoal({ state, user, body }) {
  const id = body.achievement_id === null ? null : Number(body.achievement_id);
  if (id !== null && !state.achievements.achievements.some((a) => a.id === id)) return [404, { ok: false, message: "Unbekannter Erfolg." }];
  const progress = progressOf(state, user);
  // Only an achievement still to be unlocked can be the goal.
  if (id !== null && String(id) in progress.unlocked) return [422, { ok: false, message: "Erfolg bereits freigeschaltet." }];
  progress.goal = id;
  return { ok: true };
}

function selectTitle({ state, user, body }) {
  const mine = achievementsOf(state, user);
  const id = body.title_id === null ? null : Number(body.title_id);
  if (id !== null && !mine.titles.some((t) => t.id === id)) return [403, { ok: false, message: "Titel nicht freigeschaltet." }];
  progressOf(state, user).active_title_id = id;
  return { ok: true };
}

// Bodies of the wrong-shape fault: they pass each endpoint's success test but hold what a careless backend
// might send: lists that are not lists, items without ids, counts that are not numbers, progress above its goal.
const WRONG_SHAPE_LIST = {
  ok: true,
  stats: "viele",
  data: [
    null,
    "Erfolg",
    { name: "Ohne Id", points: 5 },
    { id: 1, name: "Übererfüllt", icon: 7, points: "10", requirements_count: 3, requirements_unlocked_count: 9, title_rewards: "keine", is_unlocked: "ja" },
    { id: 2, name: "Falsche Farben", requirements_count: "drei", title_rewards: [null, { name: "Ohne Id" }, { id: 11, name: "Rot?", color: "red; background: url(x)" }] },
  ],
  titles: { id: 11, name: "kein Array" },
  user: null,
};
const WRONG_SHAPE_LEADERS = {
  ok: true,
  leaders: [
    null,
    { name: "Ohne Id", rank: 1 },
    { id: 1, rank: "eins", name: null, avatar: 5, active_title: "Held", unlocked_count: "2", total_achievement_points: null },
    { id: 2, rank: 2, name: "gamemaster", active_title: { name: "Bunt", color: "rgb(1,2,3)" }, unlocked_count: 1, total_achievement_points: 10 },
  ],
};

export const ACHIEVEMENT_ROUTES = [
  ["GET", "/achievements", ({ state, user }) => achievementsOf(state, user), { fault: "achievements", wrongShape: WRONG_SHAPE_LIST }],
  ["GET", "/achievements/leaderboard", leaderboard, { fault: "achievements-leaderboard", wrongShape: WRONG_SHAPE_LEADERS }],
  ["POST", "/achievements/goal", setGoal, { fault: "achievements-goal", wrongShape: ["kein", "Objekt"] }],
  ["POST", "/achievements/select-title", selectTitle, { fault: "achievements-title", wrongShape: "ok" }],
];
