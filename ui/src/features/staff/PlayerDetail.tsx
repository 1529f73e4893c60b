import { useEffect, useRef } from 'react'
import { RoleBadge } from '../../components/ui'
import { CharacterList } from './CharacterList'
import type { GmCharacter, GmPlayerDetail } from './records'
import { RealmAccountCard } from './RealmAccountCard'
import type { GmGame, GmRealmKey } from './realms'
import { PANEL } from './styles'
import type { GmUsersState } from './useGmUsers'

export interface PlayerDetailProps {
  detail: GmPlayerDetail
  actionError: string | null
  busy: boolean
  actions: Pick<GmUsersState, 'banAccount' | 'unbanAccount' | 'updateWallet' | 'updateEssence'>
  onSelectCharacter(character: GmCharacter, realm: GmRealmKey): void
}

/** The chosen player: the header, one card per game and the characters of the three realms. */
export function PlayerDetail({ detail, actionError, busy, actions, onSelectCharacter }: PlayerDetailProps) {
  const { user, status, wallet, characters } = detail
  const initial = user.name === '' ? '?' : user.name.charAt(0).toUpperCase()

  // The failure text sits in the header; the form that caused it may have been scrolled far below.
  const header = useRef<HTMLDivElement>(null)
  useEffect(() => {
    if (actionError !== null) header.current?.scrollIntoView?.({ block: 'nearest' })
  }, [actionError])

  const cardActions = (realm: GmGame) => ({
    onBan: ({ reason, hours }: { reason: string; hours: number | null }) =>
      void actions.banAccount(user.id, { realm, reason, hours }),
    onUnban: () => void actions.unbanAccount(user.id, { realm }),
    onWallet: ({ amount, reason }: { amount: number; reason: string }) =>
      void actions.updateWallet(user.id, { realm, amount, reason }),
    onEssence: ({ days, reason }: { days: number; reason: string }) =>
      void actions.updateEssence(user.id, { realm, days, reason }),
  })

  return (
    <>
      <div ref={header} className="flex items-center gap-3">
        <div className="flex h-10 w-10 shrink-0 items-center justify-center rounded-full border border-[#2a5a18] bg-[#1a3a10] text-[14px] font-bold text-[#4ade80]">
          {initial}
        </div>
        <div className="flex min-w-0 flex-col gap-0.5">
          <div className="flex min-w-0 items-center gap-2">
            <h2 className="truncate text-[13px] font-bold text-[#c8a030]">{user.name}</h2>
            <RoleBadge user={user} />
          </div>
          <p className="truncate text-[10px] text-[#666]">{`#${user.id} · ${user.email}`}</p>
        </div>
        {actionError !== null && (
          <p role="alert" className="ml-auto max-w-[50%] text-right text-[10px] break-words text-[#f87171]">
            {actionError}
          </p>
        )}
      </div>

      <div className="grid grid-cols-2 gap-4">
        <RealmAccountCard
          label="Mists of Pandaria"
          accentClass="text-[#fcd34d]"
          status={status.mop}
          walletLabel="XTS"
          walletValue={wallet.mop.xts}
          premiumUntil={user.mop_premium_until}
          busy={busy}
          {...cardActions('mop')}
        />
        <RealmAccountCard
          label="Legion / Veltharion"
          accentClass="text-[#4ade80]"
          status={status.legion}
          walletLabel="BPC"
          walletValue={wallet.legion.bpc}
          premiumUntil={user.legion_premium_until}
          busy={busy}
          {...cardActions('legion')}
        />
      </div>

      <section aria-label="Charaktere" className={`${PANEL} flex flex-col gap-3 p-4`}>
        <h3 className="text-[10px] tracking-[1.5px] text-[#888] uppercase">Charaktere</h3>
        <CharacterList
          title="Nebelgrund"
          characters={characters.mop.nebelgrund}
          onSelect={(character) => onSelectCharacter(character, 'nebelgrund')}
        />
        <CharacterList
          title="Wolkenbrücke"
          characters={characters.mop.wolkenbruecke}
          onSelect={(character) => onSelectCharacter(character, 'wolkenbruecke')}
        />
        <CharacterList
          title="Veltharion"
          characters={characters.legion}
          onSelect={(character) => onSelectCharacter(character, 'legion')}
        />
      </section>
    </>
  )
}
