import { describe, expect, it } from 'vitest'
import { formatActivityAge } from './formatActivityAge'

const NOW = Date.parse('2026-12-15T12:00:00Z')
const ago = (ms: number) => new Date(NOW - ms).toISOString()
const MINUTE = 60_000

describe('formatActivityAge', () => {
  it.each<[string, string, string]>([
    ['just now', ago(0), 'jetzt'],
    ['59 s', ago(59_999), 'jetzt'],
    ['a time in the future', ago(-5 * MINUTE), 'jetzt'],
    ['1 minute', ago(MINUTE), '1m'],
    ['59 minutes', ago(59 * MINUTE + 59_000), '59m'],
    ['60 minutes', ago(60 * MINUTE), '1h'],
    ['23 h 59 min', ago(24 * 60 * MINUTE - MINUTE), '23h'],
    ['24 hours', ago(24 * 60 * MINUTE), '1d'],
    ['47 hours', ago(47 * 60 * MINUTE), '1d'],
    ['10 days', ago(10 * 24 * 60 * MINUTE), '10d'],
    ['a time that is no date', 'gestern', ''],
  ])('%s', (_, time, shown) => {
    expect(formatActivityAge(time, NOW)).toBe(shown)
  })
})
