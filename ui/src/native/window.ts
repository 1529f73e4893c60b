// Control of the frameless window "main": minimize, close, and the title bar's drag area.
import type { MouseEvent as ReactMouseEvent } from 'react'
import { invoke } from './core'

export const MAIN_WINDOW = 'main'

export function minimize(label = MAIN_WINDOW): Promise<void> {
  return invoke<void>('plugin:window|minimize', { label })
}

export function close(label = MAIN_WINDOW): Promise<void> {
  return invoke<void>('plugin:window|close', { label })
}

/** Starts moving the window with the pointer (call on a primary-button press). */
export function startDragging(label = MAIN_WINDOW): Promise<void> {
  return invoke<void>('plugin:window|start_dragging', { label })
}

/** Maximizes the window, or restores it when it is maximized. */
export function toggleMaximize(label = MAIN_WINDOW): Promise<void> {
  return invoke<void>('plugin:window|internal_toggle_maximize', { label })
}

/**
 * Mouse-down handler for a drag area: a primary-button press on the element's own surface (not on a child)
 * starts moving the window, a double press toggles maximize. Failures go to the console.
 */
export function onDragRegionMouseDown(event: ReactMouseEvent<HTMLElement> | MouseEvent): void {
  if (event.button !== 0 || event.target !== event.currentTarget) return
  const action = event.detail === 2 ? toggleMaximize() : startDragging()
  action.catch((error: unknown) => console.error('Window drag failed:', error))
}
