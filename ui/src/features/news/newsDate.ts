// The cards' date: "de-DE" numeric, no leading zeros (7.3.2025).

const DATE = new Intl.DateTimeFormat('de-DE', { day: 'numeric', month: 'numeric', year: 'numeric' })

// ISO dates and date-times as backends write them: a space or "T" between date and time, any number of fraction
// digits, "Z" or an offset with or without a colon.
const ISO = /^(\d{4}-\d{2}-\d{2})(?:[T ](\d{2}:\d{2}(?::\d{2})?)(?:\.(\d+))?(Z|[+-]\d{2}:?\d{2})?)?$/i

/**
 * `created_at` as a time in milliseconds, or null when it does not parse. The text is brought into the one form
 * every script engine reads alike; a date without a time counts as local midnight, so it shows as that day.
 */
function timeOf(text: string): number | null {
  const match = ISO.exec(text.trim())
  if (match === null) return null
  const [, date, time = '00:00:00', fraction, zone = ''] = match
  const millis = fraction === undefined ? '' : `.${fraction.slice(0, 3).padEnd(3, '0')}`
  const offset = /^[+-]\d{4}$/.test(zone) ? `${zone.slice(0, 3)}:${zone.slice(3)}` : zone.toUpperCase()
  const parsed = Date.parse(`${date}T${time.length === 5 ? `${time}:00` : time}${millis}${offset}`)
  return Number.isNaN(parsed) ? null : parsed
}

/** The date of a news item, e.g. "7.3.2025"; empty when `created_at` is missing or does not parse. */
export function formatNewsDate(createdAt: string | null | undefined): string {
  if (createdAt === null || createdAt === undefined) return ''
  const time = timeOf(createdAt)
  return time === null ? '' : DATE.format(time)
}
