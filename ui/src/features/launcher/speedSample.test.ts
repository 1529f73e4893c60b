import { describe, expect, it } from 'vitest'
import { sampleSpeed, type SpeedSample } from './speedSample'

describe('sampleSpeed', () => {
  it.each<[string, SpeedSample | null, number, number, SpeedSample, number | undefined]>([
    // name, sample, bytes, now, next sample, speed
    ['the first event only takes a sample', null, 500, 1000, { bytes: 500, time: 1000 }, undefined],
    ['0.2 s later: no measurement', { bytes: 0, time: 1000 }, 400_000, 1200, { bytes: 0, time: 1000 }, undefined],
    ['exactly 0.3 s later: no measurement', { bytes: 0, time: 1000 }, 400_000, 1300, { bytes: 0, time: 1000 }, undefined],
    ['0.5 s and 1 MiB later: 2 MiB/s', { bytes: 0, time: 1000 }, 1_048_576, 1500, { bytes: 1_048_576, time: 1500 }, 2_097_152],
    ['fewer bytes than before (a part started afresh): 0', { bytes: 900, time: 0 }, 100, 1000, { bytes: 100, time: 1000 }, 0],
  ])('%s', (_name, sample, bytes, now, next, speed) => {
    const step = sampleSpeed(sample, bytes, now)
    expect(step.sample).toEqual(next)
    expect(step.speedBps).toBe(speed)
  })

  it('measures from the kept sample when events come closer than 0.3 s', () => {
    let step = sampleSpeed(null, 0, 0)
    step = sampleSpeed(step.sample, 100_000, 200)
    expect(step.speedBps).toBeUndefined()
    step = sampleSpeed(step.sample, 400_000, 400)
    expect(step.speedBps).toBe(1_000_000)
    expect(step.sample).toEqual({ bytes: 400_000, time: 400 })
  })
})
