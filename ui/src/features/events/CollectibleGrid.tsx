import { formatCount } from '../../lib/format'
import { rarityStyle } from './rarity'
import type { Collectible, FoundItem } from './records'

/** The found entry of a collectible: the item with the same `id`, or undefined. */
export function foundItemOf(collectible: Collectible, items: readonly FoundItem[]): FoundItem | undefined {
  return items.find((item) => item.id === collectible.id)
}

function CollectibleCard({ collectible, found }: { collectible: Collectible; found: FoundItem | undefined }) {
  const style = rarityStyle(collectible.rarity)
  const card = found !== undefined ? `${style.cardBackground} ${style.cardBorder}` : 'border-[#181820] bg-[#0d0d10] opacity-50'
  return (
    <li
      data-found={found !== undefined}
      className={`flex flex-col items-center gap-1 rounded-lg border p-3 text-center ${card}`}
    >
      <span aria-hidden="true" className={`text-[28px] leading-none ${found === undefined ? 'grayscale' : ''}`}>
        {collectible.icon_emoji ?? '❓'}
      </span>
      <span className={`text-[10px] font-bold ${found !== undefined ? 'text-white' : 'text-[#555]'}`}>{collectible.name}</span>
      <span className={`text-[8px] font-bold tracking-[1px] uppercase ${style.labelColor}`}>{style.label}</span>
      {(collectible.xts_reward > 0 || collectible.bpc_reward > 0) && (
        <span className="flex gap-2 text-[8px] font-bold">
          {collectible.xts_reward > 0 && <span className="text-[#c8a030]">{`+${formatCount(collectible.xts_reward)} XTS`}</span>}
          {collectible.bpc_reward > 0 && <span className="text-[#4ade80]">{`+${formatCount(collectible.bpc_reward)} BPC`}</span>}
        </span>
      )}
      {found !== undefined && found.claim_count > 1 && (
        <span className="text-[8px] text-[#666]">{`×${formatCount(found.claim_count)}`}</span>
      )}
    </li>
  )
}

/** One card per collectible of the event, in reply order; found ones in their rarity's colours. */
export function CollectibleGrid({ collectibles, items }: { collectibles: Collectible[]; items: FoundItem[] }) {
  return (
    <ul className="grid grid-cols-4 gap-3">
      {collectibles.map((collectible, index) => (
        <CollectibleCard key={`${index}:${collectible.id}`} collectible={collectible} found={foundItemOf(collectible, items)} />
      ))}
    </ul>
  )
}
