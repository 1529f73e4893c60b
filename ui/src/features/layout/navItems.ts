// The portal's navigation, in display order, and the keys of the views that App switches between.
import { Calendar, Headphones, House, ShoppingCart, Star, Users, type LucideIcon } from 'lucide-react'

export interface NavItem {
  icon: LucideIcon
  label: string
  key: NavKey
  /** The vote entry, which carries the counter of votes available. */
  isVote?: boolean
}

export type NavKey = 'Spiele' | 'Community' | 'Shop' | 'Vote' | 'Events' | 'Support'

/** What `activeNav` may hold: a navigation key, or one of the two views reached by their own buttons. */
export type ActiveNav = NavKey | 'GM Panel' | 'Achievements'

export const NAV_ITEMS: readonly NavItem[] = [
  { icon: House, label: 'Startseite', key: 'Spiele' },
  { icon: Users, label: 'Community', key: 'Community' },
  { icon: ShoppingCart, label: 'Shop', key: 'Shop' },
  { icon: Star, label: 'Vote', key: 'Vote', isVote: true },
  { icon: Calendar, label: 'Events', key: 'Events' },
  { icon: Headphones, label: 'Support', key: 'Support' },
]
