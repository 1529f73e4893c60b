export { useDashboard } from './useDashboard'
export type { DashboardState } from './useDashboard'
