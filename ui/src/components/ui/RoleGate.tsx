import type { ReactNode } from 'react'
import { useRole, type StaffRoleKey } from '../../lib/roles'
import type { User } from '../../lib/user'

export interface RoleGateProps {
  user: User | null | undefined
  /** When given, only these roles pass; else any staff role does. */
  roles?: readonly StaffRoleKey[]
  children: ReactNode
}

/** Renders its children only for a staff user (and, with `roles`, only for one of those roles). */
export function RoleGate({ user, roles, children }: RoleGateProps) {
  const { role } = useRole(user)
  if (role === null) return null
  if (roles !== undefined && !roles.includes(role)) return null
  return <>{children}</>
}
