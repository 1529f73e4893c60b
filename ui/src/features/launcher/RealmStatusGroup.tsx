import { useState } from 'react'
import { PopoverArrow } from './PopoverArrow'
import { REALMS, formatPlayers, type RealmMap } from './realms'

interface RealmStatusGroupProps {
  realms: RealmMap | undefined | null
}

/** One cell per realm with its name and an online dot; hovering a cell shows its player count. */
export function RealmStatusGroup({ realms }: RealmStatusGroupProps) {
  const [hovered, setHovered] = useState<string | null>(null)

  return (
    <div className="flex min-w-[170px] items-center gap-1">
      {REALMS.map((realm) => {
        const status = realms?.[realm.slug]
        const online = status?.is_online === true
        const players = typeof status?.players_online === 'number' ? status.players_online : 0
        const isHovered = hovered === realm.slug
        return (
          <div
            key={realm.slug}
            data-testid={`realm-${realm.slug}`}
            className={`relative flex items-center gap-1.5 rounded-md px-2 py-1.5 ${isHovered ? 'bg-white/5' : ''}`}
            onMouseEnter={() => setHovered(realm.slug)}
            onMouseLeave={() => setHovered((current) => (current === realm.slug ? null : current))}
          >
            <span className="text-[10px] tracking-wide text-[#999]">{realm.name}</span>
            <span
              data-online={online}
              className={`h-1.5 w-1.5 shrink-0 rounded-full ${
                online ? 'bg-[#4ade80] shadow-[0_0_5px_rgba(74,222,128,0.8)]' : 'bg-[#ef4444]'
              }`}
            />
            {isHovered && (
              <div role="tooltip" className="absolute bottom-full left-1/2 z-50 mb-1 -translate-x-1/2">
                <div className="relative rounded-md border border-[#2a2a35] bg-[#0d0d10] px-3 py-1.5 whitespace-nowrap shadow-2xl">
                  {online ? (
                    <span className="text-[10px] font-bold text-[#4ade80]">{formatPlayers(players)} Spieler online</span>
                  ) : (
                    <span className="text-[10px] font-bold text-[#f87171]">Offline</span>
                  )}
                  <PopoverArrow />
                </div>
              </div>
            )}
          </div>
        )
      })}
    </div>
  )
}
