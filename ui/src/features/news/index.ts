// The news view: the once-per-run load, the home view's cards and opening addresses in the system browser.
export { openInSystemBrowser } from '../../lib/browser'
export { NewsPanel } from './NewsPanel'
export type { NewsPanelProps } from './NewsPanel'
export type { NewsItem } from './records'
export { useNews } from './useNews'
export type { NewsState } from './useNews'
