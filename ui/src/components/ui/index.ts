export { ErrorBox } from './ErrorBox'
export { RoleBadge } from './RoleBadge'
export { RoleGate } from './RoleGate'
export type { RoleGateProps } from './RoleGate'
