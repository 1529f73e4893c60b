import { describe, expect, it } from 'vitest'
import { progressPercent } from './progress'
import {
  hexColorOf,
  parseAchievement,
  parseAchievementsReply,
  parseLeader,
  parseLeaderboardReply,
  parseStats,
  parseTitle,
} from './records'
import { ACHIEVEMENT_OPEN, ACHIEVEMENTS_REPLY, LEADERS, TITLE_LOYAL } from './testing'
import { rewardBorderColor, titleColorOf } from './titleColor'

describe('progressPercent: rounded, then held within 0 to 100', () => {
  it.each([
    [0, 0, 0],
    [5, 0, 0],
    [1, 3, 33],
    [2, 3, 67],
    [1, 2, 50],
    [199, 200, 100],
    [3, 3, 100],
    [9, 7, 100],
    [0, 20, 0],
    [-2, 10, 0],
    [1, -4, 0],
    [Number.NaN, 10, 0],
    [1, Number.NaN, 0],
    [Number.POSITIVE_INFINITY, 10, 0],
  ])('%s of %s -> %s %%', (value, max, percent) => {
    expect(progressPercent(value, max)).toBe(percent)
  })
})

describe('hexColorOf', () => {
  it.each([
    ['#ff0000', '#ff0000'],
    ['#67E8F9', '#67E8F9'],
    ['#abc', '#aabbcc'],
    ['red', null],
    ['#ff000080', null],
    ['#ggg000', null],
    ['#ff0000; background: url(x)', null],
    ['ff0000', null],
    ['', null],
    [null, null],
    [16711680, null],
  ])('%j -> %j', (value, color) => {
    expect(hexColorOf(value)).toBe(color)
  })
})

describe('title colours', () => {
  it.each([
    ['#ff0000', '#ff0000', '#ff000060'],
    [null, '#c8a030', '#c8a03060'],
  ])('%s is drawn in %s with the border %s', (color, textColor, border) => {
    expect(titleColorOf(color)).toBe(textColor)
    expect(rewardBorderColor(color)).toBe(border)
  })
})

describe('parseAchievement', () => {
  it('keeps a well-formed achievement as it is', () => {
    expect(parseAchievement(ACHIEVEMENT_OPEN)).toEqual(ACHIEVEMENT_OPEN)
  })

  it.each<[string, unknown, Record<string, unknown> | null]>([
    ['no id', { ...ACHIEVEMENT_OPEN, id: undefined }, null],
    ['an empty id', { ...ACHIEVEMENT_OPEN, id: '' }, null],
    ['an id that is an object', { ...ACHIEVEMENT_OPEN, id: { n: 3 } }, null],
    ['not an object', 'Sammler', null],
    ['a text id is kept', { ...ACHIEVEMENT_OPEN, id: 'a-3' }, { id: 'a-3' }],
    ['an empty icon', { ...ACHIEVEMENT_OPEN, icon: '' }, { icon: '🏆' }],
    ['no icon', { ...ACHIEVEMENT_OPEN, icon: undefined }, { icon: '🏆' }],
    ['an empty description', { ...ACHIEVEMENT_OPEN, description: '' }, { description: null }],
    ['progress above its goal', { ...ACHIEVEMENT_OPEN, requirements_unlocked_count: 25 }, { requirements_unlocked_count: 20 }],
    ['negative progress', { ...ACHIEVEMENT_OPEN, requirements_unlocked_count: -3 }, { requirements_unlocked_count: 0 }],
    [
      'counts that are not numbers',
      { ...ACHIEVEMENT_OPEN, points: '50', requirements_count: 'viele', requirements_unlocked_count: null },
      { points: 0, requirements_count: 0, requirements_unlocked_count: 0 },
    ],
    ['rewards that are not a list', { ...ACHIEVEMENT_OPEN, title_rewards: { id: 12 } }, { title_rewards: [] }],
    [
      'rewards without ids, and a colour that is no colour',
      { ...ACHIEVEMENT_OPEN, title_rewards: [{ name: 'x' }, null, { id: 12, name: 'Frost', color: 'javascript:1' }] },
      { title_rewards: [{ id: 12, icon: '', name: 'Frost', color: null, is_unlocked: false }] },
    ],
    ['flags that are not booleans', { ...ACHIEVEMENT_OPEN, is_unlocked: 'yes', is_goal: 1 }, { is_unlocked: false, is_goal: false }],
  ])('%s', (_, value, expected) => {
    const parsed = parseAchievement(value)
    if (expected === null) expect(parsed).toBeNull()
    else expect(parsed).toMatchObject(expected)
  })
})

