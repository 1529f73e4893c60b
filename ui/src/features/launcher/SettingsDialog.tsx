import { FolderOpen, Save, Settings, TriangleAlert, X } from 'lucide-react'
import { useCallback, useEffect, useId, useRef, useState } from 'react'
import { logFailure } from '../../api'
import { dialog } from '../../native'
import { CLIENT_EXECUTABLE, CLIENT_LABELS, type ClientKey } from './clients'
import { checkRealmlist, namesFolder, type RealmCheck } from './commands'
import { RealmStatusRow } from './RealmStatusRow'
import { readClientPaths, writeClientPaths, type ClientPaths } from './settingsStore'

export const SAVED_LABEL_MS = 2000

export interface SettingsDialogProps {
  onClose: () => void
  /** Called after a save and after a realm fix. */
  onSaved: () => void
}

type Statuses = Record<ClientKey, RealmCheck | null>
/** For each field, how many times the user has typed into it or picked a file for it. */
type Edits = Record<ClientKey, number>

const CLIENTS = ['mop', 'legion'] as const

const FIELDS: { client: ClientKey; label: string; placeholder: string }[] = [
  { client: 'mop', label: '🐼 Mists of Pandaria – Client Pfad', placeholder: 'z.B. D:\\WoW_MoP\\Wow.exe' },
  { client: 'legion', label: '⚔️ Legion – Client Pfad', placeholder: 'z.B. D:\\WoW_Legion\\Wow.exe' },
]

/** The texts of the fields edited since `saved`, whatever their texts are. */
function editedPaths(fields: ClientPaths, edits: Edits, saved: Edits): Partial<ClientPaths> {
  const edited: Partial<ClientPaths> = {}
  for (const client of CLIENTS) if (edits[client] > saved[client]) edited[client] = fields[client]
  return edited
}

