import { describe, expect, it } from 'vitest'
import { formatShoutTime, parseShoutMessage } from './records'
import { shout, wireShout } from './testing'

describe('parseShoutMessage', () => {
  it('takes a complete record as it is', () => {
    expect(parseShoutMessage(wireShout({ sender_avatar: 'avatars/7.png', is_gm: true }))).toEqual(
      shout({ sender_avatar: 'avatars/7.png', is_gm: true }),
    )
  })

  it.each<[string, Record<string, unknown>, Partial<ReturnType<typeof shout>>]>([
    ['a user_id text counts as missing', { user_id: '7' }, { user_id: null }],
    ['a missing sender_name', { sender_name: undefined }, { sender_name: null }],
    ['a sender_name that is a number', { sender_name: 42 }, { sender_name: null }],
    ['an empty avatar path', { sender_avatar: '' }, { sender_avatar: null }],
    ['an avatar path that is an object', { sender_avatar: { url: 'x.png' } }, { sender_avatar: null }],
    ['content that is not a text', { content: { html: '<b>x</b>' } }, { content: '' }],
    ['a missing content', { content: undefined }, { content: '' }],
    ['created_at that is a number', { created_at: 1700000000 }, { created_at: null }],
    ['role flags given as 1', { is_admin: 1, is_gm: 0, is_support: 1 }, { is_admin: true, is_gm: false, is_support: true }],
    ['role flags given as texts', { is_admin: 'false', is_gm: 'yes' }, { is_admin: false, is_gm: false }],
  ])('%s', (_, fields, expected) => {
    expect(parseShoutMessage(wireShout(fields))).toEqual(shout(expected))
  })

  it('keeps markup in content as plain text', () => {
    expect(parseShoutMessage(wireShout({ content: '<img src=x onerror=alert(1)>' }))?.content).toBe('<img src=x onerror=alert(1)>')
  })
})

describe('formatShoutTime', () => {
  const local = (hours: number, minutes: number) => new Date(2025, 2, 1, hours, minutes).toISOString()

  it.each<[string, string | null, string]>([
    ['hour and minute with two digits each', local(14, 5), '14:05'],
    ['early morning', local(7, 9), '07:09'],
    ['midnight', local(0, 0), '00:00'],
    ['missing', null, ''],
    ['empty', '', ''],
    ['not a date', 'gestern', ''],
  ])('%s', (_, value, shown) => {
    expect(formatShoutTime(value)).toBe(shown)
  })
})
