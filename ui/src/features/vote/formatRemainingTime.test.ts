import { describe, expect, it } from 'vitest'
import { formatRemainingTime } from './formatRemainingTime'

describe('formatRemainingTime', () => {
  it.each([
    [3725, '1h 2m'],
    [3600, '1h 0m'],
    [3599, '59m'],
    [59, '0m'],
    [1, '0m'],
    [60, '1m'],
    [86399, '23h 59m'],
    [90061, '25h 1m'],
    [125.9, '2m'],
    [0, ''],
    [-1, ''],
    [-3725, ''],
    [Number.NaN, ''],
  ])('%s s -> "%s"', (seconds, expected) => {
    expect(formatRemainingTime(seconds)).toBe(expected)
  })
})
