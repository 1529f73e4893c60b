// Sample replies for the achievements tests. Only tests import this module.

export const ACHIEVEMENT_OPEN = {
  id: 3,
  name: 'Sammler',
  icon: '❄️',
  points: 50,
  description: 'Finde 20 Sammelobjekte.',
  requirements_count: 20,
  requirements_unlocked_count: 9,
  title_rewards: [{ id: 12, icon: '❄️', name: 'Frostsammler', color: '#67e8f9', is_unlocked: false }],
  is_unlocked: false,
  is_goal: false,
}

export const ACHIEVEMENT_GOAL = {
  id: 4,
  name: 'Plaudertasche',
  icon: '💬',
  points: 15,
  description: 'Schreibe 50 Nachrichten.',
  requirements_count: 50,
  requirements_unlocked_count: 12,
  title_rewards: [],
  is_unlocked: false,
  is_goal: true,
}

export const ACHIEVEMENT_DONE = {
  id: 2,
  name: 'Stammwähler',
  icon: '🗳️',
  points: 25,
  description: 'Vote an 7 Tagen.',
  requirements_count: 7,
  requirements_unlocked_count: 7,
  title_rewards: [{ id: 11, icon: '🗳️', name: 'der Treue', color: '#4ade80', is_unlocked: true }],
  is_unlocked: true,
  is_goal: false,
}

export const TITLE_LOYAL = {
  id: 11,
  name: 'der Treue',
  icon: '🗳️',
  color: '#4ade80',
  is_big: false,
  source_achievement_name: 'Stammwähler',
}

export const TITLE_LEGEND = {
  id: 13,
  name: 'die Legende',
  icon: '',
  color: null,
  is_big: true,
  source_achievement_name: null,
}

export const STATS = {
  unlocked_count: 1,
  total_count: 3,
  completion_percent: 33,
  achievement_points: 1250,
  titles_unlocked: 2,
}

export const ACHIEVEMENTS_REPLY = {
  ok: true,
  stats: STATS,
  data: [ACHIEVEMENT_OPEN, ACHIEVEMENT_GOAL, ACHIEVEMENT_DONE],
  titles: [TITLE_LOYAL, TITLE_LEGEND],
  user: { active_title_id: 11 },
}

export const LEADERS = [
  { id: 3, rank: 1, name: 'admin', avatar: 'avatars/admin.png', active_title: { icon: '👑', name: 'die Legende', color: '#c8a030' }, unlocked_count: 5, total_achievement_points: 1200 },
  { id: 1, rank: 2, name: 'demo', avatar: null, active_title: { icon: '🗳️', name: 'der Treue', color: '#4ade80' }, unlocked_count: 2, total_achievement_points: 35 },
  { id: 2, rank: 3, name: 'gamemaster', avatar: 'https://cdn.example/gm.png', unlocked_count: 1, total_achievement_points: 10 },
  { id: 4, rank: 4, name: 'helfer', unlocked_count: 0, total_achievement_points: 0 },
]

export const LEADERBOARD_REPLY = { ok: true, leaders: LEADERS }
