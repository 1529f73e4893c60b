// Download sizes, speeds and remaining times: powers of 1024 and a decimal point.

const MB = 1024 ** 2
const GB = 1024 ** 3

/**
 * `amount / divisor` rounded half up to `decimals` places, written with a point. The scaling happens before the
 * division, so byte counts (whole numbers) divided by a power of two round exactly.
 */
function decimal(amount: number, divisor: number, decimals: number): string {
  const scale = 10 ** decimals
  const scaled = Math.round((amount * scale) / divisor)
  if (decimals === 0) return String(scaled)
  const whole = Math.floor(scaled / scale)
  const fraction = String(scaled - whole * scale).padStart(decimals, '0')
  return `${whole}.${fraction}`
}

function isCount(value: unknown): value is number {
  return typeof value === 'number' && Number.isFinite(value)
}

/** "5.50 GB" from 1 GiB upwards, else whole "MB". */
export function formatSize(bytes: number | null | undefined): string {
  if (!isCount(bytes) || bytes === 0) return '0 MB'
  if (bytes / GB >= 1) return `${decimal(bytes, GB, 2)} GB`
  return `${decimal(bytes, MB, 0)} MB`
}

/** "1.5 MB/s"; an em dash while there is no speed. */
export function formatSpeed(bytesPerSecond: number | null | undefined): string {
  if (!isCount(bytesPerSecond) || bytesPerSecond === 0) return '—'
  return `${decimal(bytesPerSecond, MB, 1)} MB/s`
}

/** Remaining time: whole seconds (rounded up) under a minute, whole minutes (rounded up) under an hour, else hours. */
export function formatEta(remainingBytes: number | null | undefined, bytesPerSecond: number | null | undefined): string {
  if (!isCount(bytesPerSecond) || bytesPerSecond <= 0) return '—'
  const remaining = isCount(remainingBytes) ? Math.max(0, remainingBytes) : 0
  const seconds = remaining / bytesPerSecond
  if (seconds < 60) return `${Math.ceil(seconds)}s`
  if (seconds < 3600) return `${Math.ceil(seconds / 60)}min`
  return `${decimal(seconds, 3600, 1)}h`
}

/** Downloaded share of the total in percent, unrounded and uncapped; 0 without progress or total. */
export function downloadPercent(
  progress: { overallBytesDownloaded?: number; overallBytesTotal?: number } | null | undefined,
): number {
  const total = progress?.overallBytesTotal
  const done = progress?.overallBytesDownloaded
  if (!isCount(total) || total === 0 || !isCount(done)) return 0
  return (done / total) * 100
}
