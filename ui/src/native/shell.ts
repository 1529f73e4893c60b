// The shell plugin's open: hands a web, mail or telephone address to the system.
import { invoke } from './core'

export function open(path: string): Promise<void> {
  return invoke<void>('plugin:shell|open', { path })
}