describe('parseTitle', () => {
  it.each<[string, unknown, Record<string, unknown> | null]>([
    ['a well-formed title', TITLE_LOYAL, TITLE_LOYAL],
    ['no id', { ...TITLE_LOYAL, id: null }, null],
    ['the optional fields missing', { id: 5, name: 'der Stille' }, { id: 5, name: 'der Stille', icon: '', color: null, is_big: false, source_achievement_name: null }],
    ['a name that is not a text', { ...TITLE_LOYAL, name: 7 }, { name: '' }],
    ['is_big as text', { ...TITLE_LOYAL, is_big: 'true' }, { is_big: false }],
  ])('%s', (_, value, expected) => {
    const parsed = parseTitle(value)
    if (expected === null) expect(parsed).toBeNull()
    else expect(parsed).toMatchObject(expected)
  })
})

describe('parseStats', () => {
  it.each<[string, unknown, number[]]>([
    ['missing', undefined, [0, 0, 0, 0, 0]],
    ['not an object', [1, 2], [0, 0, 0, 0, 0]],
    ['numbers as they come', { unlocked_count: 2, total_count: 5, completion_percent: 33.3, achievement_points: 35, titles_unlocked: 1 }, [2, 5, 33.3, 35, 1]],
    ['texts and nulls count as 0', { unlocked_count: '2', total_count: null, completion_percent: 'NaN', achievement_points: true, titles_unlocked: 4 }, [0, 0, 0, 0, 4]],
  ])('%s', (_, value, numbers) => {
    const stats = parseStats(value)
    expect([stats.unlocked_count, stats.total_count, stats.completion_percent, stats.achievement_points, stats.titles_unlocked]).toEqual(numbers)
  })
})

describe('parseAchievementsReply', () => {
  it.each<[string, unknown, { achievements: number; titles: number; active: unknown }]>([
    ['a good reply', ACHIEVEMENTS_REPLY, { achievements: 3, titles: 2, active: 11 }],
    ['lists that are not lists', { ok: true, data: 'keine', titles: {}, user: [] }, { achievements: 0, titles: 0, active: null }],
    ['items without ids are dropped', { ok: true, data: [{ name: 'x' }, ACHIEVEMENT_OPEN], titles: [{ name: 'y' }] }, { achievements: 1, titles: 0, active: null }],
    ['an active title that is no id', { ...ACHIEVEMENTS_REPLY, user: { active_title_id: { id: 11 } } }, { achievements: 3, titles: 2, active: null }],
    ['an active title given as text stays text', { ...ACHIEVEMENTS_REPLY, user: { active_title_id: '11' } }, { achievements: 3, titles: 2, active: '11' }],
  ])('%s', (_, body, expected) => {
    const outcome = parseAchievementsReply(body)
    if (!outcome.ok) throw new Error('expected a good reply')
    expect(outcome.data.achievements).toHaveLength(expected.achievements)
    expect(outcome.data.titles).toHaveLength(expected.titles)
    expect(outcome.data.active_title_id).toBe(expected.active)
  })
})

describe('the leaderboard', () => {
  it('keeps a leader as it is and drops a title that is not an object', () => {
    expect(parseLeader(LEADERS[0], 0)).toEqual(LEADERS[0])
    expect(parseLeader({ ...LEADERS[1], active_title: 'Held' }, 1)).toMatchObject({ active_title: null })
  })

  it.each<[string, unknown, { rank: number; avatar: string | null; points: number }]>([
    ['a rank that is not a number is its place', { ...LEADERS[2], rank: 'drei' }, { rank: 1, avatar: 'https://cdn.example/gm.png', points: 10 }],
    ['an empty avatar is none', { ...LEADERS[2], avatar: '' }, { rank: 3, avatar: null, points: 10 }],
    ['points as text count as 0', { ...LEADERS[2], total_achievement_points: '10' }, { rank: 3, avatar: 'https://cdn.example/gm.png', points: 0 }],
  ])('%s', (_, value, expected) => {
    // Alone in the list, behind a dropped row: its place is 1.
    const [leader] = parseLeaderboardReply({ ok: true, leaders: [{ name: 'ohne id' }, value] })
    expect({ rank: leader.rank, avatar: leader.avatar, points: leader.total_achievement_points }).toEqual(expected)
  })
})
