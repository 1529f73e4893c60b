// Room at the bottom of a scrolling area for a box that floats over its lower edge (fixed to the window), so that
// nothing at the area's end (a reply bar, the last row of a list) lies under that box.
import { useLayoutEffect, useState, type RefObject } from 'react'

/** The space left between the area's content and the floating box's top edge. */
export const ROOM_GAP_PX = 12

/**
 * While `shown`, the bottom padding `area` needs so that its content ends `ROOM_GAP_PX` above the top edge of the
 * box inside `floating` (a wrapper without a box of its own, holding the fixed element); null otherwise, or when
 * the box does not reach into the area. Measured again whenever either changes size or the window is resized.
 */
export function useRoomBelow(
  area: RefObject<HTMLElement | null>,
  floating: RefObject<HTMLElement | null>,
  shown: boolean,
): number | null {
  const [room, setRoom] = useState<number | null>(null)

  useLayoutEffect(() => {
    const areaElement = area.current
    const box = floating.current?.firstElementChild ?? null
    if (!shown || areaElement === null || box === null) {
      setRoom(null)
      return
    }
    const measure = () => {
      const overlap = areaElement.getBoundingClientRect().bottom - box.getBoundingClientRect().top
      setRoom(overlap > 0 ? Math.ceil(overlap + ROOM_GAP_PX) : null)
    }
    measure()
    const observer = typeof ResizeObserver === 'function' ? new ResizeObserver(measure) : null
    observer?.observe(areaElement)
    observer?.observe(box)
    window.addEventListener('resize', measure)
    return () => {
      observer?.disconnect()
      window.removeEventListener('resize', measure)
    }
  }, [area, floating, shown])

  return room
}
