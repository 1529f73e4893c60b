import { CircleCheck, Download, Play, Settings, TriangleAlert } from 'lucide-react'
import { useCallback, useEffect, useRef, useState } from 'react'
import { errorText, logFailure } from '../../api'
import { CLIENT_LABELS, type ClientKey } from './clients'
import { checkRealmlist, launchClient, type RealmCheck } from './commands'
import { LaunchHint, type HintReason } from './LaunchHint'
import type { RealmMap } from './realms'
import { RealmStatusGroup } from './RealmStatusGroup'
import { PopoverArrow } from './PopoverArrow'
import { readClientPaths } from './settingsStore'
import { useBriefText, type BriefText } from './useBriefText'

/** The self-update check's state. */
export type CheckStatus = 'checking' | 'update-available' | 'up-to-date' | 'error'

export interface LaunchBarProps {
  realms?: RealmMap | null
  onOpenSettings: () => void
  /** Opens the download dialog preset to a client, or with no preset (null). */
  onOpenDownload: (client: ClientKey | null) => void
  downloadRunning: boolean
  /** Progress of the running download in percent, unrounded and uncapped. */
  downloadPct: number
  /** Each change makes the bar read the stored paths and check the realms again. */
  refreshKey: number
  checkStatus?: CheckStatus | null
}

interface Hint {
  client: ClientKey
  reason: HintReason
}

type ByClient<T> = Record<ClientKey, T>

const PLAY_BUTTON =
  'flex cursor-pointer items-center gap-2 rounded-md border px-5 py-[9px] text-[11px] font-bold uppercase tracking-[2px] transition-all duration-150'

const PLAY_STYLES: ByClient<string> = {
  mop: 'border-[#2a5a18] bg-[#1a3a10] text-[#6ee84a] hover:brightness-125',
  legion: 'border-[#221a5a] bg-[#14103a] text-[#9880f0] hover:brightness-125',
}

const PLAY_DIMMED = 'border-[#222] bg-[#15151a] text-[#666]'

const SQUARE_BUTTON =
  'relative flex h-9 w-9 shrink-0 cursor-pointer items-center justify-center rounded-md border bg-[#141418] transition-colors duration-150'

/** A check that says the realm line is wrong (or missing) blocks the launch. */
function realmBlocks(check: RealmCheck | null): boolean {
  return check !== null && check.is_correct !== true
}

