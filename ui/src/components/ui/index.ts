export { RoleBadge } from './RoleBadge'
export { RoleGate } from './RoleGate'
export type { RoleGateProps } from './RoleGate'
