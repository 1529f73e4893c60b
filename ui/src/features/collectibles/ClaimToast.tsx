import { formatCount } from '../../lib/format'
import type { ClaimToastData } from './spawner'

/** The confirmation of a claim, low at the window's right; it rises in once. */
export function ClaimToast({ toast }: { toast: ClaimToastData }) {
  return (
    <div
      role="status"
      className="fixed right-6 bottom-[96px] z-[9999] flex items-center gap-3 rounded-lg border border-[#15803d]/50 bg-[#0d1a0d] px-4 py-3 shadow-[0_20px_25px_-5px_rgba(0,0,0,0.1),0_8px_10px_-6px_rgba(0,0,0,0.1)]"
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
