import { Minus, Settings, Wrench, X } from 'lucide-react'
import { useLayoutEffect, useRef, useState, type RefObject } from 'react'
import { logFailure } from '../../api'
import { emblemUrl } from '../../assets'
import { RoleGate } from '../../components/ui'
import { staffRoleOf } from '../../lib/roles'
import type { User } from '../../lib/user'
import { close, minimize, onDragRegionMouseDown } from '../../native/window'
import { NAV_ITEMS, type ActiveNav } from './navItems'

export interface TitleBarProps {
  activeNav: ActiveNav
  setActiveNav(key: ActiveNav): void
  onOpenSettings(): void
  /** Votes available now; the vote entry shows a counter above 0. */
  voteCount?: number
  user: User | null
}

const ENTRY =
  'relative flex h-16 shrink-0 cursor-pointer items-center gap-2 border-b-2 text-[13px] font-bold tracking-[2.5px] ' +
  'whitespace-nowrap uppercase transition-colors duration-150'
// The entries' side insets; the narrower form only where the full one would not fit (a narrow window, wide fonts).
const INSETS = 24
const COMPACT_INSETS = 16
const ENTRY_IDLE = 'border-transparent text-[#777] hover:text-[#ccc]'
const WINDOW_BUTTON = 'cursor-pointer text-[#666] transition-colors duration-150'

/**
 * Whether the entries of `nav` need the narrower insets: their width at full insets exceeds the room that the bar
 * leaves between its other groups. Measured again whenever the bar's size or the number of entries changes.
 */
export function useCompactEntries(nav: RefObject<HTMLElement | null>, entryCount: number): boolean {
  const [compact, setCompact] = useState(false)
  const compactNow = useRef(false)
  useLayoutEffect(() => {
    const element = nav.current
    const bar = element?.parentElement
    if (element === null || bar === null || bar === undefined) return
    const measure = () => {
      const style = getComputedStyle(bar)
      let room = bar.clientWidth - (parseFloat(style.paddingLeft) || 0) - (parseFloat(style.paddingRight) || 0)
      for (const group of Array.from(bar.children)) {
        if (group !== element) room -= (group as HTMLElement).offsetWidth + (parseFloat(style.columnGap) || 0)
      }
      let width = 0
      for (const child of Array.from(element.children)) width += (child as HTMLElement).offsetWidth
      if (compactNow.current) width += element.children.length * 2 * (INSETS - COMPACT_INSETS)
      const next = room > 0 && width > room
      compactNow.current = next
      setCompact(next)
    }
    measure()
    if (typeof ResizeObserver === 'undefined') return
    const observer = new ResizeObserver(measure)
    observer.observe(bar)
    return () => observer.disconnect()
  }, [nav, entryCount])
  return compact
}

function minimizeWindow() {
  minimize().catch((error: unknown) => logFailure('Window minimize failed:', error))
}

function closeWindow() {
  close().catch((error: unknown) => logFailure('Window close failed:', error))
}

/**
 * The bar across the top of the portal. Its own surface is the window's drag area: a press there moves the window,
 * a double press maximizes or restores it; presses on the emblem, the navigation and the buttons do not.
 */
export function TitleBar({ activeNav, setActiveNav, onOpenSettings, voteCount = 0, user }: TitleBarProps) {
  const nav = useRef<HTMLElement>(null)
  const compact = useCompactEntries(nav, NAV_ITEMS.length + (staffRoleOf(user) !== null ? 1 : 0))
  const entry = `${ENTRY} ${compact ? 'px-4' : 'px-6'}`
  return (
    <div
      data-drag-region=""
      onMouseDown={onDragRegionMouseDown}
      className="flex h-16 items-center gap-8 bg-[linear-gradient(to_right,rgba(0,0,0,0.85),rgba(0,0,0,0.2)_5%,transparent)] px-6"
    >
      <img src={emblemUrl} alt="QUINTARA" draggable={false} className="h-9 w-auto shrink-0" />
      <nav ref={nav} className="flex h-16 min-w-0 items-stretch overflow-hidden">
        {NAV_ITEMS.map(({ icon: Icon, label, key, isVote }) => {
          const active = activeNav === key
          const showCount = isVote === true && voteCount > 0
          return (
            <button
              key={key}
              type="button"
              aria-current={active ? 'page' : undefined}
              onClick={() => setActiveNav(key)}
              className={`${entry} ${active ? 'border-[#4ade80] text-white' : ENTRY_IDLE}`}
            >
              <Icon size={15} aria-hidden="true" className={showCount && !active ? 'text-[#4ade80]' : undefined} />
              {label}
              {showCount && (
                <span
                  data-testid="vote-count"
                  className="absolute top-[14px] right-2 flex h-[15px] min-w-[15px] items-center justify-center rounded-full bg-[#4ade80] px-1 text-[8px] leading-none font-bold tracking-normal text-black shadow-[0_0_6px_rgba(74,222,128,0.8)]"
                >
                  {voteCount}
                </span>
              )}
            </button>
          )
        })}
        <RoleGate user={user}>
          <button
            type="button"
            aria-current={activeNav === 'GM Panel' ? 'page' : undefined}
            onClick={() => setActiveNav('GM Panel')}
            className={`${entry} ${activeNav === 'GM Panel' ? 'border-[#e879f9] text-[#f0abfc]' : ENTRY_IDLE}`}
          >
            <Wrench size={15} aria-hidden="true" />
            GM Panel
          </button>
        </RoleGate>
      </nav>
      <div className="ml-auto flex shrink-0 items-center gap-4">
        <button
          type="button"
          aria-label="Einstellungen"
          onClick={onOpenSettings}
          className={`${WINDOW_BUTTON} hover:text-white`}
        >
          <Settings size={18} aria-hidden="true" />
        </button>
        <div aria-hidden="true" className="mr-1 h-5 w-px bg-[#333]" />
        <button type="button" aria-label="Minimieren" onClick={minimizeWindow} className={`${WINDOW_BUTTON} hover:text-white`}>
          <Minus size={16} aria-hidden="true" />
        </button>
        <button type="button" aria-label="Schließen" onClick={closeWindow} className={`${WINDOW_BUTTON} hover:text-[#f87171]`}>
          <X size={16} aria-hidden="true" />
        </button>
      </div>
    </div>
  )
}
