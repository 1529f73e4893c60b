import { describe, expect, it } from 'vitest'
import { formatNewsDate } from './newsDate'

// Times at midday, so that the day is the same in every time zone the tests may run in.
describe('formatNewsDate', () => {
  it.each<[string, string]>([
    ['2025-03-07T12:00:00Z', '7.3.2025'],
    ['2025-12-24T12:00:00.000Z', '24.12.2025'],
    ['2025-12-24T12:00:00.123456Z', '24.12.2025'],
    ['2025-03-07T12:00:00+01:00', '7.3.2025'],
    ['2025-03-07T12:00:00+0100', '7.3.2025'],
    ['2025-03-07T12:00', '7.3.2025'],
    ['2025-03-07 12:00:00', '7.3.2025'],
    ['2025-01-01', '1.1.2025'],
    [' 2025-03-07T12:00:00Z ', '7.3.2025'],
  ])('%s -> %s', (createdAt, shown) => {
    expect(formatNewsDate(createdAt)).toBe(shown)
  })

  it.each<[string, string | null | undefined]>([
    ['missing', undefined],
    ['null', null],
    ['empty', ''],
    ['a word', 'gestern'],
    ['already German', '7.3.2025'],
    ['a bare number', '1'],
    ['month 13', '2025-13-01T12:00:00Z'],
    ['hour 25', '2025-03-07T25:00:00Z'],
    ['a date in prose', 'March 7, 2025'],
    ['markup', '<b>2025-03-07</b>'],
  ])('%s shows no date', (_, createdAt) => {
    expect(formatNewsDate(createdAt)).toBe('')
  })
})
