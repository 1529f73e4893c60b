import { formatCount } from '../../../lib/format'
import { PANEL } from './styles'
import type { TicketCounts } from './ticketQueue'

const TILES: { label: string; key: keyof TicketCounts; valueClass: string }[] = [
  { label: 'Offen', key: 'open', valueClass: 'text-[#e8e0c8]' },
  { label: 'In Bearbeitung', key: 'inProgress', valueClass: 'text-[#f0abfc]' },
  { label: 'Gesamt', key: 'total', valueClass: 'text-[#aaa]' },
]

/** Three tiles: open, in progress and all tickets held. */
export function TicketCounters({ counts }: { counts: TicketCounts }) {
  return (
    <dl aria-label="Ticketzahlen" className="grid shrink-0 grid-cols-3 gap-3">
      {TILES.map(({ label, key, valueClass }) => (
        <div key={key} data-counter={key} className={`${PANEL} flex flex-col px-4 py-3`}>
          <dt className="mb-1 text-[8px] tracking-[1.5px] text-[#666] uppercase">{label}</dt>
          <dd className={`text-[20px] leading-tight font-bold ${valueClass}`}>{formatCount(counts[key])}</dd>
        </div>
      ))}
    </dl>
  )
}
