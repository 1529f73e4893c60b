// The staff roles: which flag of the user record gives which role, how the roles rank, and how they look.
import { Crown, LifeBuoy, WandSparkles, type LucideIcon } from 'lucide-react'
import { useMemo } from 'react'
import type { User } from './user'

export type StaffRoleKey = 'admin' | 'gm' | 'support'

export interface StaffRole {
  key: StaffRoleKey
  label: string
  icon: LucideIcon
  priority: number
  /** The user record's flag for this role; any truthy value counts. */
  flag: 'is_admin' | 'is_gm' | 'is_support'
  /** Badge colours: border, background, text, and the colour of the glow (8 px blur, -2 px spread). */
  colors: { border: string; background: string; text: string; glow: string }
}

export const STAFF_ROLES: Record<StaffRoleKey, StaffRole> = {
  admin: {
    key: 'admin',
    label: 'Admin',
    icon: Crown,
    priority: 3,
    flag: 'is_admin',
    colors: {
      border: 'rgba(251,191,36,0.4)',
      background: 'rgba(251,191,36,0.1)',
      text: '#fcd34d',
      glow: 'rgba(251,191,36,0.6)',
    },
  },
  gm: {
    key: 'gm',
    label: 'Gamemaster',
    icon: WandSparkles,
    priority: 2,
    flag: 'is_gm',
    colors: {
      border: 'rgba(232,121,249,0.4)',
      background: 'rgba(232,121,249,0.1)',
      text: '#f0abfc',
      glow: 'rgba(232,121,249,0.6)',
    },
  },
  support: {
    key: 'support',
    label: 'Support',
    icon: LifeBuoy,
    priority: 1,
    flag: 'is_support',
    colors: {
      border: 'rgba(34,211,238,0.4)',
      background: 'rgba(34,211,238,0.1)',
      text: '#67e8f9',
      glow: 'rgba(34,211,238,0.6)',
    },
  },
}

/** The role keys in table order. */
export const STAFF_ROLE_KEYS: readonly StaffRoleKey[] = ['admin', 'gm', 'support']

/** The user's highest staff role, or null for no user or a user without a staff flag. */
export function staffRoleOf(user: User | null | undefined): StaffRoleKey | null {
  if (user === null || user === undefined) return null
  let best: StaffRoleKey | null = null
  for (const key of STAFF_ROLE_KEYS) {
    if (!user[STAFF_ROLES[key].flag]) continue
    if (best === null || STAFF_ROLES[key].priority > STAFF_ROLES[best].priority) best = key
  }
  return best
}

export interface RoleInfo {
  role: StaffRoleKey | null
  isStaff: boolean
  isAdmin: boolean
  isGM: boolean
  isSupport: boolean
  meta: StaffRole | null
}

/** The user's role, computed from the role alone. */
export function roleInfo(user: User | null | undefined): RoleInfo {
  const role = staffRoleOf(user)
  return {
    role,
    isStaff: role !== null,
    isAdmin: role === 'admin',
    isGM: role === 'gm',
    isSupport: role === 'support',
    meta: role === null ? null : STAFF_ROLES[role],
  }
}

/** The user's role; computed again only when the user record changes. */
export function useRole(user: User | null | undefined): RoleInfo {
  return useMemo(() => roleInfo(user), [user])
}
