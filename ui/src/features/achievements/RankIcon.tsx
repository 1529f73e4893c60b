import { Crown, Medal } from 'lucide-react'

export interface RankIconProps {
  rank: number
}

/** The first three places as a crown and two medals; any other place as its number. */
export function RankIcon({ rank }: RankIconProps) {
  if (rank === 1) return <Crown size={14} aria-hidden="true" className="text-[#fcd34d]" />
  if (rank === 2) return <Medal size={14} aria-hidden="true" className="text-[#bbbbbb]" />
  if (rank === 3) return <Medal size={14} aria-hidden="true" className="text-[#b45309]" />
  return <span className="inline-block w-[14px] text-center text-[11px] font-bold text-[#666]">{rank}</span>
}
