// How tall the drop-down may be: its full height where there is room, else the room left under the button.

export const DROPDOWN_HEIGHT = 440
/** Space between the button and the drop-down. */
export const DROPDOWN_GAP = 4
/** Space kept free between the drop-down and the window's bottom edge. */
export const WINDOW_MARGIN = 8

/** The drop-down's height for a button whose bottom edge is `buttonBottom` px down a window `windowHeight` high. */
export function dropdownHeight(buttonBottom: number, windowHeight: number): number {
  const room = windowHeight - buttonBottom - DROPDOWN_GAP - WINDOW_MARGIN
  return Math.max(0, Math.min(DROPDOWN_HEIGHT, Math.floor(room)))
}
