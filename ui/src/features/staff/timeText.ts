// The staff panel's time texts: local date and time in the "de-DE" form with seconds (14.11.2023, 22:13:20).

const STAFF_TIME = new Intl.DateTimeFormat('de-DE', {
  day: '2-digit',
  month: '2-digit',
  year: 'numeric',
  hour: '2-digit',
  minute: '2-digit',
  second: '2-digit',
})

/** What stands in for a time, a balance or a name the reply did not give. */
export const MISSING_VALUE = '—'

function formatDate(date: Date): string {
  return Number.isNaN(date.getTime()) ? MISSING_VALUE : STAFF_TIME.format(date)
}

/** A ban time given in Unix seconds; "—" when missing or 0. */
export function formatBanTime(seconds: number | null | undefined): string {
  if (seconds === null || seconds === undefined || !Number.isFinite(seconds) || seconds === 0) return MISSING_VALUE
  return formatDate(new Date(seconds * 1000))
}

/** A premium end given as a date-time text; "—" when missing, empty or not a date. */
export function formatPremiumEnd(value: string | null | undefined): string {
  if (value === null || value === undefined || value.trim() === '') return MISSING_VALUE
  return formatDate(new Date(value))
}
