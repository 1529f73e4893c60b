// Opening community pages and vote sites in the system browser.
import { open } from '../native/shell'

/**
 * Hands `url` to the system browser through the shell plugin's open (no program named). Resolves once the shell
 * has accepted it; rejects when the shell refuses (an address outside its allowed schemes) or fails.
 */
export function openInSystemBrowser(url: string): Promise<void> {
  return open(url)
}
