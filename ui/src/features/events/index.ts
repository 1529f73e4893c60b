// Site events: the user-bar hook and bell, the events view, and the records, rarities and dates the collectible
// spawner shares.
export { EventBell } from './EventBell'
export type { EventBellProps } from './EventBell'
export { EventsPage } from './EventsPage'
export type { EventsTab } from './EventsPage'
export { formatEventDate } from './formatEventDate'
export { RARITY_STYLES, rarityStyle } from './rarity'
export type { Rarity, RarityStyle } from './rarity'
export { dateMillis, parseCollectible, parseSiteEvent } from './records'
export type {
  Collectible,
  EventTitle,
  FoundItem,
  LeaderboardEntry,
  NextEvent,
  RedeemCurrency,
  SiteEvent,
  SiteEventMe,
  SiteEventStats,
} from './records'
export { useSiteEvent } from './useSiteEvent'
export type { SiteEventState } from './useSiteEvent'
