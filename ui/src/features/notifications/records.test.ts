import { describe, expect, it } from 'vitest'
import { parseSeenMap, parseTicketList, parseWatchedTicket, seenMapToJson } from './records'
import { wireTicket } from './testing'

describe('parseWatchedTicket', () => {
  it.each<[string, unknown, ReturnType<typeof parseWatchedTicket>]>([
    ['a full entry', wireTicket(301, { id: 9002, user_id: 4 }, { subject: 'Client startet nicht' }),
      { id: 301, subject: 'Client startet nicht', ownerName: 'demo', newestId: 9002, newestAuthorId: 4 }],
    ['no messages yet', wireTicket(5, null), { id: 5, subject: 'Ticket 5', ownerName: 'demo', newestId: null, newestAuthorId: null }],
    ['last_message left out', { id: 5, subject: 'x' }, { id: 5, subject: 'x', ownerName: null, newestId: null, newestAuthorId: null }],
    ['an owner without a name', wireTicket(5, null, { user: {} }), expect.objectContaining({ ownerName: null })],
    ['an empty owner name', wireTicket(5, null, { user: { name: '' } }), expect.objectContaining({ ownerName: null })],
    ['a subject that is no text', wireTicket(5, null, { subject: 42 }), expect.objectContaining({ subject: '' })],
    ['a newest message without an author', wireTicket(5, null, { last_message: { id: 8 } }),
      expect.objectContaining({ newestId: 8, newestAuthorId: null })],
    ['ids as texts of digits', { id: '5', last_message: { id: '8', user_id: '4' } },
      { id: 5, subject: '', ownerName: null, newestId: 8, newestAuthorId: 4 }],
    ['a newest message whose id is no id counts as none', wireTicket(5, null, { last_message: { id: 'acht', user_id: 4 } }),
      expect.objectContaining({ newestId: null, newestAuthorId: null })],
    ['last_message that is no record', wireTicket(5, null, { last_message: 'neu' }), expect.objectContaining({ newestId: null })],
  ])('%s', (_, wire, parsed) => {
    expect(parseWatchedTicket(wire)).toEqual(parsed)
  })

  it.each<[string, unknown]>([
    ['null', null],
    ['a number', 301],
    ['no id', { subject: 'x' }],
    ['an id that is a text but no number', { id: '301a' }],
    ['a negative id as text', { id: '-3' }],
    ['an id that is not finite', { id: Number.NaN }],
    ['an array', [301]],
  ])('drops %s', (_, wire) => {
    expect(parseWatchedTicket(wire)).toBeNull()
  })
})

describe('parseTicketList', () => {
  it('keeps the reply order and drops bad entries', () => {
    const list = parseTicketList([wireTicket(3, null), null, { id: 'x' }, wireTicket(1, { id: 7, user_id: 1 })])
    expect(list?.map((t) => t.id)).toEqual([3, 1])
  })

  it.each<[string, unknown]>([
    ['an object', { data: [] }],
    ['an error body', { message: 'Interner Serverfehler.' }],
    ['null', null],
    ['a text', 'tickets'],
  ])('is no list for %s', (_, body) => {
    expect(parseTicketList(body)).toBeNull()
  })
})

describe('parseSeenMap', () => {
  it.each<[string, unknown, [string, number | null][]]>([
    ['ids to message ids and null', { '301': 9002, '5': null }, [['301', 9002], ['5', null]]],
    ['an empty object', {}, []],
  ])('reads %s', (_, value, entries) => {
    expect(parseSeenMap(value)).toEqual(new Map(entries))
  })

  it.each<[string, unknown]>([
    ['a text', 'kaputt'],
    ['an array', [9002]],
    ['a message id as text', { '301': '9002' }],
    ['a fractional message id', { '301': 1.5 }],
    ['a nested record', { '301': { id: 9002 } }],
    ['a member name that is no id', { abc: 1 }],
    ['a negative member name', { '-1': 1 }],
    ['one bad member among good ones', { '1': 2, '3': true }],
  ])('refuses %s as a whole', (_, value) => {
    expect(parseSeenMap(value)).toBeNull()
  })

  it('round-trips through its stored form', () => {
    const seen = new Map<string, number | null>([['301', 9002], ['5', null]])
    expect(parseSeenMap(JSON.parse(JSON.stringify(seenMapToJson(seen))))).toEqual(seen)
  })
})