/** Modal where the user sets each client's executable and fixes a wrong realm line. */
export function SettingsDialog({ onClose, onSaved }: SettingsDialogProps) {
  const [fields, setFields] = useState<ClientPaths>({ mop: '', legion: '' })
  // False until the read has answered; the fields and the save button wait for it.
  const [ready, setReady] = useState(false)
  // A save writes the fields the user edited since the read or the save before, even back to the text read, and
  // leaves the others alone, so that a path the launcher stored meanwhile (an installed download) is replaced only
  // by one the user gave. The counts go with the texts of the same render; `savedEdits` holds the counts written.
  const [edits, setEdits] = useState<Edits>({ mop: 0, legion: 0 })
  const savedEdits = useRef<Edits>({ mop: 0, legion: 0 })
  const [statuses, setStatuses] = useState<Statuses>({ mop: null, legion: null })
  const [saved, setSaved] = useState(false)
  // Stored paths found to name a folder rather than a file, by path text.
  const [folders, setFolders] = useState<Record<string, boolean>>({})
  const latestFields = useRef(fields)
  latestFields.current = fields
  const timers = useRef(new Set<number>())
  const titleId = useId()

  const runChecks = useCallback((paths: ClientPaths) => {
    for (const client of CLIENTS) {
      const path = paths[client]
      if (path === '') continue
      checkRealmlist(path, client)
        .then((check) => setStatuses((current) => ({ ...current, [client]: check })))
        .catch((error: unknown) => logFailure(`${CLIENT_LABELS[client]} realmlist check failed:`, error))
    }
  }, [])

  // The launch bar takes a stored path as the client's executable: say when one names a folder.
  const checkFolders = useCallback((paths: ClientPaths) => {
    for (const client of CLIENTS) {
      const path = paths[client]
      if (path === '') continue
      void namesFolder(path).then((folder) => setFolders((current) => ({ ...current, [path]: folder })))
    }
  }, [])

  useEffect(() => {
    readClientPaths()
      .then((read) => {
        setFields(read)
        setReady(true)
        runChecks(read)
        checkFolders(read)
      })
      .catch((error: unknown) => {
        logFailure('Settings load failed:', error)
        setReady(true)
      })
  }, [runChecks, checkFolders])

  useEffect(() => {
    const pending = timers.current
    return () => {
      for (const timer of pending) window.clearTimeout(timer)
      pending.clear()
    }
  }, [])

  const edit = (client: ClientKey, text: string) => {
    setFields((current) => ({ ...current, [client]: text }))
    setEdits((current) => ({ ...current, [client]: current[client] + 1 }))
  }

  const pick = async (client: ClientKey) => {
    try {
      const chosen = await dialog.open({ filters: [{ name: 'WoW Programm', extensions: ['exe'] }] })
      if (typeof chosen === 'string') edit(client, chosen)
    } catch (error) {
      logFailure('Dateiauswahl fehlgeschlagen:', error)
    }
  }

  const save = async () => {
    if (!ready) return
    const paths = fields
    const counted = edits
    try {
      await writeClientPaths(editedPaths(paths, counted, savedEdits.current))
    } catch (error) {
      logFailure('Settings save failed:', error)
      return
    }
    // Edits made while the write ran stay for the next save; with two saves overlapping, the higher counts hold.
    const written = savedEdits.current
    for (const client of CLIENTS) written[client] = Math.max(written[client], counted[client])
    setSaved(true)
    runChecks(paths)
    checkFolders(paths)
    onSaved()
    const timer = window.setTimeout(() => {
      timers.current.delete(timer)
      setSaved(false)
    }, SAVED_LABEL_MS)
    timers.current.add(timer)
  }

  const onFixed = () => {
    runChecks(latestFields.current)
    onSaved()
  }

  return (
    <div className="fixed inset-0 z-[100] flex items-center justify-center">
      <div
        data-testid="settings-backdrop"
        className="absolute inset-0 bg-black/70 backdrop-blur-[4px]"
        onClick={onClose}
      />
      <div
        role="dialog"
        aria-modal="true"
        aria-labelledby={titleId}
        className="relative w-[500px] overflow-hidden rounded-xl border border-[#2a2a35] bg-[#0d0d10]"
      >
        <div className="flex items-center justify-between border-b border-[#1a1a22] px-6 py-4">
          <div className="flex items-center gap-3">
            <Settings size={18} className="text-[#c8a030]" />
            <h2 id={titleId} className="text-[14px] font-bold uppercase tracking-[2px] text-[#c8a030]">
              Einstellungen
            </h2>
          </div>
          <button
            type="button"
            aria-label="Dialog schließen"
            className="cursor-pointer text-[#555] transition-colors duration-150 hover:text-white"
            onClick={onClose}
          >
            <X size={18} />
          </button>
        </div>

        <div className="flex flex-col gap-6 p-6">
          {FIELDS.map(({ client, label, placeholder }) => (
            <div key={client} className="flex flex-col gap-2">
              <label
                htmlFor={`${titleId}-${client}`}
                className="text-[10px] uppercase tracking-[2px] text-[#666]"
              >
                {label}
              </label>
              <div className="flex gap-2">
                <input
                  id={`${titleId}-${client}`}
                  type="text"
                  value={fields[client]}
                  disabled={!ready}
                  placeholder={placeholder}
                  spellCheck={false}
                  className="min-w-0 flex-1 rounded-lg border border-[#2a2a35] bg-[#141418] px-4 py-3 text-[12px] text-white outline-none transition-colors duration-150 placeholder:text-[#444] focus:border-[#c8a030]/60"
                  onChange={(event) => edit(client, event.target.value)}
                />
                <button
                  type="button"
                  aria-label={`${CLIENT_LABELS[client]} Client wählen`}
                  disabled={!ready}
                  className="flex shrink-0 cursor-pointer items-center rounded-lg border border-[#2a2a35] px-4 text-[#888] transition-colors duration-150 hover:border-[#c8a030]/60 hover:text-white disabled:cursor-default"
                  onClick={() => void pick(client)}
                >
                  <FolderOpen size={16} />
                </button>
              </div>
              {fields[client] !== '' && folders[fields[client]] === true && (
                <p role="note" className="flex gap-1.5 text-[10px] leading-relaxed break-words text-[#fcd34d]">
                  <TriangleAlert size={12} className="mt-[2px] shrink-0" />
                  <span className="min-w-0">
                    Dieser Pfad ist ein Ordner, keine Datei. Bitte die {CLIENT_EXECUTABLE} darin wählen.
                  </span>
                </p>
              )}
              <RealmStatusRow path={fields[client]} realmType={client} status={statuses[client]} onFixed={onFixed} />
            </div>
          ))}

          <div className="rounded-lg border border-[#1e1e26] bg-[#141418] px-4 py-3 text-[10px] leading-relaxed text-[#555]">
            💡 Tipp: Kopiere den vollständigen Pfad zur <span className="text-[#888]">Wow.exe</span> aus dem Windows
            Explorer (Rechtsklick → Eigenschaften → Ziel), oder nutze den Ordner-Button.
          </div>
        </div>

        <div className="flex items-center justify-between border-t border-[#1a1a22] px-6 py-4">
          <button
            type="button"
            className="cursor-pointer text-[11px] uppercase tracking-wide text-[#555] transition-colors duration-150 hover:text-[#aaa]"
            onClick={onClose}
          >
            Abbrechen
          </button>
          <button
            type="button"
            disabled={!ready}
            className="flex cursor-pointer items-center gap-2 rounded-lg border border-[#2a5a18] bg-[#1a3a10] px-5 py-2 text-[11px] font-bold uppercase tracking-[2px] text-[#6ee84a] transition-all duration-150 hover:brightness-125 disabled:cursor-default"
            onClick={() => void save()}
          >
            <Save size={14} />
            {saved ? 'Gespeichert! ✓' : 'Speichern'}
          </button>
        </div>
      </div>
    </div>
  )
}
