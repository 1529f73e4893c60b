// The rules for the numbers typed into the account forms. A number field's content is kept as its text and
// whether the field held something that is no number at all (letters, a lone "-"): such a field reads as empty,
// but must never count as empty.

export interface NumberText {
  text: string
  /** The field holds input that is not a number (the web view then reports its value as empty). */
  bad: boolean
}

export const EMPTY_NUMBER: NumberText = { text: '', bad: false }

const DECIMAL = /^[+-]?(\d+\.?\d*|\.\d+)([eE][+-]?\d+)?$/

/** A whole number in the safe range, or null for anything else (empty, fractions, letters, huge values). */
export function wholeNumberOf(text: string): number | null {
  const trimmed = text.trim()
  if (!DECIMAL.test(trimmed)) return null
  const value = Number(trimmed)
  if (!Number.isSafeInteger(value)) return null
  // "-0" is 0.
  return value === 0 ? 0 : value
}

export const isEmptyNumber = (field: NumberText): boolean => !field.bad && field.text.trim() === ''

/**
 * The hours of a ban: null for a permanent ban (an empty field, or 0), a whole number of hours above 0 for a
 * timed one, undefined when the field cannot be sent (a fraction, a negative number, no number at all).
 */
export function banHoursOf(field: NumberText): number | null | undefined {
  if (isEmptyNumber(field)) return null
  if (field.bad) return undefined
  const hours = wholeNumberOf(field.text)
  if (hours === null || hours < 0) return undefined
  return hours === 0 ? null : hours
}

/** A signed change (wallet amount, premium days): a whole number, or undefined when empty or not whole. */
export function signedChangeOf(field: NumberText): number | undefined {
  if (field.bad) return undefined
  return wholeNumberOf(field.text) ?? undefined
}
