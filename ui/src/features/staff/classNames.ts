// The game's classes by id, as the character lists show them.

export const CLASS_NAMES: Readonly<Record<number, string>> = {
  1: 'Krieger',
  2: 'Paladin',
  3: 'Jäger',
  4: 'Schurke',
  5: 'Priester',
  6: 'Todesritter',
  7: 'Schamane',
  8: 'Magier',
  9: 'Hexenmeister',
  10: 'Mönch',
  11: 'Druide',
  12: 'Dämonenjäger',
}

/** The class's German name; "—" for a missing id or one the table lacks. */
export function classNameOf(id: number | null): string {
  if (id === null || !Object.hasOwn(CLASS_NAMES, id)) return '—'
  return CLASS_NAMES[id]
}
