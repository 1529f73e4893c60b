import { LogOut, Trophy } from 'lucide-react'
import { useState } from 'react'
import { RoleBadge } from '../../components/ui'
import { formatCount } from '../../lib/format'
import { avatarPathOf, balancesOf, displayName, type Dashboard, type User } from '../../lib/user'
import { EventBell, type NextEvent, type RedeemCurrency, type SiteEvent, type SiteEventMe } from '../events'
import { NotificationBell, type SupportActivity } from '../notifications'
import { ShoutboxPopover, type ShoutMessage } from '../shoutbox'
import { Avatar } from './Avatar'
import type { ActiveNav } from './navItems'

export interface UserBarProps {
  activeItem: ActiveNav
  setActiveItem(key: ActiveNav): void
  user: User | null
  dashboard: Dashboard | null
  onLogout(): void
  shoutMessages?: ShoutMessage[]
  shoutSending?: boolean
  shoutError?: string | null
  onShoutSend?(text: string): void
  onShoutDelete?(id: number): void
  siteEvent?: SiteEvent | null
  nextEvent?: NextEvent | null
  siteEventMe?: SiteEventMe | null
  onRedeemEvent?(currency: RedeemCurrency): Promise<unknown>
  supportUnread?: number
  supportActivity?: SupportActivity[]
}

const NO_MESSAGES: ShoutMessage[] = []
const NO_ACTIVITY: SupportActivity[] = []
const ignore = () => {}
const redeemNothing = async () => undefined

function BalanceChip({ label, value, valueClass, borderClass }: {
  label: string
  value: number
  valueClass: string
  borderClass: string
}) {
  return (
    <div className={`flex items-center gap-1.5 rounded-md border bg-black/30 px-2.5 py-1 ${borderClass}`}>
      <span className="text-[9px] tracking-[1.5px] text-[#888] uppercase">{label}</span>
      <span className={`text-[12px] font-bold ${valueClass}`}>{formatCount(value)}</span>
    </div>
  )
}

/**
 * The bar under the banner: the support bell, the achievements button, the shoutbox, the event bell, the balances and
 * the account button with its menu.
 */
export function UserBar({
  activeItem,
  setActiveItem,
  user,
  dashboard,
  onLogout,
  shoutMessages = NO_MESSAGES,
  shoutSending = false,
  shoutError = null,
  onShoutSend = ignore,
  onShoutDelete = ignore,
  siteEvent = null,
  nextEvent = null,
  siteEventMe = null,
  onRedeemEvent = redeemNothing,
  supportUnread = 0,
  supportActivity = NO_ACTIVITY,
}: UserBarProps) {
  const [menuOpen, setMenuOpen] = useState(false)
  const { xts, bpc } = balancesOf(dashboard, user)
  const name = displayName(user)
  const avatar = avatarPathOf(dashboard, user)
  const email = typeof user?.email === 'string' && user.email !== '' ? user.email : null
  const achievementsActive = activeItem === 'Achievements'

  return (
    <div className="relative z-20 flex h-[46px] shrink-0 items-center justify-end gap-4 border-b border-[#181820] bg-[#0c0c0f] px-6">
      <NotificationBell
        unreadCount={supportUnread}
        recentActivity={supportActivity}
        onOpenTicket={() => setActiveItem(user?.is_admin ? 'GM Panel' : 'Support')}
      />

      <button
        type="button"
        title="Erfolge"
        aria-label="Erfolge"
        aria-current={achievementsActive ? 'page' : undefined}
        onClick={() => setActiveItem('Achievements')}
        className={`flex h-[34px] w-[34px] cursor-pointer items-center justify-center rounded-md border transition-colors duration-150 ${
          achievementsActive
            ? 'border-[#15803d]/40 bg-[#14532d]/20 text-[#4ade80]'
            : 'border-[#2a2a35] bg-black/20 text-[#777] hover:text-[#bbb]'
        }`}
      >
        <Trophy size={16} aria-hidden="true" />
      </button>

      <ShoutboxPopover
        messages={shoutMessages}
        sending={shoutSending}
        error={shoutError}
        onSend={onShoutSend}
        onDelete={onShoutDelete}
        currentUser={user}
      />

      <EventBell
        event={siteEvent}
        nextEvent={nextEvent}
        me={siteEventMe}
        onRedeem={onRedeemEvent}
        onViewEvent={() => setActiveItem('Events')}
      />

      {(xts !== null || bpc !== null) && (
        <div className="flex items-center gap-2">
          {xts !== null && <BalanceChip label="XTS" value={xts} valueClass="text-[#c8a030]" borderClass="border-[#2a2010]" />}
          {bpc !== null && <BalanceChip label="BPC" value={bpc} valueClass="text-[#4ade80]" borderClass="border-[#0a2a1a]" />}
        </div>
      )}

      <div
        className="relative"
        onMouseEnter={() => setMenuOpen(true)}
        onMouseLeave={() => setMenuOpen(false)}
        onFocus={() => setMenuOpen(true)}
        onBlur={(event) => {
          if (!event.currentTarget.contains(event.relatedTarget)) setMenuOpen(false)
        }}
      >
        <button type="button" aria-haspopup="menu" aria-expanded={menuOpen} className="flex cursor-pointer items-center gap-2">
          <Avatar path={avatar} name={name} size={30} />
          <RoleBadge user={user} />
          <span className="max-w-[100px] truncate text-[11px] text-[#aaa]">{name ?? 'Account'}</span>
        </button>

        {/* The menu starts right under the button; its top padding is the gap, so the pointer can cross it. */}
        <div
          role="menu"
          aria-hidden={!menuOpen}
          inert={!menuOpen}
          className={`absolute top-full right-0 z-50 w-[200px] pt-1 transition-opacity duration-150 ${
            menuOpen ? 'pointer-events-auto opacity-100' : 'pointer-events-none opacity-0'
          }`}
        >
          <div className="overflow-hidden rounded-lg border border-[#2a2a35] bg-[#0d0d10] shadow-2xl">
            <div className="flex items-center gap-3 border-b border-[#1e1e26] p-3">
              <Avatar path={avatar} name={name} size={36} />
              <div className="min-w-0">
                <p className="truncate text-[12px] font-bold text-[#c8a030]">{name ?? 'Unbekannt'}</p>
                {email !== null && <p className="truncate text-[9px] text-[#555]">{email}</p>}
              </div>
            </div>
            {(xts !== null || bpc !== null) && (
              <div className="flex flex-col gap-1.5 border-b border-[#1e1e26] px-3 py-2.5">
                {xts !== null && (
                  <div className="flex items-center justify-between text-[10px]">
                    <span className="text-[#888]">XTS (MoP)</span>
                    <span className="font-bold text-[#c8a030]">{formatCount(xts)}</span>
                  </div>
                )}
                {bpc !== null && (
                  <div className="flex items-center justify-between text-[10px]">
                    <span className="text-[#888]">BPC (Legion)</span>
                    <span className="font-bold text-[#4ade80]">{formatCount(bpc)}</span>
                  </div>
                )}
              </div>
            )}
            <button
              type="button"
              role="menuitem"
              onClick={onLogout}
              className="flex w-full cursor-pointer items-center gap-2 px-3 py-2.5 text-[11px] text-[#f87171] transition-colors duration-150 hover:bg-[#7f1d1d]/10"
            >
              <LogOut size={13} aria-hidden="true" />
              Abmelden
            </button>
          </div>
        </div>
      </div>
    </div>
  )
}
