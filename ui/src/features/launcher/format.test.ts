import { describe, expect, it } from 'vitest'
import { downloadPercent, formatEta, formatSize, formatSpeed } from './format'

const MiB = 1024 ** 2
const GiB = 1024 ** 3

describe('formatSize', () => {
  it.each([
    [0, '0 MB'],
    [undefined, '0 MB'],
    [null, '0 MB'],
    [Number.NaN, '0 MB'],
    [GiB - 1, '1024 MB'],
    [GiB, '1.00 GB'],
    [5_905_580_032, '5.50 GB'],
    [1.5 * MiB, '2 MB'], // half up
    [1.49 * MiB, '1 MB'],
    [1.125 * GiB, '1.13 GB'], // half up at the second decimal
    [1.125 * GiB - 1, '1.12 GB'],
    [100 * GiB, '100.00 GB'],
  ])('%s bytes -> %s', (bytes, expected) => {
    expect(formatSize(bytes as number)).toBe(expected)
  })
})

describe('formatSpeed', () => {
  it.each([
    [0, '—'],
    [undefined, '—'],
    [1_572_864, '1.5 MB/s'],
    [MiB, '1.0 MB/s'],
    [0.05 * MiB, '0.1 MB/s'], // half up
    [0.04 * MiB, '0.0 MB/s'],
    [12.34 * MiB, '12.3 MB/s'],
  ])('%s B/s -> %s', (speed, expected) => {
    expect(formatSpeed(speed)).toBe(expected)
  })
})

describe('formatEta', () => {
  it.each([
    // remaining bytes, speed, text
    [59.2, 1, '60s'],
    [60, 1, '1min'],
    [3599, 1, '60min'],
    [3600, 1, '1.0h'],
    [5400, 1, '1.5h'],
    [3600 + 179, 1, '1.0h'], // 1.0497 h
    [3600 + 180, 1, '1.1h'], // 1.05 h rounds up
    [0, 1, '0s'],
    [1000, 0, '—'],
    [1000, -5, '—'],
    [1000, undefined, '—'],
    [30 * MiB, 2 * MiB, '15s'],
    [-500, 100, '0s'], // more bytes than the total: nothing left
  ])('%s bytes at %s B/s -> %s', (remaining, speed, expected) => {
    expect(formatEta(remaining, speed)).toBe(expected)
  })
})

describe('downloadPercent', () => {
  it.each([
    [null, 0],
    [{ overallBytesDownloaded: 50, overallBytesTotal: 0 }, 0],
    [{ overallBytesDownloaded: 25, overallBytesTotal: 100 }, 25],
    [{ overallBytesDownloaded: 103, overallBytesTotal: 100 }, 103],
  ])('%j -> %s', (progress, expected) => {
    expect(downloadPercent(progress)).toBe(expected)
  })
})
