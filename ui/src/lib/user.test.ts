import { describe, expect, it } from 'vitest'
import { BACKEND_ORIGIN } from '../config'
import { formatCount } from './format'
import { avatarPathOf, backendImageUrl, balancesOf, displayName, type Dashboard, type User } from './user'

describe('formatCount', () => {
  it.each([
    [0, '0'],
    [7, '7'],
    [999, '999'],
    [1000, '1.000'],
    [12345, '12.345'],
    [1234567, '1.234.567'],
    [-2500, '-2.500'],
  ])('%d -> %s', (value, text) => {
    expect(formatCount(value)).toBe(text)
  })
})

describe('balancesOf', () => {
  const dash = (user: User): Dashboard => ({ user })
  it.each<[string, Dashboard | null, User | null, { xts: number | null; bpc: number | null }]>([
    ['nothing known', null, null, { xts: null, bpc: null }],
    ['from the dashboard', dash({ wallet_xts_mop: 1500, wallet_bpc_legion: 20 }), null, { xts: 1500, bpc: 20 }],
    ['from the user record', null, { wallet_xts_mop: 3, wallet_bpc_legion: 4 }, { xts: 3, bpc: 4 }],
    [
      'the dashboard wins over the user record',
      dash({ wallet_xts_mop: 10, wallet_bpc_legion: 11 }),
      { wallet_xts_mop: 1, wallet_bpc_legion: 2 },
      { xts: 10, bpc: 11 },
    ],
    ['per currency', dash({ wallet_xts_mop: 10 }), { wallet_bpc_legion: 2 }, { xts: 10, bpc: 2 }],
    ['a 0 is a value and wins', dash({ wallet_xts_mop: 0, wallet_bpc_legion: 0 }), { wallet_xts_mop: 5 }, { xts: 0, bpc: 0 }],
    ['numeric texts count', dash({ wallet_xts_mop: '2500' }), null, { xts: 2500, bpc: null }],
    ['null counts as missing', dash({ wallet_xts_mop: null }), { wallet_xts_mop: 9 }, { xts: 9, bpc: null }],
    ['non-numbers are no balance', dash({ wallet_xts_mop: 'viel', wallet_bpc_legion: '' }), null, { xts: null, bpc: null }],
    ['a dashboard without a user record', {}, { wallet_xts_mop: 1 }, { xts: 1, bpc: null }],
  ])('%s', (_, dashboard, user, expected) => {
    expect(balancesOf(dashboard, user)).toEqual(expected)
  })
})

describe('avatarPathOf', () => {
  it.each<[Dashboard | null, User | null, string | null]>([
    [null, null, null],
    [{ user: { avatar: 'a/d.png' } }, { avatar: 'a/u.png' }, 'a/d.png'],
    [{ user: { avatar: '' } }, { avatar: 'a/u.png' }, 'a/u.png'],
    [{ user: { avatar: null } }, { avatar: '' }, null],
    [null, { avatar: 'a/u.png' }, 'a/u.png'],
  ])('%j / %j -> %s', (dashboard, user, path) => {
    expect(avatarPathOf(dashboard, user)).toBe(path)
  })

  it.each([
    ['avatars/1.png', `${BACKEND_ORIGIN}/avatars/1.png`],
    ['/storage/avatars/1.png', `${BACKEND_ORIGIN}/storage/avatars/1.png`],
    ['https://cdn.example/a.png', 'https://cdn.example/a.png'],
    ['HTTP://cdn.example/a.png', 'HTTP://cdn.example/a.png'],
    ['httpdocs/a.png', `${BACKEND_ORIGIN}/httpdocs/a.png`],
  ])('loads %s from the backend origin unless it is a full address', (path, url) => {
    expect(backendImageUrl(path)).toBe(url)
  })
})

describe('displayName', () => {
  it.each<[User | null, string | null]>([
    [null, null],
    [{ name: '' }, null],
    [{ name: 'demo' }, 'demo'],
  ])('%j -> %s', (user, name) => {
    expect(displayName(user)).toBe(name)
  })
})
