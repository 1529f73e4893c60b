// How full a progress bar is drawn.

/** value / max as a whole percent, rounded to the nearest integer, then held within 0 to 100; 0 without a max. */
export function progressPercent(value: number, max: number): number {
  if (!(max > 0) || !Number.isFinite(value)) return 0
  return Math.max(0, Math.min(100, Math.round((value / max) * 100)))
}
