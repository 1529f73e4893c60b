// The community's game realms as the launch bar shows them.

export interface Realm {
  /** Key into the status reply. */
  slug: string
  name: string
}

export const REALMS: readonly Realm[] = [
  { slug: 'mop_nebelgrund', name: 'Nebelgrund' },
  { slug: 'mop_wolkenbruecke', name: 'Wolkenbrücke' },
  { slug: 'legion_veltharion', name: 'Veltharion' },
]

/** One realm's entry in the status reply. */
export interface RealmStatus {
  name: string
  is_online: boolean
  players_online: number
}

/** Status reply's realms: slug to status. */
export type RealmMap = Record<string, RealmStatus>

/** Every realm offline with no players, as shown before the first good reply. */
export function initialRealms(): RealmMap {
  return Object.fromEntries(
    REALMS.map((realm) => [realm.slug, { name: realm.name, is_online: false, players_online: 0 }]),
  )
}

const PLAYER_COUNT = new Intl.NumberFormat('de-DE')

/** Player count with German digit grouping (1234 -> "1.234"). */
export function formatPlayers(count: number): string {
  return PLAYER_COUNT.format(count)
}
