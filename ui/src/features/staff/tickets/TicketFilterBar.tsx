import { TICKET_STATUS, TICKET_STATUS_KEYS } from '../../support'
import type { TicketFilter } from './ticketQueue'

/** "Alle", then the statuses with their labels in table order. */
export const TICKET_FILTERS: { filter: TicketFilter; label: string }[] = [
  { filter: 'all', label: 'Alle' },
  ...TICKET_STATUS_KEYS.map((status) => ({ filter: status, label: TICKET_STATUS[status].label })),
]

export interface TicketFilterBarProps {
  filter: TicketFilter
  onChange(filter: TicketFilter): void
}

/** The filter row; choosing a filter only changes what the list shows. */
export function TicketFilterBar({ filter, onChange }: TicketFilterBarProps) {
  return (
    <div role="group" aria-label="Filter" className="flex shrink-0 flex-wrap gap-2">
      {TICKET_FILTERS.map((entry) => {
        const chosen = entry.filter === filter
        return (
          <button
            key={entry.filter}
            type="button"
            aria-pressed={chosen}
            data-filter={entry.filter}
            onClick={() => onChange(entry.filter)}
            className={`cursor-pointer rounded-[6px] border px-3 py-1.5 text-[9px] tracking-[1px] uppercase transition-colors duration-150 ${
              chosen ? 'border-[#e879f9]/40 bg-[#e879f9]/10 text-[#f0abfc]' : 'border-[#1e1e26] text-[#777] hover:text-[#bbb]'
            }`}
          >
            {entry.label}
          </button>
        )
      })}
    </div>
  )
}
