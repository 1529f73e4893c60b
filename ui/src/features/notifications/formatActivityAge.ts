// How long ago an activity entry was seen, in the bell's short form: "jetzt", "5m", "3h", "2d".

export function formatActivityAge(time: string, now: number = Date.now()): string {
  const seen = Date.parse(time)
  if (Number.isNaN(seen)) return ''
  const minutes = Math.floor((now - seen) / 60_000)
  if (minutes < 1) return 'jetzt'
  if (minutes < 60) return `${minutes}m`
  const hours = Math.floor(minutes / 60)
  if (hours < 24) return `${hours}h`
  return `${Math.floor(hours / 24)}d`
}
