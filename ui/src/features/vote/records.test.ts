import { describe, expect, it } from 'vitest'
import { parseClaimReply, parseVoteOverview, parseVoteSite, parseVoteStreak, type VoteSite } from './records'

const SITE = {
  id: 3,
  name: 'MMO-Toplist',
  banner_url: 'https://img.example/3.png',
  vote_url: 'https://vote.example/3',
  reward_min: 5,
  reward_max: 40,
  remain_seconds: 120,
}

describe('parseVoteSite', () => {
  it('takes a well-formed site as it is', () => {
    expect(parseVoteSite(SITE)).toEqual(SITE)
  })

  it.each<[string, Record<string, unknown>, Partial<VoteSite>]>([
    ['no banner', { banner_url: undefined }, { banner_url: null }],
    ['an empty banner', { banner_url: '' }, { banner_url: null }],
    ['a banner that is not text', { banner_url: { src: 'x' } }, { banner_url: null }],
    ['no vote page', { vote_url: undefined }, { vote_url: null }],
    ['an empty vote page', { vote_url: '' }, { vote_url: null }],
    ['a vote page that is not text', { vote_url: 12 }, { vote_url: null }],
    ['rewards that are not numbers', { reward_min: '5', reward_max: null }, { reward_min: 0, reward_max: 0 }],
    ['a name that is not text', { name: 42 }, { name: '' }],
    ['a wait as text', { remain_seconds: '0' }, { remain_seconds: null }],
    ['no wait', { remain_seconds: undefined }, { remain_seconds: null }],
    ['a negative wait stays', { remain_seconds: -30 }, { remain_seconds: -30 }],
  ])('%s', (_, change, expected) => {
    expect(parseVoteSite({ ...SITE, ...change })).toEqual({ ...SITE, ...expected })
  })

  it.each([
    ['no id', { ...SITE, id: undefined }],
    ['an id as text', { ...SITE, id: '3' }],
    ['null', null],
    ['a list', [SITE]],
    ['text', 'site'],
  ])('drops %s', (_, value) => {
    expect(parseVoteSite(value)).toBeNull()
  })
})

describe('parseVoteStreak', () => {
  it.each([
    ['a full streak', { days: 4, weeks: 1, bonus_percent: 10, remain_seconds: 60 }, { days: 4, weeks: 1, bonus_percent: 10, remain_seconds: 60 }],
    ['zeros', { days: 0, weeks: 0 }, { days: 0, weeks: 0, bonus_percent: 0, remain_seconds: 0 }],
    ['numbers as text count as 0', { days: '4', weeks: null, bonus_percent: true }, { days: 0, weeks: 0, bonus_percent: 0, remain_seconds: 0 }],
    ['an empty object', {}, { days: 0, weeks: 0, bonus_percent: 0, remain_seconds: 0 }],
    ['null', null, null],
    ['a list', [4, 1], null],
    ['a number', 4, null],
  ])('%s', (_, value, expected) => {
    expect(parseVoteStreak(value)).toEqual(expected)
  })
})

describe('parseVoteOverview', () => {
  it.each([
    ['ok false', { ok: false, sites: [SITE] }],
    ['no ok', { sites: [SITE] }],
    ['null', null],
    ['a list', [{ ok: true }]],
  ])('%s is no overview', (_, body) => {
    expect(parseVoteOverview(body)).toBeNull()
  })

  it('keeps the order of the sites and drops the broken ones', () => {
    const overview = parseVoteOverview({ ok: true, sites: [{ ...SITE, id: 9 }, { name: 'x' }, SITE], global_streak: {} })
    expect(overview?.sites.map((site) => site.id)).toEqual([9, 3])
    expect(overview?.streak).toEqual({ days: 0, weeks: 0, bonus_percent: 0, remain_seconds: 0 })
  })
})

describe('parseClaimReply', () => {
  it.each([
    ['granted', { ok: true, amount: 17, streak_days: 5, message: 'Danke!' }, { ok: true, amount: 17, streak_days: 5, message: 'Danke!' }],
    ['granted without amount and streak', { ok: true }, { ok: true, amount: 0, streak_days: 0, message: '' }],
    ['refused', { ok: false, message: 'nein' }, { ok: false, amount: 0, streak_days: 0, message: 'nein' }],
    ['ok as a number', { ok: 1, amount: 3 }, { ok: false, amount: 3, streak_days: 0, message: '' }],
    ['null', null, { ok: false, amount: 0, streak_days: 0, message: '' }],
    ['text', 'ok', { ok: false, amount: 0, streak_days: 0, message: '' }],
  ])('%s', (_, body, expected) => {
    expect(parseClaimReply(body, 'bpc')).toEqual({ ...expected, target: 'bpc' })
  })
})
