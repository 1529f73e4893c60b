import { Download, RefreshCw } from 'lucide-react'
import type { UpdateInfo } from './useUpdater'

export interface UpdateBannerProps {
  updateInfo: UpdateInfo | null
  downloading: boolean
  /** Whole per cent of the package received. */
  progress: number
  /** Why the last install failed; shown beside the offer until the next press. */
  installError?: string | null
  onInstall: () => void
}

const STRIP_TEXT = 'text-[11px] tracking-wide text-[#4ade80]'

const INSTALL_BUTTON =
  'flex cursor-pointer items-center gap-2 rounded-[4px] border border-[#2a5a18] bg-[#1a3a10] px-4 py-1 text-[10px] ' +
  'font-bold tracking-[1.5px] text-[#6ee84a] uppercase transition-all duration-150 hover:brightness-125'

/**
 * The strip at the top of the portal: the offered release with its install button (and why the last install
 * failed), or the running download.
 */
export function UpdateBanner({ updateInfo, downloading, progress, installError, onInstall }: UpdateBannerProps) {
  return (
    <div
      role="status"
      className="flex shrink-0 items-center justify-between border-b border-[#14532d]/50 bg-[#0f1a0f] px-5 py-2"
    >
      {downloading ? (
        <>
          <div className="flex items-center gap-3">
            <RefreshCw size={14} className="animate-spin text-[#4ade80]" />
            <span className={STRIP_TEXT}>Update wird heruntergeladen... {progress}%</span>
          </div>
          <div
            role="progressbar"
            aria-label="Update"
            aria-valuemin={0}
            aria-valuemax={100}
            aria-valuenow={progress}
            className="h-1 w-[200px] overflow-hidden rounded-full bg-[#1a2a1a]"
          >
            <div
              data-testid="update-progress-fill"
              className="h-full bg-[#4ade80] transition-[width] duration-300"
              style={{ width: `${progress}%` }}
            />
          </div>
        </>
      ) : (
        <>
          <div className="flex items-center gap-2">
            <span className="h-1.5 w-1.5 rounded-full bg-[#4ade80] shadow-[0_0_6px_rgba(74,222,128,0.8)]" />
            <span className={STRIP_TEXT}>Update verfügbar – Version {updateInfo?.version ?? ''}</span>
            {installError != null && (
              <span role="alert" className="ml-3 text-[11px] break-all text-[#f87171]">
                Update fehlgeschlagen: {installError}
              </span>
            )}
          </div>
          <button
            type="button"
            className={INSTALL_BUTTON}
            onClick={onInstall}
          >
            <Download size={12} />
            Jetzt installieren
          </button>
        </>
      )}
    </div>
  )
}
