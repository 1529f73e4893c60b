// The forum's shared looks: cards, hoverable rows, the primary action button and the text inputs.

export const CARD = 'rounded-lg border border-[#181820] bg-[#0d0d10]'

/** A card that answers the pointer; its children style themselves through `group-hover:`. */
export const HOVER_ROW =
  'group flex w-full cursor-pointer items-center rounded-lg border border-[#181820] bg-[#0d0d10] text-left ' +
  'transition-colors duration-150 hover:border-[#2a2a35] hover:bg-[#111115]'

export const PRIMARY_BUTTON =
  'flex cursor-pointer items-center gap-1.5 rounded-lg border border-[#2a5a18] bg-[#1a3a10] px-4 py-2 ' +
  'text-[10px] font-bold tracking-[1.5px] text-[#6ee84a] uppercase transition-all duration-150 ' +
  'hover:brightness-125 disabled:cursor-default disabled:opacity-50 disabled:hover:brightness-100'

export const TEXT_INPUT =
  'w-full rounded-lg border border-[#2a2a35] bg-[#141418] px-3 py-2 text-white outline-none ' +
  'transition-colors duration-150 placeholder:text-[#444] focus:border-[#c8a030]/60'

export const BACK_BUTTON =
  'flex shrink-0 cursor-pointer items-center text-[#666] transition-colors duration-150 hover:text-white'

/** The centred one-line state of a list: loading, or nothing to show. */
export const LIST_NOTE = 'text-center text-[11px]'
