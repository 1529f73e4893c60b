import { describe, expect, it } from 'vitest'
import type { SupportChat } from '../../support'
import { countTickets, distinctTickets, visibleTickets, type TicketFilter } from './ticketQueue'

function chat(id: number, status: string | null, updated_at: string | null = null): SupportChat {
  return { id, subject: `#${id}`, status, updated_at, user: { name: 'demo' }, supporter: null, last_message: null }
}

const ids = (chats: SupportChat[]) => chats.map((c) => c.id)

describe('countTickets', () => {
  it.each<[string, (string | null)[], { open: number; inProgress: number; total: number }]>([
    ['no tickets', [], { open: 0, inProgress: 0, total: 0 }],
    ['two open, one in progress, one closed', ['open', 'open', 'in_progress', 'closed'], { open: 2, inProgress: 1, total: 4 }],
    ['statuses outside the table count only in the total', ['escalated', null, '', 'OPEN', 'open'], { open: 1, inProgress: 0, total: 5 }],
    ['only closed tickets', ['closed', 'closed'], { open: 0, inProgress: 0, total: 2 }],
  ])('%s', (_, statuses, expected) => {
    expect(countTickets(statuses.map((status, i) => chat(i + 1, status)))).toEqual(expected)
  })
})

describe('distinctTickets', () => {
  it('keeps the first record of a ticket named twice, in reply order', () => {
    const list = [chat(1, 'open'), chat(2, 'closed'), { ...chat(1, 'in_progress'), subject: 'again' }, chat(3, 'open')]
    const distinct = distinctTickets(list)
    expect(ids(distinct)).toEqual([1, 2, 3])
    expect(distinct[0].status).toBe('open')
    expect(countTickets(distinct)).toEqual({ open: 2, inProgress: 0, total: 3 })
  })
})

describe('visibleTickets filter', () => {
  const list = [chat(1, 'open'), chat(2, 'in_progress'), chat(3, 'closed'), chat(4, 'escalated'), chat(5, null), chat(6, 'open')]

  it.each<[TicketFilter, number[]]>([
    ['all', [1, 2, 3, 4, 5, 6]],
    ['open', [1, 6]],
    ['in_progress', [2]],
    ['closed', [3]],
  ])('%s passes %j', (filter, expected) => {
    expect(ids(visibleTickets(list, filter))).toEqual(expected)
  })

  it('gives nothing for a status no ticket has', () => {
    expect(visibleTickets([chat(1, 'open')], 'closed')).toEqual([])
  })
})

describe('visibleTickets order', () => {
  it.each<[string, [number, string | null][], number[]]>([
    [
      'newest change first, whatever the reply order',
      [
        [1, '2026-12-05T20:02:00Z'],
        [2, '2026-12-14T21:10:00Z'],
        [3, '2026-12-13T10:20:00Z'],
      ],
      [2, 3, 1],
    ],
    [
      'equal times keep the reply order',
      [
        [1, '2026-12-13T10:00:00Z'],
        [2, '2026-12-14T10:00:00Z'],
        [3, '2026-12-13T10:00:00Z'],
        [4, '2026-12-13T10:00:00Z'],
      ],
      [2, 1, 3, 4],
    ],
    [
      'the same moment written in two zones counts as equal',
      [
        [1, '2026-12-13T11:00:00+01:00'],
        [2, '2026-12-13T10:00:00Z'],
      ],
      [1, 2],
    ],
    [
      'unreadable times come last, in the reply order',
      [
        [1, null],
        [2, '2026-12-01T00:00:00Z'],
        [3, 'gestern'],
        [4, '2026-12-02T00:00:00Z'],
        [5, ''],
      ],
      [4, 2, 1, 3, 5],
    ],
  ])('%s', (_, entries, expected) => {
    const list = entries.map(([id, time]) => chat(id, 'open', time))
    expect(ids(visibleTickets(list, 'all'))).toEqual(expected)
  })

  it('leaves the list it was given as it was', () => {
    const list = [chat(1, 'open', '2026-12-01T00:00:00Z'), chat(2, 'open', '2026-12-02T00:00:00Z')]
    visibleTickets(list, 'all')
    expect(ids(list)).toEqual([1, 2])
  })
})
