// Placeholder until the site events land: the names App and the user bar use.
export type SiteEvent = Record<string, unknown>
export type NextEvent = Record<string, unknown>
export type SiteEventMe = Record<string, unknown>
export type RedeemCurrency = 'xts' | 'bpc'
export interface SiteEventState {
  event: SiteEvent | null
  nextEvent: NextEvent | null
  me: SiteEventMe | null
  redeem(currency: RedeemCurrency): Promise<unknown>
}
export function useSiteEvent(_token: string | null): SiteEventState {
  return { event: null, nextEvent: null, me: null, redeem: async () => undefined }
}
export interface EventBellProps {
  event: SiteEvent | null
  nextEvent: NextEvent | null
  me: SiteEventMe | null
  onRedeem(currency: RedeemCurrency): Promise<unknown>
  onViewEvent(): void
}
export function EventBell(_: EventBellProps) {
  return null
}
export function EventsPage(_: { token: string | null }) {
  return null
}
