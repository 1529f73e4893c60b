// Dates of the event views in the "de-DE" form with the month written out, e.g. "5. März 2026".
import { dateMillis } from './records'

const EVENT_DATE = new Intl.DateTimeFormat('de-DE', { day: 'numeric', month: 'long', year: 'numeric' })

/** The date of a date-time text; the empty text for an empty value or one that cannot be read. */
export function formatEventDate(value: string | null | undefined): string {
  const millis = dateMillis(value)
  return millis === null ? '' : EVENT_DATE.format(millis)
}
