import { MessageSquare } from 'lucide-react'
import { useCallback, useEffect, useId, useRef, useState } from 'react'
import { DROPDOWN_HEIGHT, dropdownHeight } from './dropdownHeight'
import { ShoutboxPanel, type ShoutboxProps } from './ShoutboxPanel'

/** The user bar's shoutbox button with its drop-down panel. */
export function ShoutboxPopover(props: ShoutboxProps) {
  const [open, setOpen] = useState(false)
  const [height, setHeight] = useState(DROPDOWN_HEIGHT)
  const root = useRef<HTMLDivElement>(null)
  const button = useRef<HTMLButtonElement>(null)
  const panelId = useId()

  // A mouse press anywhere outside the button and the drop-down closes it.
  useEffect(() => {
    if (!open) return
    const onPress = (event: MouseEvent) => {
      const inside = root.current
      if (inside !== null && event.target instanceof Node && inside.contains(event.target)) return
      setOpen(false)
    }
    document.addEventListener('mousedown', onPress)
    return () => document.removeEventListener('mousedown', onPress)
  }, [open])

  // The drop-down ends above the window's bottom edge: measured as it opens (so that the panel's first scroll to
  // the newest message already sees its final height) and whenever the window resizes while it is open.
  const measure = useCallback(() => {
    const bottom = button.current?.getBoundingClientRect().bottom ?? 0
    setHeight(dropdownHeight(bottom, window.innerHeight))
  }, [])

  useEffect(() => {
    if (!open) return
    window.addEventListener('resize', measure)
    return () => window.removeEventListener('resize', measure)
  }, [open, measure])

  const toggle = () => {
    if (!open) measure()
    setOpen(!open)
  }

  return (
    <div ref={root} className="relative">
      <button
        ref={button}
        type="button"
        title="Shoutbox"
        aria-label="Shoutbox"
        aria-expanded={open}
        aria-controls={open ? panelId : undefined}
        onClick={toggle}
        className={`flex h-[34px] w-[34px] cursor-pointer items-center justify-center rounded-md border transition-colors duration-150 ${
          open
            ? 'border-[#15803d]/40 bg-[#14532d]/20 text-[#4ade80]'
            : 'border-[#2a2a35] bg-black/20 text-[#777] hover:text-[#bbb]'
        }`}
      >
        <MessageSquare size={15} aria-hidden="true" />
      </button>

      {open && (
        <div
          id={panelId}
          role="dialog"
          aria-label="Shoutbox"
          style={{ height }}
          className="absolute top-[calc(100%+4px)] right-0 z-50 w-[360px]"
        >
          <ShoutboxPanel {...props} />
        </div>
      )}
    </div>
  )
}
