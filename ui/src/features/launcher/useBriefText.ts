import { useCallback, useEffect, useRef, useState } from 'react'

/** How long a failure text stays beside the control that was pressed. */
export const FAILURE_TEXT_MS = 5000

export interface BriefText {
  /** The text shown, or null. */
  text: string | null
  /** Shows `text` for FAILURE_TEXT_MS, replacing any text shown. */
  show(text: string): void
  /** Removes the text at once (a new press of the control). */
  clear(): void
}

/**
 * A text that shows for a while and then goes. Each `show` starts its own period; a period that ends after a
 * later `show` or `clear` leaves the newer state alone.
 */
export function useBriefText(): BriefText {
  const [text, setText] = useState<string | null>(null)
  const timer = useRef<number | null>(null)

  const stopTimer = useCallback(() => {
    if (timer.current !== null) window.clearTimeout(timer.current)
    timer.current = null
  }, [])

  const show = useCallback(
    (next: string) => {
      stopTimer()
      setText(next)
      timer.current = window.setTimeout(() => {
        timer.current = null
        setText(null)
      }, FAILURE_TEXT_MS)
    },
    [stopTimer],
  )

  const clear = useCallback(() => {
    stopTimer()
    setText(null)
  }, [stopTimer])

  useEffect(() => stopTimer, [stopTimer])

  return { text, show, clear }
}
