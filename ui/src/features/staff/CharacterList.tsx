import { classNameOf } from './classNames'
import type { GmCharacter } from './records'

export interface CharacterListProps {
  title: string
  characters: readonly GmCharacter[] | null | undefined
  onSelect(character: GmCharacter): void
}

/** The characters of one realm, each a row that opens the in-game actions; nothing at all for no characters. */
export function CharacterList({ title, characters, onSelect }: CharacterListProps) {
  if (characters === null || characters === undefined || characters.length === 0) return null
  return (
    <div className="flex flex-col gap-1.5">
      <h4 className="text-[9px] tracking-[1px] text-[#666] uppercase">{title}</h4>
      <ul aria-label={title} className="flex flex-col gap-1">
        {characters.map((character) => (
          <li key={String(character.guid)}>
            <button
              type="button"
              data-online={character.online}
              onClick={() => onSelect(character)}
              className="flex w-full cursor-pointer items-center gap-2 rounded-[6px] border border-[#181820] bg-[#0d0d10] px-2 py-1.5 text-left text-[10px] transition-colors duration-150 hover:border-[#e879f9]/30 hover:bg-[#e879f9]/5"
            >
              <span
                aria-hidden="true"
                className={`h-[5px] w-[5px] shrink-0 rounded-full ${character.online ? 'bg-[#4ade80]' : 'bg-[#444]'}`}
              />
              <span className="min-w-0 flex-1 truncate font-medium text-[#ddd]">{character.name}</span>
              <span className="shrink-0 text-[#777]">{`Lvl ${character.level ?? '—'}`}</span>
              <span className="w-[80px] shrink-0 text-right text-[#666]">{classNameOf(character.class)}</span>
            </button>
          </li>
        ))}
      </ul>
    </div>
  )
}
