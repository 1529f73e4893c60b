import { LoaderCircle } from 'lucide-react'
import { useState, type ReactNode } from 'react'
import { useRole } from '../../lib/roles'
import type { User } from '../../lib/user'
import { GmCharacterDialog } from './GmCharacterDialog'
import { PlayerDetail } from './PlayerDetail'
import { PlayerSearch } from './PlayerSearch'
import type { GmRealmKey } from './realms'
import { panelTabClass } from './styles'
import { StaffTicketsView } from './tickets'
import { useGmUsers } from './useGmUsers'

export interface GmPanelProps {
  token: string | null
  /** The signed-in user record; null until it has arrived. */
  user: User | null
}

type PanelTab = 'spieler' | 'tickets'

const TABS: readonly { key: PanelTab; label: string }[] = [
  { key: 'spieler', label: 'Spieler' },
  { key: 'tickets', label: 'Tickets' },
]

/** The character whose in-game dialog is open. */
interface ChosenCharacter {
  name: string
  realm: GmRealmKey
}

function Centred({ children, className }: { children: ReactNode; className: string }) {
  return <div className={`flex flex-1 items-center justify-center gap-2 py-6 ${className}`}>{children}</div>
}

/** The staff panel: player accounts with their game accounts and characters, and the staff ticket view. */
export function GmPanel({ token, user }: GmPanelProps) {
  const { isStaff } = useRole(user)
  const gm = useGmUsers(token)
  const [tab, setTab] = useState<PanelTab>('spieler')
  const [chosen, setChosen] = useState<ChosenCharacter | null>(null)

  if (!isStaff) {
    return (
      <section aria-label="GM Panel" className="flex min-h-0 flex-1 items-center justify-center">
        <p className="text-[14px] text-[#555]">Kein Zugriff.</p>
      </section>
    )
  }

  const { detail } = gm

  return (
    <section aria-label="GM Panel" className="flex min-h-0 flex-1 flex-col gap-3">
      <div className="flex shrink-0 gap-2">
        {TABS.map(({ key, label }) => (
          <button key={key} type="button" aria-pressed={tab === key} onClick={() => setTab(key)} className={panelTabClass(tab === key)}>
            {label}
          </button>
        ))}
      </div>

      {tab === 'tickets' ? (
        <div className="flex min-h-0 flex-1">
          <StaffTicketsView token={token} />
        </div>
      ) : (
        <div className="flex min-h-0 flex-1 gap-4">
          <PlayerSearch
            query={gm.query}
            setQuery={gm.setQuery}
            onSearch={(text) => void gm.search(text)}
            results={gm.results}
            searching={gm.searching}
            shownId={detail?.user.id ?? null}
            onChoose={(id) => void gm.loadUser(id)}
          />
          <div aria-label="Spielerdetails" role="region" className="flex min-h-0 min-w-0 flex-1 flex-col gap-4 overflow-y-auto pr-2">
            {detail === null ? (
              <Centred className="text-[12px] text-[#444]">Spieler aus der Suche wählen.</Centred>
            ) : gm.detailLoading ? (
              <Centred className="text-[12px] text-[#555]">
                <LoaderCircle size={14} aria-hidden="true" className="animate-spin" />
                <span role="status">Lade…</span>
              </Centred>
            ) : (
              <PlayerDetail
                detail={detail}
                actionError={gm.actionError}
                busy={gm.actionLoading}
                actions={gm}
                onSelectCharacter={(character, realm) => setChosen({ name: character.name, realm })}
              />
            )}
          </div>
        </div>
      )}

      {chosen !== null && (
        <GmCharacterDialog token={token} character={chosen.name} realm={chosen.realm} onClose={() => setChosen(null)} />
      )}
    </section>
  )
}
