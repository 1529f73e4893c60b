import type { SupportPerson } from '../../support'

/** A person's name, or null when the record has none (missing, not a text, or empty). */
export function nameOf(person: SupportPerson | null | undefined): string | null {
  const name = person?.name
  return typeof name === 'string' && name !== '' ? name : null
}

/** Who the ticket is assigned to, as its row says it. */
export function assignmentText(supporter: SupportPerson | null): string {
  const name = nameOf(supporter)
  return name === null ? 'niemand zugewiesen' : `zugewiesen: ${name}`
}
