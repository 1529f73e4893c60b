import { Gift, Trophy } from 'lucide-react'
import { GOLD_BUTTON, GREEN_BUTTON } from './buttonStyles'
import type { RedeemBlockState } from './redeemBlock'
import type { RedeemCurrency, RedeemOutcome } from './records'

export interface RedeemBlockProps {
  state: RedeemBlockState
  running: boolean
  outcome: RedeemOutcome | null
  onRedeem(currency: RedeemCurrency): void
  /** "popover": the two buttons share the width; "page": they follow a label in one row. */
  layout: 'popover' | 'page'
}

function RedeemButtons({ xts, bpc, running, onRedeem, layout }: {
  xts: number
  bpc: number
  running: boolean
  onRedeem(currency: RedeemCurrency): void
  layout: RedeemBlockProps['layout']
}) {
  const base = `flex cursor-pointer items-center justify-center gap-1 rounded-md px-3 py-1.5 text-[10px] disabled:cursor-default disabled:opacity-50 ${
    layout === 'popover' ? 'w-full' : ''
  }`
  const buttons = (
    <>
      <button type="button" disabled={running} onClick={() => onRedeem('xts')} className={`${base} ${GOLD_BUTTON}`}>
        <Gift size={11} aria-hidden="true" />
        {` ${xts} XTS`}
      </button>
      <button type="button" disabled={running} onClick={() => onRedeem('bpc')} className={`${base} ${GREEN_BUTTON}`}>
        <Gift size={11} aria-hidden="true" />
        {` ${bpc} BPC`}
      </button>
    </>
  )
  if (layout === 'popover') return <div className="grid grid-cols-2 gap-2">{buttons}</div>
  return (
    <div className="flex flex-wrap items-center gap-2">
      <span className="text-[#888]">Belohnung einlösen als:</span>
      {buttons}
    </div>
  )
}

/** The redeem block of the current event with the line of the last redeem reply under it. */
export function RedeemBlock({ state, running, outcome, onRedeem, layout }: RedeemBlockProps) {
  let block = null
  if (state.kind === 'redeemed') {
    block = (
      <p className="flex items-center gap-1.5 text-[#4ade80]">
        <Trophy size={12} aria-hidden="true" />
        Belohnung bereits eingelöst!
      </p>
    )
  } else if (state.kind === 'offer') {
    block = (
      <div className="flex flex-col gap-2">
        {state.deadline !== null && <p className="text-[#c8a030]">{`⚠️ Einlösen nur bis ${state.deadline}`}</p>}
        <RedeemButtons xts={state.xts} bpc={state.bpc} running={running} onRedeem={onRedeem} layout={layout} />
      </div>
    )
  } else if (state.kind === 'pending') {
    block = <p className="text-[#777]">{`⏳ Einlösen möglich ab ${state.from}`}</p>
  }

  let line = null
  if (outcome !== null && outcome.ok) {
    line = (
      <p role="status" className="text-[#4ade80]">
        ✅ Belohnung erfolgreich eingelöst!
      </p>
    )
  } else if (outcome !== null && outcome.message !== null) {
    line = (
      <p role="alert" className="text-[#f87171]">
        {outcome.message}
      </p>
    )
  }

  if (block === null && line === null) return null
  return (
    <div className={`flex flex-col gap-2 ${layout === 'page' ? 'text-[11px] font-bold' : 'text-[10px]'}`}>
      {block}
      {line}
    </div>
  )
}
