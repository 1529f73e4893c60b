// The two action styles of the event views: gold for XTS, green for BPC and the event itself.

export const GOLD_BUTTON =
  'border border-[#c8a030]/40 bg-[#c8a030]/15 text-[#c8a030] font-bold uppercase tracking-[1px] transition-[filter] duration-150 hover:brightness-125'

export const GREEN_BUTTON =
  'border border-[#16a34a]/40 bg-[#22c55e]/15 text-[#4ade80] font-bold uppercase tracking-[1px] transition-[filter] duration-150 hover:brightness-125'
