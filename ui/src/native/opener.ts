// Opening addresses and files with the system, through the opener plugin.
import { invoke } from './core'

/** Opens a mailto:, tel:, http: or https: address in the system's handler (the browser for web pages). */
export function openUrl(url: string): Promise<void> {
  return invoke<void>('plugin:opener|open_url', { url })
}

/** Shows the file or folder `path` in the system's file manager. */
export function revealItemInDir(path: string): Promise<void> {
  return invoke<void>('plugin:opener|reveal_item_in_dir', { path })
}
