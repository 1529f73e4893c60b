// The native file chooser, through the dialog plugin.
import { invoke } from './core'

export interface DialogFilter {
  name: string
  /** Extensions without the dot, e.g. ["exe"]. */
  extensions: string[]
}

export interface OpenDialogOptions {
  /** Pick a folder instead of a file. */
  directory?: boolean
  filters?: DialogFilter[]
  title?: string
}

/** Lets the user pick one file or folder; resolves with its path, or null when the dialog was cancelled. */
export function open(options: OpenDialogOptions = {}): Promise<string | null> {
  return invoke<string | null>('plugin:dialog|open', {
    options: {
      multiple: false,
      directory: options.directory ?? false,
      filters: options.filters ?? [],
      ...(options.title !== undefined ? { title: options.title } : {}),
    },
  })
}
