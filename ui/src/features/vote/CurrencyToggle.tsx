import type { VoteCurrency } from './records'

const CHOSEN: Record<VoteCurrency, string> = {
  xts: 'border-[#2a5a18] bg-[#1a3a10] text-[#6ee84a]',
  bpc: 'border-[#221a5a] bg-[#14103a] text-[#9880f0]',
}
const OTHER = 'border-[#1e1e26] bg-transparent text-[#999] hover:text-[#888]'

const CURRENCIES: readonly VoteCurrency[] = ['xts', 'bpc']

/** "Belohnung als:" with one toggle per currency; a press chooses it. */
export function CurrencyToggle({ chosen, onChoose }: { chosen: VoteCurrency; onChoose(currency: VoteCurrency): void }) {
  return (
    <div className="flex items-center gap-2">
      <span className="text-[9px] tracking-[2px] text-[#999] uppercase">Belohnung als:</span>
      {CURRENCIES.map((currency) => (
        <button
          key={currency}
          type="button"
          aria-pressed={currency === chosen}
          onClick={() => onChoose(currency)}
          className={`cursor-pointer rounded border px-3 py-[5px] text-[9px] font-bold tracking-[1.5px] uppercase transition-colors duration-150 ${currency === chosen ? CHOSEN[currency] : OTHER}`}
        >
          {currency.toUpperCase()}
        </button>
      ))}
    </div>
  )
}
