// Achievements: the signed-in user's list with progress, unlocked titles and stats, the points leaderboard,
// choosing a goal and choosing the title shown beside the name.

/** The achievements reply for `user`; also the source of titles and points elsewhere. */
export function achievementsOf(state, user) {
  const a = state.achievements;
  const progress = (a.progress[String(user.id)] ??= { unlocked: {}, partial: {}, goal: null, active_title_id: null });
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
      completion_percent: Math.round((unlockedIds.size / data.length) * 100),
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
  const progress = state.achievements.progress[String(user.id)];
  const id = body.achievement_id === null ? null : Number(body.achievement_id);
  if (id !== null && !state.achievements.achievements.some((a) => a.id === id)) return [404, { ok: false, message: "Unbekannter Erfolg." }];
  if (progress) progress.goal = id;
  return { ok: true };
}

function selectTitle({ state, user, body }) {
  const mine = achievementsOf(state, user);
  const id = body.title_id === null ? null : Number(body.title_id);
  if (id !== null && !mine.titles.some((t) => t.id === id)) return [403, { ok: false, message: "Titel nicht freigeschaltet." }];
  state.achievements.progress[String(user.id)].active_title_id = id;
  return { ok: true };
}

export const ACHIEVEMENT_ROUTES = [
  ["GET", "/achievements", ({ state, user }) => achievementsOf(state, user)],
  ["GET", "/achievements/leaderboard", leaderboard],
  ["POST", "/achievements/goal", setGoal],
  ["POST", "/achievements/select-title", selectTitle],
];
