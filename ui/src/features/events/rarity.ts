// The rarities of collectibles: the card colours and German labels of the events page.

export interface RarityStyle {
  label: string
  /** Tailwind classes of a found card's background and border, and of the label's colour. */
  cardBackground: string
  cardBorder: string
  labelColor: string
}

export const RARITY_STYLES = {
  legendary: { label: 'Legendär', cardBackground: 'bg-[#7c2d12]/20', cardBorder: 'border-[#ea580c]/50', labelColor: 'text-[#fb923c]' },
  epic: { label: 'Episch', cardBackground: 'bg-[#581c87]/20', cardBorder: 'border-[#9333ea]/50', labelColor: 'text-[#c084fc]' },
  rare: { label: 'Selten', cardBackground: 'bg-[#1e3a8a]/20', cardBorder: 'border-[#2563eb]/50', labelColor: 'text-[#60a5fa]' },
  uncommon: {
    label: 'Ungewöhnlich',
    cardBackground: 'bg-[#14532d]/20',
    cardBorder: 'border-[#16a34a]/50',
    labelColor: 'text-[#4ade80]',
  },
  common: { label: 'Gewöhnlich', cardBackground: 'bg-[#141418]', cardBorder: 'border-[#1e1e26]', labelColor: 'text-[#777777]' },
} as const satisfies Record<string, RarityStyle>

export type Rarity = keyof typeof RARITY_STYLES

/** The row of a rarity; any value that is not a key of the table gets the "common" row. */
export function rarityStyle(rarity: string): RarityStyle {
  return Object.hasOwn(RARITY_STYLES, rarity) ? RARITY_STYLES[rarity as Rarity] : RARITY_STYLES.common
}
