import type { ReactNode } from 'react'
import { formatCount } from '../../lib/format'
import type { ClaimToastData } from './spawner'

/**
 * The place of the claim toast, low at the window's right, kept in the page while the toast comes and goes. Taking
 * a fixed element out of the page has the web view repaint the whole window (50 ms and more when it composites in
 * software); the toast inside this box is an ordinary child, and with layout and paint contained its removal
 * repaints only the box. The padding holds the toast's shadow and its rise, which the paint containment would
 * otherwise cut: the toast sits 24 px from the right and 96 px from the bottom as before.
 */
export function ClaimToastSlot({ children }: { children: ReactNode }) {
  return (
    <div className="pointer-events-none fixed right-1 bottom-[46px] z-[9999] px-5 pb-[50px] [contain:layout_paint]">
      {children}
    </div>
  )
}

/** The confirmation of a claim, drawn in ClaimToastSlot; it rises in once. */
export function ClaimToast({ toast }: { toast: ClaimToastData }) {
  return (
    <div
      role="status"
      className="pointer-events-auto flex items-center gap-3 rounded-lg border border-[#15803d]/50 bg-[#0d1a0d] px-4 py-3 shadow-[0_20px_25px_-5px_rgba(0,0,0,0.1),0_8px_10px_-6px_rgba(0,0,0,0.1)]"
      style={{ animation: 'fadeInUp 0.3s ease-out' }}
    >
      <span aria-hidden="true" className="text-[22px] leading-none">
        {toast.emoji ?? '✨'}
      </span>
      <div className="flex flex-col gap-0.5">
        <p className="text-[11px] font-bold text-[#4ade80]">{`${toast.name} eingesammelt!`}</p>
        {(toast.xts > 0 || toast.bpc > 0) && (
          <p className="flex gap-2 text-[9px]">
            {toast.xts > 0 && <span className="text-[#c8a030]">{`+${formatCount(toast.xts)} XTS`}</span>}
            {toast.bpc > 0 && <span className="text-[#4ade80]">{`+${formatCount(toast.bpc)} BPC`}</span>}
          </p>
        )}
      </div>
    </div>
  )
}
