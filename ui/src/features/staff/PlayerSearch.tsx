import { LoaderCircle, Search, User as UserIcon } from 'lucide-react'
import type { KeyboardEvent } from 'react'
import type { GmSearchHit } from './records'
import { PANEL } from './styles'

export interface PlayerSearchProps {
  query: string
  setQuery(text: string): void
  onSearch(text: string): void
  results: readonly GmSearchHit[]
  searching: boolean
  /** The id of the player whose detail is shown; their row is marked. */
  shownId: number | null
  onChoose(id: number): void
}

/** The left column of the player tab: the search field (Enter searches) and the hits. */
export function PlayerSearch({ query, setQuery, onSearch, results, searching, shownId, onChoose }: PlayerSearchProps) {
  const onKeyDown = (event: KeyboardEvent<HTMLInputElement>) => {
    if (event.key !== 'Enter' || event.nativeEvent.isComposing) return
    event.preventDefault()
    onSearch(query)
  }

  return (
    <div className="flex w-[280px] shrink-0 flex-col gap-3">
      <div className={`${PANEL} flex items-center gap-2 px-3 py-2`}>
        <Search size={14} aria-hidden="true" className="shrink-0 text-[#555]" />
        <input
          type="text"
          aria-label="Spieler suchen"
          placeholder="Name, E-Mail, ID, Charakter…"
          value={query}
          onChange={(event) => setQuery(event.target.value)}
          onKeyDown={onKeyDown}
          className="min-w-0 flex-1 border-0 bg-transparent text-[11px] text-[#ddd] outline-none placeholder:text-[#444]"
        />
      </div>
      <div className={`${PANEL} min-h-0 flex-1 overflow-y-auto`}>
        {searching ? (
          <div role="status" className="flex items-center justify-center gap-2 py-6 text-[12px] text-[#555]">
            <LoaderCircle size={14} aria-hidden="true" className="animate-spin" />
            Suche…
          </div>
        ) : results.length === 0 ? (
          <p className="py-6 text-center text-[10px] text-[#444]">Enter drücken zum Suchen.</p>
        ) : (
          <ul aria-label="Suchergebnisse">
            {results.map((hit) => (
              <li key={hit.id}>
                <button
                  type="button"
                  aria-current={hit.id === shownId ? 'true' : undefined}
                  onClick={() => onChoose(hit.id)}
                  className={`flex w-full cursor-pointer items-center gap-2.5 border-b border-[#161620] px-3 py-2.5 text-left transition-colors duration-150 hover:bg-white/[0.02] ${
                    hit.id === shownId ? 'bg-[#e879f9]/5' : ''
                  }`}
                >
                  <UserIcon size={13} aria-hidden="true" className="shrink-0 text-[#666]" />
                  <span className="flex min-w-0 flex-col">
                    <span className="truncate text-[11px] text-[#ddd]">{hit.name}</span>
                    <span className="truncate text-[9px] text-[#666]">{`#${hit.id} · ${hit.email}`}</span>
                  </span>
                </button>
              </li>
            ))}
          </ul>
        )}
      </div>
    </div>
  )
}
