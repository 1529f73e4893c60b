// Where the reader is on each level of the forum. The levels scroll in the nearest scrolling ancestor of the view
// (App's main area). A level entered from the one above starts at its top; a level gone back to shows the place it
// was left at; anything else (a load, a reply, a like) leaves the position alone.
import { useCallback, useLayoutEffect, useRef, type RefObject } from 'react'
import type { ForumView } from './useForum'

const DEPTH: Record<ForumView, number> = { index: 0, threads: 1, thread: 2 }

/** The nearest ancestor of `element` that scrolls its content, else the document's scrolling element. */
export function scrollContainerOf(element: Element | null): Element {
  for (let at = element?.parentElement ?? null; at !== null; at = at.parentElement) {
    const { overflowY } = getComputedStyle(at)
    if (overflowY === 'auto' || overflowY === 'scroll') return at
  }
  // Not every DOM has the document's scrolling element.
  return document.scrollingElement ?? document.documentElement
}

/**
 * Keeps the reader's place per level for the view rooted at `root`, which shows `view`. The returned function is
 * called just before the view goes one level deeper: it notes the place on the level being left.
 */
export function useReaderPlace(view: ForumView, root: RefObject<HTMLElement | null>): () => void {
  const places = useRef<Partial<Record<ForumView, number>>>({})
  const shown = useRef(view)

  const noteLeaving = useCallback(() => {
    places.current[shown.current] = scrollContainerOf(root.current).scrollTop
  }, [root])

  // Before the new level is painted.
  useLayoutEffect(() => {
    const before = shown.current
    shown.current = view
    if (before === view) return
    scrollContainerOf(root.current).scrollTop = DEPTH[view] > DEPTH[before] ? 0 : (places.current[view] ?? 0)
  }, [view, root])

  return noteLeaving
}
