// Events from native code ("download-progress", ...), through the event plugin.
import { invoke, transformCallback, unregisterCallback } from './core'

/** One delivered event: its name, the id of the listener that receives it, and the payload. */
export interface Event<T> {
  event: string
  id: number
  payload: T
}

export type EventCallback<T> = (event: Event<T>) => void

/** Stops a listener. Calling it again does nothing. */
export type UnlistenFn = () => void

/**
 * Listens for `event` emitted to any target. Resolves, once the shell has registered the listener, with the
 * function that removes it again.
 */
export async function listen<T>(event: string, handler: EventCallback<T>): Promise<UnlistenFn> {
  let active = true
  const callbackId = transformCallback<Event<T>>((delivered) => {
    if (active) handler(delivered)
  })
  let eventId: number
  try {
    eventId = await invoke<number>('plugin:event|listen', {
      event,
      target: { kind: 'Any' },
      handler: callbackId,
    })
  } catch (error) {
    unregisterCallback(callbackId)
    throw error
  }
  return () => {
    if (!active) return
    active = false
    // Events already queued for this listener are ignored by the flag above; the callback itself is dropped
    // once the shell has removed the listener.
    invoke<void>('plugin:event|unlisten', { event, eventId })
      .catch((error: unknown) => console.error('Event unlisten failed:', error))
      .finally(() => unregisterCallback(callbackId))
  }
}

/** Like listen, but the listener removes itself after the first event. */
export async function once<T>(event: string, handler: EventCallback<T>): Promise<UnlistenFn> {
  let unlisten: UnlistenFn | undefined
  let fired = false
  unlisten = await listen<T>(event, (delivered) => {
    if (fired) return
    fired = true
    unlisten?.()
    handler(delivered)
  })
  if (fired) unlisten()
  return unlisten
}

/** Emits `event` with `payload` to every listener (pages and native). */
export async function emit<T>(event: string, payload?: T): Promise<void> {
  await invoke<void>('plugin:event|emit', payload === undefined ? { event } : { event, payload })
}
