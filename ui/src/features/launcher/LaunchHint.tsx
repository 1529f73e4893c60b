import { Download, Settings, TriangleAlert } from 'lucide-react'
import { CLIENT_LABELS, type ClientKey } from './clients'
import { PopoverArrow } from './PopoverArrow'

export type HintReason = 'no-path' | 'wrong-realm'

interface LaunchHintProps {
  client: ClientKey
  reason: HintReason
  /** The host the last realm check expects, if there was a check. */
  expected?: string | null
  onDownload: () => void
  onSettings: () => void
}

const HINT_BUTTON =
  'flex w-full cursor-pointer items-center justify-center gap-1.5 rounded-md border py-1.5 text-[9px] uppercase tracking-[1px] transition-colors duration-150'

/** Popover above a play button that tells why the client did not start and offers the way out. */
export function LaunchHint({ client, reason, expected, onDownload, onSettings }: LaunchHintProps) {
  return (
    <div
      role="dialog"
      className="absolute bottom-full left-1/2 z-50 mb-2 w-[240px] -translate-x-1/2"
    >
      <div className="relative flex flex-col gap-2 rounded-md border border-[#2a2a35] bg-[#0d0d10] p-3 shadow-2xl">
        {reason === 'wrong-realm' ? (
          <>
            <p className="flex gap-1.5 text-[10px] leading-relaxed text-[#fcd34d]">
              <TriangleAlert size={12} className="mt-[2px] shrink-0" />
              <span>
                Realmlist ist nicht richtig gesetzt. Bitte auf <b>{expected ?? ''}</b> ändern.
              </span>
            </p>
            <button
              type="button"
              className={`${HINT_BUTTON} border-[#fbbf24]/40 text-[#fcd34d] hover:bg-[#fbbf24]/10`}
              onClick={onSettings}
            >
              <Settings size={11} />
              In Einstellungen korrigieren
            </button>
          </>
        ) : (
          <>
            <p className="text-[10px] leading-relaxed text-[#999]">
              Um <b className="text-[#c8a030]">{CLIENT_LABELS[client]}</b> zu spielen, brauchst du den Client.
            </p>
            <button
              type="button"
              className={`${HINT_BUTTON} border-[#4ade80]/40 text-[#4ade80] hover:bg-[#4ade80]/10`}
              onClick={onDownload}
            >
              <Download size={11} />
              Herunterladen
            </button>
            <button
              type="button"
              className={`${HINT_BUTTON} border-[#1e1e26] text-[#aaa] hover:border-[#3a3a50] hover:text-white`}
              onClick={onSettings}
            >
              <Settings size={11} />
              Hab schon einen Client
            </button>
          </>
        )}
        <PopoverArrow />
      </div>
    </div>
  )
}
