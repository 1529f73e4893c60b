// The looks the staff ticket view shares.

/** A panel: dark fill, a thin border, slightly rounded corners. */
export const PANEL = 'rounded-[6px] border border-[#1e1e26] bg-[#0d0d10]'
