// The looks the staff panel's pieces share. Class names are written out whole, so that the style sheet build
// finds them.

/** A panel: dark fill, a thin border, slightly rounded corners. */
export const PANEL = 'rounded-[6px] border border-[#1e1e26] bg-[#0d0d10]'

/** A text field of the account cards' forms, without its focus colour. */
const CARD_FIELD =
  'w-full min-w-0 rounded-[4px] border border-[#222] bg-[#15151b] px-2 py-1.5 text-[10px] text-[#ddd] outline-none transition-colors duration-150 placeholder:text-[#555] aria-[invalid=true]:border-[#f87171]/60'

/** The forms of a card, each with its own colour: the ban form red, the wallet amber, the premium time cyan. */
export type FormTone = 'ban' | 'wallet' | 'premium'

export const CARD_FIELD_BY_TONE: Record<FormTone, string> = {
  ban: `${CARD_FIELD} focus:border-[#f87171]/40`,
  wallet: `${CARD_FIELD} focus:border-[#fbbf24]/40`,
  premium: `${CARD_FIELD} focus:border-[#22d3ee]/40`,
}

/** A small capitals button of the cards. */
const CARD_BUTTON =
  'flex w-fit cursor-pointer items-center gap-1.5 rounded-[4px] border px-2.5 py-1 text-[9px] tracking-[1px] uppercase transition-colors duration-150 disabled:cursor-default disabled:opacity-40'

export const CARD_BUTTONS = {
  ban: `${CARD_BUTTON} border-[#7f1d1d]/50 text-[#f87171] hover:bg-[#f87171]/10`,
  confirmBan: `${CARD_BUTTON} border-[#f87171]/40 text-[#f87171] enabled:hover:bg-[#f87171]/10`,
  unban: `${CARD_BUTTON} border-[#14532d]/50 text-[#4ade80] enabled:hover:bg-[#4ade80]/10`,
  wallet: `${CARD_BUTTON} border-[#fbbf24]/30 text-[#fcd34d] enabled:hover:bg-[#fbbf24]/10`,
  premium: `${CARD_BUTTON} border-[#22d3ee]/30 text-[#67e8f9] enabled:hover:bg-[#22d3ee]/10`,
  cancel: `${CARD_BUTTON} border-[#222] text-[#777] hover:text-[#bbb]`,
}

/** A tab of the panel's tab row. */
export function panelTabClass(chosen: boolean): string {
  const base =
    'cursor-pointer rounded-[6px] border px-4 py-2 text-[10px] tracking-[1.5px] uppercase transition-colors duration-150'
  return chosen
    ? `${base} border-[#e879f9]/40 bg-[#e879f9]/10 text-[#f0abfc]`
    : `${base} border-[#1e1e26] text-[#777] hover:text-[#bbb]`
}

/** A text field of the character dialog. */
export const DIALOG_FIELD =
  'w-full min-w-0 rounded-[6px] border border-[#222] bg-[#15151b] px-3 py-2 text-[11px] text-[#ddd] outline-none transition-colors duration-150 placeholder:text-[#555] focus:border-[#e879f9]/40'
