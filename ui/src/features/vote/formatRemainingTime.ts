/**
 * A wait as text: hours and minutes ("1h 2m"), minutes alone under an hour ("0m"); seconds are dropped. No text for
 * 0, a negative value or anything that is not a number.
 */
export function formatRemainingTime(seconds: number): string {
  if (!Number.isFinite(seconds) || seconds <= 0) return ''
  const hours = Math.floor(seconds / 3600)
  const minutes = Math.floor((seconds % 3600) / 60)
  return hours > 0 ? `${hours}h ${minutes}m` : `${minutes}m`
}
