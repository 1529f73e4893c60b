// The realms a character lives on, and the quick choices of the teleport target.

/** The realm keys of the character lists: the two MoP realms and the Legion realm. */
export type GmRealmKey = 'nebelgrund' | 'wolkenbruecke' | 'legion'

export const GM_REALM_LABELS: Readonly<Record<GmRealmKey, string>> = {
  nebelgrund: 'Nebelgrund',
  wolkenbruecke: 'Wolkenbrücke',
  legion: 'Veltharion',
}

/** The name shown for a realm key; a key the table lacks is shown as it is. */
export function realmLabelOf(realm: string): string {
  return Object.hasOwn(GM_REALM_LABELS, realm) ? GM_REALM_LABELS[realm as GmRealmKey] : realm
}

export const TELEPORT_PRESETS: readonly string[] = ['dalaran', 'org', 'sw', 'shatt']

/** The game of an account action: "mop" or "legion". */
export type GmGame = 'mop' | 'legion'
