import { CLIENT_LABELS, executableInFolder, isClientKey, type ClientKey, type DownloadJob } from './clients'
import type { DownloadOutcome } from './useClientDownload'

export interface ResumeNoticeProps {
  job: DownloadJob
  resumePending: () => Promise<DownloadOutcome | null>
  dismissPending: () => void
  /** Opens the download dialog (after the resumed download has started). */
  onOpenDialog: () => void
  /** Hands over the installed client's executable once the resumed download has finished. */
  onInstalled: (client: ClientKey, path: string) => void
}

const NOTICE_BUTTON =
  'cursor-pointer rounded-md border py-1.5 text-[9px] uppercase tracking-[1px] transition-colors duration-150'

/** Offers to continue, or to forget, a download that did not finish. */
export function ResumeNotice({ job, resumePending, dismissPending, onOpenDialog, onInstalled }: ResumeNoticeProps) {
  const resume = () => {
    const settled = resumePending()
    onOpenDialog()
    void settled.then((outcome) => {
      if (outcome === 'done' && isClientKey(job.client)) onInstalled(job.client, executableInFolder(job.installPath))
    })
  }

  return (
    <div
      role="status"
      className="fixed right-6 bottom-[80px] z-[90] flex w-[280px] flex-col gap-2 rounded-md border border-[#fbbf24]/30 bg-[#0d0d10] p-3 shadow-2xl"
    >
      <p className="text-[10px] text-[#fcd34d]">
        {`Unvollständiger Download gefunden (${job.client === 'legion' ? CLIENT_LABELS.legion : CLIENT_LABELS.mop}).`}
      </p>
      <div className="flex gap-2">
        <button
          type="button"
          className={`${NOTICE_BUTTON} flex-1 border-[#4ade80]/40 text-[#4ade80] hover:bg-[#4ade80]/10`}
          onClick={resume}
        >
          Fortsetzen
        </button>
        <button type="button" className={`${NOTICE_BUTTON} border-[#222] px-2 text-[#777]`} onClick={dismissPending}>
          Verwerfen
        </button>
      </div>
    </div>
  )
}
