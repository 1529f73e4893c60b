// The looks the support views share.

/** A panel: dark fill, a thin border, slightly rounded corners. */
export const PANEL = 'rounded-[6px] border border-[#1e1e26] bg-[#0d0d10]'

/** A text field of the support views. */
export const TEXT_FIELD =
  'min-w-0 flex-1 rounded-[6px] border border-[#222] bg-[#15151b] px-3 py-2 text-[11px] text-[#ddd] outline-none transition-colors duration-150 placeholder:text-[#555] focus:border-[#4ade80]/40'
