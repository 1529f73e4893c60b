import { describe, expect, it } from 'vitest'
import { formatTicketTime } from './formatTicketTime'
import { parseSupportChat, parseSupportChatDetail, parseSupportChatList, type SupportChat } from './records'
import { localTime } from './testing'

const TIME = '2026-12-13T10:20:00Z'

const WIRE = {
  id: 301,
  subject: 'Client startet nicht',
  status: 'in_progress',
  updated_at: TIME,
  user: { id: 1, name: 'demo', avatar: null },
  supporter: { id: 4, name: 'helfer' },
  last_message: { id: 9002, user_id: 4, message: 'Hast du den Pfad gesetzt?' },
}

const PARSED: SupportChat = {
  id: 301,
  subject: 'Client startet nicht',
  status: 'in_progress',
  updated_at: TIME,
  user: { name: 'demo' },
  supporter: { name: 'helfer' },
  last_message: { id: 9002, user_id: 4, message: 'Hast du den Pfad gesetzt?' },
}

describe('parseSupportChat', () => {
  it('reads every field the views and the notifier use', () => {
    expect(parseSupportChat(WIRE)).toEqual(PARSED)
  })

  it.each<[string, Record<string, unknown>, Partial<SupportChat>]>([
    ['an id sent as digits', { id: '301' }, { id: 301 }],
    ['a status outside the table is kept as sent', { status: 'escalated' }, { status: 'escalated' }],
    ['a status that is not a text', { status: 3 }, { status: null }],
    ['no supporter', { supporter: undefined }, { supporter: null }],
    ['a supporter of null', { supporter: null }, { supporter: null }],
    ['a supporter without a name', { supporter: { id: 4 } }, { supporter: { name: null } }],
    ['an owner that is not a record', { user: 'demo' }, { user: { name: null } }],
    ['no last message', { last_message: null }, { last_message: null }],
    ['a last message that is a text', { last_message: 'hallo' }, { last_message: null }],
    [
      'a last message with mistyped fields',
      { last_message: { id: 'x', user_id: null, message: 5 } },
      { last_message: { id: null, user_id: null, message: '' } },
    ],
    ['a subject that is not a text', { subject: { de: 'Hilfe' } }, { subject: '' }],
    ['no update time', { updated_at: undefined }, { updated_at: null }],
    ['an update time that is no date', { updated_at: 'gestern' }, { updated_at: null }],
    ['an empty update time', { updated_at: '' }, { updated_at: null }],
  ])('%s', (_, change, expected) => {
    expect(parseSupportChat({ ...WIRE, ...change })).toEqual({ ...PARSED, ...expected })
  })

  it.each<[string, unknown]>([
    ['null', null],
    ['a text', 'Ticket'],
    ['a list', [WIRE]],
    ['a record without an id', { ...WIRE, id: undefined }],
    ['an id that is not a number', { ...WIRE, id: 'abc' }],
    ['an id that would break out of the path', { ...WIRE, id: '301/../../gm/users' }],
    ['an id that is not finite', { ...WIRE, id: Number.NaN }],
  ])('drops %s', (_, value) => {
    expect(parseSupportChat(value)).toBeNull()
  })
})

describe('parseSupportChatList', () => {
  it('keeps the reply order and drops the entries without a usable id', () => {
    const list = parseSupportChatList([{ ...WIRE, id: 2 }, null, { subject: 'ohne id' }, 'x', { ...WIRE, id: 1 }])
    expect(list?.map((chat) => chat.id)).toEqual([2, 1])
  })

  it.each<[string, unknown]>([
    ['an object', { data: [WIRE] }],
    ['an error object', { message: 'Unauthenticated.' }],
    ['null', null],
    ['a text', 'tickets'],
  ])('is null for %s, which is not a list', (_, body) => {
    expect(parseSupportChatList(body)).toBeNull()
  })
})

describe('parseSupportChatDetail', () => {
  const message = { id: 1, user_id: 4, user: { name: 'helfer', is_admin: true }, message: 'Hallo', created_at: TIME }

  it('reads the messages in the order sent', () => {
    const detail = parseSupportChatDetail({ ...WIRE, messages: [message, { ...message, id: 2, user_id: 1, user: { name: 'demo' } }] })
    expect(detail?.messages).toEqual([
      { id: 1, user_id: 4, user: { name: 'helfer', is_admin: true }, message: 'Hallo', created_at: TIME },
      { id: 2, user_id: 1, user: { name: 'demo', is_admin: false }, message: 'Hallo', created_at: TIME },
    ])
  })

  it.each<[string, unknown, unknown[]]>([
    ['messages that are not a list', { text: 'Hallo' }, []],
    ['no messages at all', undefined, []],
    ['entries without an id dropped', [{ ...message, id: undefined }, message], [1]],
    ['entries that are no records dropped', [null, 'Hallo', 7, message], [1]],
  ])('%s', (_, messages, ids) => {
    expect(parseSupportChatDetail({ ...WIRE, messages })?.messages.map((m) => m.id)).toEqual(ids)
  })

  it.each<[string, Record<string, unknown>, Record<string, unknown>]>([
    ['no author', { user: undefined }, { user: { name: null, is_admin: false } }],
    ['an admin flag of 1', { user: { name: 'x', is_admin: 1 } }, { user: { name: 'x', is_admin: true } }],
    ['an admin flag that is a text', { user: { name: 'x', is_admin: 'ja' } }, { user: { name: 'x', is_admin: false } }],
    ['a text that is not a text', { message: { html: '<b>x</b>' } }, { message: '' }],
    ['markup kept as plain text', { message: '<img src=x onerror=alert(1)>' }, { message: '<img src=x onerror=alert(1)>' }],
    ['a time that is no date', { created_at: 'bald' }, { created_at: null }],
    ['an author id sent as digits', { user_id: '4' }, { user_id: 4 }],
  ])('a message with %s', (_, change, expected) => {
    const [parsed] = parseSupportChatDetail({ ...WIRE, messages: [{ ...message, ...change }] })!.messages
    expect(parsed).toMatchObject(expected)
  })

  it.each<[string, unknown]>([
    ['an error object', { message: 'Ticket nicht gefunden.' }],
    ['a ticket without an id', { ...WIRE, id: null, messages: [] }],
    ['a list of tickets', [WIRE]],
    ['null', null],
  ])('is null for %s', (_, body) => {
    expect(parseSupportChatDetail(body)).toBeNull()
  })
})

describe('formatTicketTime', () => {
  it.each<[string, string | null | undefined, string]>([
    ['day and month with two digits, no year', localTime(2026, 3, 5, 8, 7), '05.03., 08:07'],
    ['late in the year and the day', localTime(2025, 12, 31, 23, 59), '31.12., 23:59'],
    ['midnight', localTime(2026, 1, 1, 0, 0), '01.01., 00:00'],
    ['missing', undefined, ''],
    ['null', null, ''],
    ['empty', '', ''],
    ['not a date', 'vor 2 Stunden', ''],
  ])('%s', (_, time, expected) => {
    expect(formatTicketTime(time)).toBe(expected)
  })
})
