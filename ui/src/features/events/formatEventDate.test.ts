import { describe, expect, it } from 'vitest'
import { formatEventDate } from './formatEventDate'

describe('formatEventDate', () => {
  // Noon UTC, so the day is the same in every time zone a test machine might have.
  it.each<[string | null | undefined, string]>([
    ['2026-03-05T12:00:00Z', '5. März 2026'],
    ['2026-12-31T12:00:00.000Z', '31. Dezember 2026'],
    ['2027-01-01T12:00:00+00:00', '1. Januar 2027'],
    ['', ''],
    [null, ''],
    [undefined, ''],
    ['bald', ''],
    ['2026-13-45T99:00:00Z', ''],
  ])('%j -> %j', (value, text) => {
    expect(formatEventDate(value)).toBe(text)
  })
})
