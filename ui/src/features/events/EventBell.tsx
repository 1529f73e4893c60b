import { CalendarClock, Clock, Sparkles, Trophy } from 'lucide-react'
import { useEffect, useId, useRef, useState, type ReactNode } from 'react'
import { formatCount } from '../../lib/format'
import { formatEventDate } from './formatEventDate'
import { RedeemBlock } from './RedeemBlock'
import { redeemBlockState } from './redeemBlock'
import { eventTitle, nextEventName, parseStats, type NextEvent, type RedeemCurrency, type SiteEvent, type SiteEventMe } from './records'
import { useRedeemAction } from './useRedeemAction'

export interface EventBellProps {
  event: SiteEvent | null
  nextEvent: NextEvent | null
  me: SiteEventMe | null
  onRedeem(currency: RedeemCurrency): Promise<unknown>
  onViewEvent(): void
}

const NO_STATS = parseStats(null)

function SectionHeading({ icon, label, className }: { icon: ReactNode; label: string; className: string }) {
  return (
    <div className="flex items-center gap-1.5">
      {icon}
      <h3 className={`text-[8px] font-bold tracking-[2px] uppercase ${className}`}>{label}</h3>
    </div>
  )
}

function CurrentEventSection({ event, me, redeem, onView }: {
  event: SiteEvent | null
  me: SiteEventMe | null
  redeem: ReturnType<typeof useRedeemAction>
  onView(): void
}) {
  const stats = me?.stats ?? NO_STATS
  const found = stats.found_count
  const total = me?.event_meta.total_collectibles ?? 0
  return (
    <section className="flex flex-col gap-2.5 border-b border-[#1a1a22] p-3">
      <SectionHeading
        icon={<Sparkles size={12} aria-hidden="true" className={event !== null ? 'text-[#4ade80]' : 'text-[#555]'} />}
        label="Aktuelles Event"
        className="text-[#4ade80]"
      />
      {event === null ? (
        <p className="text-[10px] text-[#777]">Aktuell läuft kein Event.</p>
      ) : (
        <>
          <div>
            <p className="text-[12px] font-bold text-white">{eventTitle(event, 'Event')}</p>
            {event.description !== null && <p className="mt-0.5 line-clamp-2 text-[10px] text-[#888]">{event.description}</p>}
          </div>
          {found > 0 && total > 0 && (
            <div className="flex items-center justify-between text-[10px]">
              <span className="text-[#888]">Fortschritt</span>
              <span className="font-bold text-[#4ade80]">
                {formatCount(found)}/{formatCount(total)}
              </span>
            </div>
          )}
          {(stats.total_xts > 0 || stats.total_bpc > 0) && (
            <div className="flex items-center gap-3 text-[10px] font-bold">
              {stats.total_xts > 0 && <span className="text-[#c8a030]">{`+${formatCount(stats.total_xts)} XTS`}</span>}
              {stats.total_bpc > 0 && <span className="text-[#4ade80]">{`+${formatCount(stats.total_bpc)} BPC`}</span>}
            </div>
          )}
          <RedeemBlock
            state={redeemBlockState(event, stats)}
            running={redeem.running}
            outcome={redeem.outcome}
            onRedeem={redeem.redeem}
            layout="popover"
          />
          <button
            type="button"
            onClick={onView}
            className="flex w-full cursor-pointer items-center justify-center gap-1.5 rounded-md border border-[#16a34a]/40 bg-[#22c55e]/15 px-3 py-1.5 text-[10px] font-bold tracking-[1px] text-[#4ade80] uppercase transition-colors duration-150 hover:bg-[#22c55e]/25"
          >
            <Trophy size={11} aria-hidden="true" />
            Event ansehen
          </button>
        </>
      )}
    </section>
  )
}

function NextEventSection({ next }: { next: NextEvent | null }) {
  const date = next !== null ? formatEventDate(next.starts_at) : ''
  return (
    <section className="flex flex-col gap-2 p-3">
      <SectionHeading icon={<Clock size={12} aria-hidden="true" className="text-[#777]" />} label="Nächstes Event" className="text-[#777]" />
      {next === null ? (
        <p className="text-[10px] text-[#777]">Noch kein weiteres Event geplant.</p>
      ) : (
        <div>
          <p className="text-[11px] font-bold text-[#ccc]">{nextEventName(next)}</p>
          {date !== '' && <p className="mt-0.5 text-[10px] text-[#777]">{date}</p>}
        </div>
      )}
    </section>
  )
}

/** The user bar's event button: green with a current event, grey with only a next one; its popover offers the redeem. */
export function EventBell({ event, nextEvent, me, onRedeem, onViewEvent }: EventBellProps) {
  const [open, setOpen] = useState(false)
  const redeem = useRedeemAction(onRedeem)
  const root = useRef<HTMLDivElement>(null)
  const popoverId = useId()

  // A mouse press anywhere outside the button and the popover closes it.
  useEffect(() => {
    if (!open) return
    const onPress = (press: MouseEvent) => {
      const inside = root.current
      if (inside !== null && press.target instanceof Node && inside.contains(press.target)) return
      setOpen(false)
    }
    document.addEventListener('mousedown', onPress)
    return () => document.removeEventListener('mousedown', onPress)
  }, [open])

  if (event === null && nextEvent === null) return null

  const current = event !== null
  const label = current ? 'Aktuelles Event' : 'Nächstes Event'
  const showBadge = current && me?.stats.redeemed !== true

  return (
    <div ref={root} className="relative">
      <button
        type="button"
        title={label}
        aria-label={label}
        aria-expanded={open}
        aria-controls={open ? popoverId : undefined}
        onClick={() => setOpen((was) => !was)}
        className={`relative flex h-[34px] w-[34px] cursor-pointer items-center justify-center rounded-md border transition-colors duration-150 ${
          current
            ? 'border-[#15803d]/40 bg-[#14532d]/20 text-[#4ade80] hover:bg-[#14532d]/30'
            : 'border-[#2a2a35] bg-black/20 text-[#777] hover:text-[#bbb]'
        }`}
      >
        {current ? <Sparkles size={15} aria-hidden="true" /> : <CalendarClock size={15} aria-hidden="true" />}
        {showBadge && (
          <span
            className="absolute -top-[3px] -right-[3px] flex h-[14px] min-w-[14px] items-center justify-center rounded-full bg-[#4ade80] px-1 text-[8px] leading-none font-bold text-black shadow-[0_0_6px_rgba(74,222,128,0.8)]"
          >
            1
          </span>
        )}
      </button>

      {open && (
        <div
          id={popoverId}
          role="dialog"
          aria-label="Events"
          className="absolute top-[calc(100%+4px)] right-0 z-50 w-[300px] overflow-hidden rounded-lg border border-[#2a2a35] bg-[#0d0d10] shadow-2xl"
        >
          <CurrentEventSection
            event={event}
            me={me}
            redeem={redeem}
            onView={() => {
              setOpen(false)
              onViewEvent()
            }}
          />
          <NextEventSection next={nextEvent} />
        </div>
      )}
    </div>
  )
}
