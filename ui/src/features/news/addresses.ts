// The community site's news pages, and opening them outside the launcher.
import { SITE_ORIGIN } from '../../config'
import { openInSystemBrowser } from '../../lib/browser'

/** The news archive on the community site. */
export function archiveUrl(): string {
  return `${SITE_ORIGIN}/news`
}

/** One article on the community site. A text id is encoded, so it stays one path segment under /news/. */
export function articleUrl(id: number | string): string {
  return `${SITE_ORIGIN}/news/${typeof id === 'number' ? String(id) : encodeURIComponent(id)}`
}

/**
 * Opens a news page in the system browser; when the shell refuses or fails, asks the web view for a new window
 * instead. Nothing is shown to the user either way.
 */
export function openNewsPage(url: string): void {
  openInSystemBrowser(url).catch(() => {
    window.open(url, '_blank')
  })
}
