// Ending and restarting the launcher, through the process plugin.
import { invoke } from './core'

export function exit(code = 0): Promise<void> {
  return invoke<void>('plugin:process|exit', { code })
}

/** Starts the launcher again and ends the running one. */
export function restart(): Promise<void> {
  return invoke<void>('plugin:process|restart')
}
