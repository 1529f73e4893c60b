// The launcher's self-update: the check at start, the offer strip and the install.
export { UpdateBanner } from './UpdateBanner'
export type { UpdateBannerProps } from './UpdateBanner'
export { useUpdater } from './useUpdater'
export type { CheckStatus, UpdateInfo, Updater } from './useUpdater'
