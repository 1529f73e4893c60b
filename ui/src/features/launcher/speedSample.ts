// Download speed measured from the progress events: a new measurement only once more than 0.3 s have passed
// since the last one, so that a burst of events does not make the figure jump.

export const SPEED_SAMPLE_MIN_SECONDS = 0.3

export interface SpeedSample {
  bytes: number
  /** Milliseconds of a monotonic clock. */
  time: number
}

export interface SpeedStep {
  sample: SpeedSample
  /** The new speed in bytes per second, or undefined when this event measures nothing. */
  speedBps?: number
}

/** Takes the sample so far (or null), the event's byte count and the time it arrived. */
export function sampleSpeed(sample: SpeedSample | null, bytes: number, now: number): SpeedStep {
  if (sample === null) return { sample: { bytes, time: now } }
  const seconds = (now - sample.time) / 1000
  if (!(seconds > SPEED_SAMPLE_MIN_SECONDS)) return { sample }
  return { sample: { bytes, time: now }, speedBps: Math.max(0, (bytes - sample.bytes) / seconds) }
}
