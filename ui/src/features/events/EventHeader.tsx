import type { ReactNode } from 'react'
import { formatCount } from '../../lib/format'
import { progressLine, progressPercent } from './progress'
import { RedeemBlock } from './RedeemBlock'
import { redeemBlockState } from './redeemBlock'
import { eventTitle, type SiteEvent, type SiteEventMe } from './records'
import type { RedeemAction } from './useRedeemAction'

const CARD_BACKGROUND = 'linear-gradient(135deg, #0a1f0a 0%, #0d2a12 60%, #081a10 100%)'
const CARD_GLOW = 'radial-gradient(ellipse at right, rgba(74,222,128,0.6), transparent 70%)'

function Figure({ value, label, valueClass }: { value: ReactNode; label: string; valueClass: string }) {
  return (
    <div className="flex flex-col items-center">
      <span className={`text-[18px] leading-tight font-bold ${valueClass}`}>{value}</span>
      <span className="text-[8px] tracking-[1.5px] text-[#666] uppercase">{label}</span>
    </div>
  )
}

/** The events page's card: title, totals, progress and the redeem block. */
export function EventHeader({ event, record, redeem }: { event: SiteEvent; record: SiteEventMe; redeem: RedeemAction }) {
  const { stats } = record
  const total = record.collectibles.length
  const percent = progressPercent(stats.found_count, total)
  return (
    <section
      aria-label="Aktuelles Event"
      className="relative flex shrink-0 flex-col gap-4 overflow-hidden rounded-lg border border-[#14532d]/30 p-5"
      style={{ background: CARD_BACKGROUND }}
    >
      <div aria-hidden="true" className="pointer-events-none absolute inset-y-0 right-0 w-[300px] opacity-10" style={{ background: CARD_GLOW }} />
      <div className="relative flex items-start justify-between gap-6">
        <div className="min-w-0">
          <p className="text-[8px] font-bold tracking-[2.5px] text-[#4ade80] uppercase">Aktuelles Event</p>
          <h2 className="mt-1 text-[20px] font-bold text-white">{eventTitle(event)}</h2>
          {event.description !== null && <p className="mt-1 max-w-[500px] text-[11px] text-[#888]">{event.description}</p>}
        </div>
        <div className="flex shrink-0 items-start gap-6">
          {stats.total_xts > 0 && <Figure value={formatCount(stats.total_xts)} label="XTS gesammelt" valueClass="text-[#c8a030]" />}
          {stats.total_bpc > 0 && <Figure value={formatCount(stats.total_bpc)} label="BPC gesammelt" valueClass="text-[#4ade80]" />}
          <Figure
            value={
              <>
                {formatCount(stats.found_count)}
                <span className="text-[#555]">/{formatCount(total)}</span>
              </>
            }
            label="Gefunden"
            valueClass="text-white"
          />
        </div>
      </div>
      <div className="relative flex flex-col gap-1.5">
        <div
          role="progressbar"
          aria-label="Fortschritt"
          aria-valuemin={0}
          aria-valuemax={100}
          aria-valuenow={percent}
          className="h-[6px] overflow-hidden rounded-full bg-[#1a2a1a]"
        >
          <div
            className="h-full rounded-full bg-gradient-to-r from-[#16a34a] to-[#4ade80] transition-[width] duration-500"
            style={{ width: `${percent}%` }}
          />
        </div>
        <p className="text-[9px] text-[#555]">{progressLine(percent)}</p>
      </div>
      <div className="relative">
        <RedeemBlock
          state={redeemBlockState(event, stats)}
          running={redeem.running}
          outcome={redeem.outcome}
          onRedeem={redeem.redeem}
          layout="page"
        />
      </div>
    </section>
  )
}
