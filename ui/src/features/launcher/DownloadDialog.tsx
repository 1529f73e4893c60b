import { Ban, CircleCheck, Download, FolderOpen, LoaderCircle, Minus, Package, TriangleAlert, X } from 'lucide-react'
import { useId, useRef, useState, type CSSProperties } from 'react'
import { logFailure } from '../../api'
import { dialog } from '../../native'
import {
  CLIENT_DOWNLOADS,
  CLIENT_KEYS,
  CLIENT_LABELS,
  executableInFolder,
  holdsClientOf,
  isClientKey,
  VARIANTS,
  type ClientKey,
  type DownloadJob,
  type VariantKey,
} from './clients'
import type { DownloadProgress } from './commands'
import { downloadPercent, formatEta, formatSize, formatSpeed } from './format'
import { readClientPaths } from './settingsStore'
import type { DownloadMeta, DownloadOutcome } from './useClientDownload'

export interface DownloadDialogProps {
  onClose: () => void
  onMinimize: () => void
  /** Hands over the installed client's executable after a download started here has finished. */
  onInstalled: (client: ClientKey, path: string) => void
  initialClient?: ClientKey | null
  progress: DownloadProgress | null
  error: string | null
  running: boolean
  speedBps: number
  /** The job the shown progress belongs to (names the heading). */
  job?: DownloadJob | null
  startDownload: (manifestUrl: string, installPath: string, meta?: DownloadMeta) => Promise<DownloadOutcome>
  cancelDownload: () => void
}

function isFinished(progress: DownloadProgress | null): boolean {
  return progress !== null && (progress.phase === 'done' || progress.phase === 'cancelled')
}

function isVariantKey(value: unknown): value is VariantKey {
  return value === 'full' || value === 'minimal'
}

const SELECTED_CLIENT = (client: ClientKey): CSSProperties => ({
  borderColor: CLIENT_DOWNLOADS[client].border,
  color: CLIENT_DOWNLOADS[client].color,
  backgroundColor: CLIENT_DOWNLOADS[client].bg,
})

const UNSELECTED = 'border-[#1e1e26] text-[#777] hover:text-[#bbb]'

/** What the start button would download, and where. */
interface Choice {
  client: ClientKey
  variant: VariantKey
  folder: string
}

/** A start that waits for the user's word: its folder holds the other client. */
interface OtherClientInFolder extends Choice {
  other: ClientKey
  otherPath: string
}

function sameChoice(a: Choice, b: Choice): boolean {
  return a.client === b.client && a.variant === b.variant && a.folder === b.folder
}

/** The other client whose stored path lies in `folder`, or null; a store that cannot be read names none. */
async function otherClientIn(client: ClientKey, folder: string): Promise<{ other: ClientKey; otherPath: string } | null> {
  let paths
  try {
    paths = await readClientPaths()
  } catch (failure) {
    logFailure('Path load failed:', failure)
    return null
  }
  const other: ClientKey = client === 'mop' ? 'legion' : 'mop'
  return holdsClientOf(folder, paths[other]) ? { other, otherPath: paths[other] } : null
}

const CONFIRM_BUTTON =
  'flex-1 cursor-pointer rounded-md border py-1.5 text-[9px] uppercase tracking-[1px] transition-colors duration-150'

