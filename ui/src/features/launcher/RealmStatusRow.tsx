import { CircleCheck, TriangleAlert, Wrench } from 'lucide-react'
import { useState } from 'react'
import { errorText, logFailure } from '../../api'
import type { ClientKey } from './clients'
import { fixRealmlist, type RealmCheck } from './commands'
import { useBriefText } from './useBriefText'

interface RealmStatusRowProps {
  /** The field's current text. */
  path: string
  realmType: ClientKey
  status: RealmCheck | null
  /** Awaited after a successful fix. */
  onFixed: () => Promise<void> | void
}

/** What the last realm check of a client path found, with a button that sets the expected host. */
export function RealmStatusRow({ path, realmType, status, onFixed }: RealmStatusRowProps) {
  const [fixing, setFixing] = useState(false)
  // Why the last fix failed, shown under the row for a while.
  const failure = useBriefText()

  if (path === '' || status === null) return null

  const fix = async () => {
    setFixing(true)
    failure.clear()
    try {
      await fixRealmlist(path, realmType)
      await onFixed()
    } catch (error) {
      logFailure('Realmlist fix failed:', error)
      failure.show(errorText(error))
    } finally {
      setFixing(false)
    }
  }

  return (
    <>
      <div className="flex items-center justify-between gap-2 rounded-lg border border-[#1e1e26] bg-[#141418] px-3 py-2">
        {status.is_correct ? (
          <span className="flex items-center gap-1.5 text-[10px] text-[#4ade80]">
            <CircleCheck size={12} className="shrink-0" />
            {`Realmlist korrekt (${status.value ?? ''})`}
          </span>
        ) : (
          <span className="flex items-center gap-1.5 text-[10px] text-[#fcd34d]">
            <TriangleAlert size={12} className="shrink-0" />
            {status.found ? `Falsch gesetzt (${status.value ?? ''})` : 'Nicht gefunden'}
          </span>
        )}
        {!status.is_correct && (
          <button
            type="button"
            disabled={fixing}
            className="flex shrink-0 cursor-pointer items-center gap-1 rounded-md border border-[#fbbf24]/40 px-2.5 py-1 text-[9px] uppercase tracking-[1px] text-[#fcd34d] transition-colors duration-150 enabled:hover:bg-[#fbbf24]/10 disabled:cursor-default disabled:opacity-40"
            onClick={() => void fix()}
          >
            <Wrench size={10} />
            {`Auf ${status.expected} setzen`}
          </button>
        )}
      </div>
      {failure.text !== null && (
        <p role="alert" className="flex gap-1.5 text-[10px] leading-relaxed break-words text-[#f87171]">
          <TriangleAlert size={12} className="mt-[2px] shrink-0" />
          <span className="min-w-0">{failure.text}</span>
        </p>
      )}
    </>
  )
}
