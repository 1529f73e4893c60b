// Formatters shared by every screen. Counts are shown in the "de-DE" form: a point between groups of three digits.

const COUNT = new Intl.NumberFormat('de-DE')

/** A count or balance in "de-DE" form, e.g. 1234567 -> "1.234.567". */
export function formatCount(value: number): string {
  return COUNT.format(value)
}