/** Footer of the portal: realm status, the play buttons and the download and settings buttons. */
export function LaunchBar({
  realms,
  onOpenSettings,
  onOpenDownload,
  downloadRunning,
  downloadPct,
  refreshKey,
  checkStatus,
}: LaunchBarProps) {
  const [paths, setPaths] = useState<ByClient<string>>({ mop: '', legion: '' })
  const [checks, setChecks] = useState<ByClient<RealmCheck | null>>({ mop: null, legion: null })
  const [hint, setHint] = useState<Hint | null>(null)
  const playGroup = useRef<HTMLDivElement>(null)
  // Why the last start of a client failed, shown for a while above its button; a new press removes it.
  const mopFailure = useBriefText()
  const legionFailure = useBriefText()
  const failures: ByClient<BriefText> = { mop: mopFailure, legion: legionFailure }
  const showFailure = { mop: mopFailure.show, legion: legionFailure.show }
  const clearFailure = { mop: mopFailure.clear, legion: legionFailure.clear }
  // Presses per client: only the answer to the latest press of a client may show its failure.
  const presses = useRef<ByClient<number>>({ mop: 0, legion: 0 })

  useEffect(() => {
    readClientPaths()
      .then((read) => {
        setPaths(read)
        for (const client of ['mop', 'legion'] as const) {
          const path = read[client]
          if (path === '') {
            setChecks((current) => ({ ...current, [client]: null }))
            continue
          }
          checkRealmlist(path, client)
            .then((check) => setChecks((current) => ({ ...current, [client]: check })))
            .catch((error: unknown) => logFailure(`${CLIENT_LABELS[client]} realmlist check failed:`, error))
        }
      })
      .catch((error: unknown) => logFailure('Path load failed:', error))
  }, [refreshKey])

  // A press anywhere outside the play group closes the hint.
  useEffect(() => {
    if (hint === null) return
    const onPress = (event: MouseEvent) => {
      const group = playGroup.current
      if (group !== null && event.target instanceof Node && group.contains(event.target)) return
      setHint(null)
    }
    document.addEventListener('mousedown', onPress)
    return () => document.removeEventListener('mousedown', onPress)
  }, [hint])

  const play = useCallback(
    (client: ClientKey) => {
      const press = ++presses.current[client]
      clearFailure[client]()
      const path = paths[client]
      if (path === '') {
        setHint({ client, reason: 'no-path' })
        return
      }
      if (realmBlocks(checks[client])) {
        setHint({ client, reason: 'wrong-realm' })
        return
      }
      launchClient(path).catch((error: unknown) => {
        logFailure(`${CLIENT_LABELS[client]} launch failed:`, error)
        if (presses.current[client] !== press) return
        // The failure is the newer word on this client; a hint of it would stand in the same place.
        setHint((current) => (current?.client === client ? null : current))
        showFailure[client](errorText(error))
      })
    },
    // The show and clear functions of useBriefText are stable.
    [paths, checks],
  )

  const roundedPct = Math.round(downloadPct)

  return (
    <footer className="flex shrink-0 items-center gap-3 border-t border-[#181820] bg-[#0c0c0f] px-4 py-2.5">
      <RealmStatusGroup realms={realms} />

      <div ref={playGroup} data-testid="play-group" className="flex flex-1 items-center justify-center gap-2">
        {(['mop', 'legion'] as const).map((client) => {
          const dimmed = paths[client] === '' || realmBlocks(checks[client])
          const failure = failures[client].text
          return (
            <div key={client} className="relative">
              <button
                type="button"
                data-dimmed={dimmed}
                className={`${PLAY_BUTTON} ${dimmed ? PLAY_DIMMED : PLAY_STYLES[client]}`}
                onClick={() => play(client)}
              >
                <Play size={13} />
                {CLIENT_LABELS[client]} Spielen
              </button>
              {failure !== null && <LaunchFailure text={failure} />}
              {hint?.client === client && (
                <LaunchHint
                  client={client}
                  reason={hint.reason}
                  expected={checks[client]?.expected ?? null}
                  onDownload={() => {
                    onOpenDownload(client)
                    setHint(null)
                  }}
                  onSettings={() => {
                    onOpenSettings()
                    setHint(null)
                  }}
                />
              )}
            </div>
          )
        })}
      </div>

      {checkStatus === 'up-to-date' && (
        <div className="flex shrink-0 items-center gap-1.5 text-[10px] text-[#4ade80]">
          <CircleCheck size={13} />
          Hub ist auf aktuellem Stand
        </div>
      )}

      {downloadRunning ? (
        <button
          type="button"
          title={`Download läuft (${roundedPct}%)`}
          className={`${SQUARE_BUTTON} border-[#15803d]/50 text-[#4ade80]`}
          onClick={() => onOpenDownload(null)}
        >
          <span className="text-[8px] font-bold">{roundedPct}%</span>
          <span className="absolute -top-[3px] -right-[3px] h-[7px] w-[7px] animate-pulse rounded-full bg-[#4ade80] shadow-[0_0_6px_#4ade80]" />
        </button>
      ) : (
        <button
          type="button"
          title="Client herunterladen"
          className={`${SQUARE_BUTTON} border-[#1e1e26] text-[#555] hover:border-[#15803d]/40 hover:text-[#4ade80]`}
          onClick={() => onOpenDownload(null)}
        >
          <Download size={16} />
        </button>
      )}

      <button
        type="button"
        aria-label="Einstellungen"
        className={`${SQUARE_BUTTON} border-[#1e1e26] text-[#555] hover:border-[#3a3a50] hover:text-[#aaa]`}
        onClick={onOpenSettings}
      >
        <Settings size={16} />
      </button>
    </footer>
  )
}

/** Popover above a play button with the reason its client did not start. */
function LaunchFailure({ text }: { text: string }) {
  return (
    <div role="alert" className="absolute bottom-full left-1/2 z-50 mb-2 w-[240px] -translate-x-1/2">
      <div className="relative flex gap-1.5 rounded-md border border-[#7f1d1d]/50 bg-[#0d0d10] p-3 text-[10px] leading-relaxed text-[#f87171] shadow-2xl">
        <TriangleAlert size={12} className="mt-[2px] shrink-0" />
        <span className="min-w-0 break-words">{text}</span>
        <PopoverArrow />
      </div>
    </div>
  )
}