/** Modal that downloads and unpacks a game client, with live progress, cancel and minimise. */
export function DownloadDialog({
  onClose,
  onMinimize,
  onInstalled,
  initialClient,
  progress,
  error,
  running,
  speedBps,
  job,
  startDownload,
  cancelDownload,
}: DownloadDialogProps) {
  const [client, setClient] = useState<ClientKey>(initialClient ?? 'mop')
  const [variant, setVariant] = useState<VariantKey>('full')
  const [folder, setFolder] = useState('')
  // A start into the folder of the other client's stored path waits here for the user's confirmation.
  const [confirming, setConfirming] = useState<OtherClientInFolder | null>(null)
  const choice = useRef<Choice>({ client, variant, folder })
  choice.current = { client, variant, folder }
  // A result that had already been shown when this opening began is not shown again: the dialog then starts
  // at the setup view, so that another download can begin.
  const [earlierResult] = useState(() => (!running && isFinished(progress) ? progress : null))
  const titleId = useId()

  const showProgress = running || (isFinished(progress) && progress !== earlierResult)
  const phase = progress?.phase
  const done = phase === 'done'
  const cancelled = phase === 'cancelled'
  const extracting = phase === 'extracting'

  const shownClient: ClientKey = isClientKey(job?.client) ? job.client : client
  const shownVariant: VariantKey = isVariantKey(job?.variant) ? job.variant : variant
  const shownDownload = CLIENT_DOWNLOADS[shownClient]
  const percent = Math.min(100, downloadPercent(progress))

  const chooseFolder = async () => {
    try {
      const chosen = await dialog.open({ directory: true })
      if (typeof chosen === 'string') {
        setFolder(chosen)
        setConfirming(null)
      }
    } catch (failure) {
      logFailure('Folder selection failed:', failure)
    }
  }

  const download = async ({ client: chosenClient, variant: chosenVariant, folder: installPath }: Choice) => {
    const outcome = await startDownload(CLIENT_DOWNLOADS[chosenClient].types[chosenVariant], installPath, {
      client: chosenClient,
      variant: chosenVariant,
    })
    if (outcome === 'done') onInstalled(chosenClient, executableInFolder(installPath))
  }

  const start = async () => {
    if (folder === '') return
    const pressed: Choice = { client, variant, folder }
    // Nothing is written before this answers: a download over the other client's files needs the user's word.
    const found = await otherClientIn(pressed.client, pressed.folder)
    // A choice changed meanwhile is the user's newer word; the start waits for their next press.
    if (!sameChoice(pressed, choice.current)) return
    if (found !== null) {
      setConfirming({ ...pressed, ...found })
      return
    }
    await download(pressed)
  }

  const confirm = async () => {
    if (confirming === null) return
    setConfirming(null)
    await download(confirming)
  }

  const select = (next: Partial<Choice>) => {
    if (next.client !== undefined) setClient(next.client)
    if (next.variant !== undefined) setVariant(next.variant)
    setConfirming(null)
  }

  return (
    <div
      data-testid="download-overlay"
      className="fixed inset-0 z-[100] flex items-center justify-center bg-black/70"
      onClick={(event) => {
        if (event.target === event.currentTarget) onClose()
      }}
    >
      <div
        role="dialog"
        aria-modal="true"
        aria-labelledby={titleId}
        className="w-[460px] rounded-md border border-[#1e1e26] bg-[#0d0d10]"
      >
        <div className="flex items-center justify-between border-b border-[#181820] px-4 py-3">
          <div className="flex items-center gap-2">
            <Download size={14} className="text-[#4ade80]" />
            <h2 id={titleId} className="text-[12px] font-bold text-[#e8e0c8]">
              Client herunterladen
            </h2>
          </div>
          <div className="flex items-center gap-1">
            {running && (
              <button
                type="button"
                title="Minimieren, Download läuft weiter"
                className="cursor-pointer p-1 text-[#666] transition-colors duration-150 hover:text-white"
                onClick={onMinimize}
              >
                <Minus size={16} />
              </button>
            )}
            <button
              type="button"
              aria-label="Dialog schließen"
              className="cursor-pointer p-1 text-[#666] transition-colors duration-150 hover:text-white"
              onClick={onClose}
            >
              <X size={16} />
            </button>
          </div>
        </div>

        <div className="flex flex-col gap-3 p-4">
          {showProgress ? (
            <>
              <div className="flex items-center gap-2">
                <Package size={14} style={{ color: shownDownload.color }} />
                <span className="text-[11px] font-medium text-[#ddd]">{shownDownload.label}</span>
                <span className="text-[9px] uppercase text-[#666]">
                  {VARIANTS.find((entry) => entry.key === shownVariant)?.short}
                </span>
              </div>

              <div
                role="progressbar"
                aria-valuemin={0}
                aria-valuemax={100}
                aria-valuenow={done ? 100 : Math.round(percent)}
                className="h-2 w-full overflow-hidden rounded-full bg-[#1a1a22]"
              >
                {/* Not animated: a width transition starts anew with every event and so trails the numbers. */}
                <div
                  data-testid="download-bar"
                  className="h-full rounded-full"
                  style={{
                    width: `${done ? 100 : percent}%`,
                    backgroundColor: done ? '#4ade80' : cancelled ? '#555' : shownDownload.color,
                  }}
                />
              </div>

              <div className="flex items-center justify-between text-[10px] text-[#777]">
                {done ? (
                  <span className="flex items-center gap-1.5 font-bold text-[#4ade80]">
                    <CircleCheck size={12} />
                    Fertig installiert!
                  </span>
                ) : cancelled ? (
                  <span className="flex items-center gap-1.5 font-bold text-[#888]">
                    <Ban size={12} />
                    Abgebrochen — Fortschritt bleibt erhalten
                  </span>
                ) : extracting ? (
                  <span className="flex items-center gap-1.5 text-[#fcd34d]">
                    <LoaderCircle size={12} className="animate-spin" />
                    Entpacke Archiv…
                  </span>
                ) : (
                  <>
                    <span>
                      {`${formatSize(progress?.overallBytesDownloaded ?? 0)} / ${formatSize(progress?.overallBytesTotal ?? 0)}`}
                    </span>
                    <span>{formatSpeed(speedBps)}</span>
                    <span>
                      {`ETA: ${formatEta(
                        (progress?.overallBytesTotal ?? 0) - (progress?.overallBytesDownloaded ?? 0),
                        speedBps,
                      )}`}
                    </span>
                  </>
                )}
              </div>

              {progress !== null && !done && !extracting && !cancelled && (
                <div className="text-[9px] text-[#555]">
                  {`Teil ${progress.partIndex + 1} von ${progress.partsTotal}: ${progress.partName}`}
                </div>
              )}

              {running && !extracting && (
                <button
                  type="button"
                  className="flex cursor-pointer items-center justify-center gap-1.5 rounded-md border border-[#7f1d1d]/50 py-2 text-[9px] uppercase tracking-[1px] text-[#f87171] transition-colors duration-150 hover:bg-[#f87171]/10"
                  onClick={cancelDownload}
                >
                  <Ban size={11} />
                  Download abbrechen
                </button>
              )}

              {(done || cancelled) && (
                <button
                  type="button"
                  className="cursor-pointer rounded-md border border-[#222] py-2 text-[10px] uppercase tracking-[1px] text-[#aaa] transition-colors duration-150 hover:text-white"
                  onClick={onClose}
                >
                  Schließen
                </button>
              )}
            </>
          ) : (
            <>
              <div className="flex gap-2">
                {CLIENT_KEYS.map((key) => (
                  <button
                    key={key}
                    type="button"
                    aria-pressed={client === key}
                    className={`flex-1 cursor-pointer rounded-md border py-2.5 text-[11px] font-bold uppercase tracking-[1px] transition-colors duration-150 ${
                      client === key ? '' : UNSELECTED
                    }`}
                    style={client === key ? SELECTED_CLIENT(key) : undefined}
                    onClick={() => select({ client: key })}
                  >
                    {CLIENT_DOWNLOADS[key].label}
                  </button>
                ))}
              </div>

              <div className="flex gap-2">
                {VARIANTS.map((entry) => (
                  <button
                    key={entry.key}
                    type="button"
                    aria-pressed={variant === entry.key}
                    className={`flex-1 cursor-pointer rounded-md border py-2 text-[10px] transition-colors duration-150 ${
                      variant === entry.key ? 'border-[#4ade80]/40 bg-[#4ade80]/10 text-[#4ade80]' : UNSELECTED
                    }`}
                    onClick={() => select({ variant: entry.key })}
                  >
                    {entry.label}
                  </button>
                ))}
              </div>

              <div className="flex gap-2">
                <input
                  type="text"
                  readOnly
                  aria-label="Zielordner"
                  value={folder}
                  placeholder="Zielordner wählen…"
                  className="min-w-0 flex-1 rounded-md border border-[#222] bg-[#15151b] px-3 py-2 text-[11px] text-[#ddd] outline-none placeholder:text-[#555]"
                />
                <button
                  type="button"
                  aria-label="Ordner wählen"
                  className="flex shrink-0 cursor-pointer items-center rounded-md border border-[#222] px-3 text-[#aaa] transition-colors duration-150 hover:border-[#4ade80]/40 hover:text-white"
                  onClick={() => void chooseFolder()}
                >
                  <FolderOpen size={14} />
                </button>
              </div>

              {confirming === null ? (
                <button
                  type="button"
                  disabled={folder === ''}
                  className="flex cursor-pointer items-center justify-center gap-2 rounded-md border border-[#4ade80]/40 py-2.5 text-[11px] font-bold uppercase tracking-[1px] text-[#4ade80] transition-colors duration-150 enabled:hover:bg-[#4ade80]/10 disabled:cursor-default disabled:opacity-40"
                  onClick={() => void start()}
                >
                  <Download size={14} />
                  Download starten
                </button>
              ) : (
                <div
                  role="alertdialog"
                  aria-label="Ordner des anderen Clients"
                  className="flex flex-col gap-2 rounded-md border border-[#fbbf24]/40 bg-[#fbbf24]/5 px-3 py-2 text-[10px] leading-relaxed text-[#fcd34d]"
                >
                  <p className="flex gap-2">
                    <TriangleAlert size={13} className="mt-px shrink-0" />
                    <span className="min-w-0 break-words">
                      {`In diesem Ordner liegt der ${CLIENT_LABELS[confirming.other]}-Client (${confirming.otherPath}). `}
                      {`Ein Download von ${CLIENT_DOWNLOADS[confirming.client].label} hierhin überschreibt seine Dateien.`}
                    </span>
                  </p>
                  <div className="flex gap-2">
                    <button
                      type="button"
                      className={`${CONFIRM_BUTTON} border-[#fbbf24]/40 text-[#fcd34d] hover:bg-[#fbbf24]/10`}
                      onClick={() => void confirm()}
                    >
                      Trotzdem herunterladen
                    </button>
                    <button
                      type="button"
                      className={`${CONFIRM_BUTTON} border-[#222] text-[#aaa] hover:text-white`}
                      onClick={() => {
                        setConfirming(null)
                        void chooseFolder()
                      }}
                    >
                      Anderen Ordner wählen
                    </button>
                  </div>
                </div>
              )}
            </>
          )}

          {error !== null && (
            <div
              role="alert"
              className="flex items-start gap-2 rounded-md border border-[#7f1d1d]/50 bg-[#f87171]/5 px-3 py-2 text-[10px] text-[#f87171]"
            >
              <TriangleAlert size={13} className="mt-px shrink-0" />
              <span className="break-words">{error}</span>
            </div>
          )}
        </div>
      </div>
    </div>
  )
}
